/*
 * Checks the TFTP packet functions byte for byte and then whole puts over UDP. Encoding and
 * decoding are table tests whose literal packets fix the wire layout, and a further table holds
 * packets the decoder has to turn down. The transfer tests go through the put helper, which runs
 * an event loop until the transfer reports its end and hands back the error text. Two of them
 * write to a TftpdPeer server and are skipped where its program is not found; the other two need
 * no server.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include "routersim/tftp.h"
#include "support/freeport.h"
#include "tftpdpeer.h"

using namespace RouterSim::Tftp;

namespace {

// Fills the file so that blocks out of place show up. The i / 256 term shifts the pattern by one
// in each run of 256 bytes: bytes 0, 256 and 512 are 0, 1 and 2, while i * 7 alone would give 0 at
// all three. The pattern repeats after 65536 bytes.
QByteArray content(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

/// Runs one put to completion and gives its error text ("" on success).
QString put(const QHostAddress &server, quint16 port, const QByteArray &name, const QByteArray &data,
            int retryMs = 1000, int tries = 5) {
    Put transfer;
    transfer.setRetry(retryMs, tries);
    QSignalSpy finished(&transfer, &Put::finished);
    transfer.start(server, port, name, data);
    // wait counts only signals that arrive while it runs, so Put has to emit finished from the
    // event loop, after start has returned. An emission from within start would end here as a
    // timeout.
    if (!finished.wait(60000))
        return QStringLiteral("<no finished signal>");
    return finished.first().first().toString();
}

} // namespace

class TestTftp : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void encodes_data();
    void encodes();
    void decodes_data();
    void decodes();
    void rejectsMalformed_data();
    void rejectsMalformed();
    void putLandsTheFile_data();
    void putLandsTheFile();
    void serverRefusalIsReported();
    void noServerFailsAfterItsTries();
    void refusesServersOutsideLoopback();
};

void TestTftp::encodes_data() {
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("bytes");
    // The length is given because the packet holds zero bytes, at which a plain C string would
    // end: 2 + 20 + 1 + 5 + 1 = 29. The literal is split after \x02 since the e of event is a hex
    // digit and would become part of the escape.
    QTest::newRow("write request") << encodeWriteRequest("event261214_1305.log")
                                   << QByteArray("\x00\x02"
                                                 "event261214_1305.log\x00"
                                                 "octet\x00",
                                                 29);
    QTest::newRow("data block 1") << encodeData(1, "abc")
                                  << QByteArray("\x00\x03\x00\x01"
                                                "abc",
                                                7);
    QTest::newRow("empty last block") << encodeData(65535, {}) << QByteArray("\x00\x03\xff\xff", 4);
    // Of the 600 bytes 512 are kept, so the packet is 516 bytes long with its header.
    QTest::newRow("data cut to 512") << encodeData(2, QByteArray(600, 'x'))
                                     << QByteArray("\x00\x03\x00\x02", 4) + QByteArray(512, 'x');
    // 258 is 1 * 256 + 2, so the bytes 01 02 prove that the high byte goes first.
    QTest::newRow("ack") << encodeAck(258) << QByteArray("\x00\x04\x01\x02", 4);
    QTest::newRow("error") << encodeError(5, "Unknown transfer ID")
                           << QByteArray("\x00\x05\x00\x05"
                                         "Unknown transfer ID\x00",
                                         24);
}

void TestTftp::encodes() {
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, bytes);
    QCOMPARE(packet, bytes);
}

void TestTftp::decodes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("opcode");
    QTest::addColumn<int>("number");      // block or error code
    QTest::addColumn<QByteArray>("text"); // file name, data or error message
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("write request") << QByteArray("\x00\x02x.log\x00OCTET\x00", 14) << int(Wrq) << 0
                                   << QByteArray("x.log") << QByteArray("OCTET");
    // Options after the mode are accepted and change neither the name nor the mode.
    QTest::newRow("read request with options") << QByteArray("\x00\x01x\x00netascii\x00tsize\x00"
                                                             "0\x00",
                                                             22)
                                               << int(Rrq) << 0 << QByteArray("x") << QByteArray("netascii");
    QTest::newRow("data") << QByteArray("\x00\x03\x00\x07hello", 9) << int(Data) << 7 << QByteArray("hello")
                          << QByteArray();
    QTest::newRow("full data") << QByteArray("\x00\x03\x00\x01", 4) + QByteArray(512, 'z') << int(Data) << 1
                               << QByteArray(512, 'z') << QByteArray();
    // Read as a signed number, this block would come out as -2 instead of 65534.
    QTest::newRow("ack") << QByteArray("\x00\x04\xff\xfe", 4) << int(Ack) << 65534 << QByteArray()
                         << QByteArray();
    QTest::newRow("error") << QByteArray("\x00\x05\x00\x01"
                                         "File not found\x00",
                                         19)
                           << int(Error) << 1 << QByteArray("File not found") << QByteArray();
}

void TestTftp::decodes() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, opcode);
    QFETCH(int, number);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, mode);
    const auto packet = decodePacket(bytes);
    // A failed check returns from the test, so an empty result is not dereferenced below.
    QVERIFY(packet);
    QCOMPARE(int(packet->opcode), opcode);
    switch (packet->opcode) {
    case Rrq:
    case Wrq:
        QCOMPARE(packet->fileName, text);
        QCOMPARE(packet->mode, mode);
        break;
    case Data:
        QCOMPARE(int(packet->block), number);
        QCOMPARE(packet->data, text);
        break;
    case Ack:
        QCOMPARE(int(packet->block), number);
        break;
    case Error:
        QCOMPARE(int(packet->errorCode), number);
        QCOMPARE(packet->errorMessage, text);
        break;
    }
}

void TestTftp::rejectsMalformed_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("three bytes") << QByteArray("\x00\x04\x00", 3);
    QTest::newRow("unknown opcode") << QByteArray("\x00\x06\x00\x01", 4);
    QTest::newRow("request without mode") << QByteArray("\x00\x02x.log\x00", 8);
    // 13 bytes stop right after octet and so leave out the zero byte that ends the literal.
    QTest::newRow("request without terminator") << QByteArray("\x00\x02x.log\x00octet", 13);
    QTest::newRow("empty file name") << QByteArray("\x00\x02\x00octet\x00", 10);
    // An ack is exactly 4 bytes long; a byte too many is refused, not ignored.
    QTest::newRow("ack too long") << QByteArray("\x00\x04\x00\x01\x00", 5);
    QTest::newRow("data over 512") << QByteArray("\x00\x03\x00\x01", 4) + QByteArray(513, 'z');
    QTest::newRow("error without terminator") << QByteArray("\x00\x05\x00\x01oops", 8);
}

void TestTftp::rejectsMalformed() {
    QFETCH(QByteArray, bytes);
    QVERIFY(!decodePacket(bytes));
}

void TestTftp::putLandsTheFile_data() {
    // 70000 bytes make 136 full blocks and a last one of 368 bytes.
    QTest::addColumn<int>("size");
    // Block boundaries: a file of a multiple of 512 bytes ends with an empty block.
    for (int size : {0, 1, 511, 512, 513, 1024, 1536 + 100, 70000})
        QTest::addRow("%d bytes", size) << size;
}

void TestTftp::putLandsTheFile() {
    QFETCH(int, size);
    TftpdPeer server;
    if (TftpdPeer::program().isEmpty())
        QSKIP("in.tftpd from tftpd-hpa is not unpacked (scripts/install-deps.sh does it; or set "
              "VELMORA_TFTPD)");
    QVERIFY2(server.start(), qPrintable(server.error()));
    const QByteArray data = content(size);
    QCOMPARE(put(QHostAddress::LocalHost, server.port(), "event.log", data), QString());
    QFile file(server.filePath(QStringLiteral("event.log")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), data);
}

void TestTftp::serverRefusalIsReported() {
    TftpdPeer server;
    if (TftpdPeer::program().isEmpty())
        QSKIP("in.tftpd from tftpd-hpa is not unpacked (scripts/install-deps.sh does it; or set "
              "VELMORA_TFTPD)");
    QVERIFY2(server.start(), qPrintable(server.error()));
    // The directory in the name does not exist on the server. Only the prefix of the error is
    // compared, so the wording after it may vary.
    const QString error = put(QHostAddress::LocalHost, server.port(), "no-such-dir/event.log", "text");
    QVERIFY2(error.startsWith(QLatin1String("the server refused: ")), qPrintable(error));
}

void TestTftp::noServerFailsAfterItsTries() {
    // 50 ms and 3 tries replace the defaults of 1000 ms and 5, so that the silent port is given up
    // quickly.
    const QString error = put(QHostAddress::LocalHost, TestSupport::freeUdpPort(), "x.log", "text", 50, 3);
    QVERIFY2(!error.isEmpty(), "a put nobody answers must fail");
}

void TestTftp::refusesServersOutsideLoopback() {
    // The refusal, too, has to come through the event loop, or put would report a missing signal
    // instead of this text.
    QCOMPARE(put(QHostAddress(QStringLiteral("192.0.2.1")), 69, "x.log", "text"),
             QStringLiteral("the server is not on loopback"));
}

QTEST_GUILESS_MAIN(TestTftp)
#include "tst_tftp.moc"
