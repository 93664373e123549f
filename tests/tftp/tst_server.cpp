/*
 * Runs the TFTP server on the loopback interface and checks what it answers, what it reports
 * through signals and what it leaves in its directory. A Rig holds one server with its temporary
 * directory and signal spies; requests come either from real client programs or from a
 * ScriptedClient that sends single datagrams. Server and tests share one thread, so the server
 * answers only while a test waits in the event loop, and the waiting helpers are built around
 * that. A transfer starts with a write request to the server port and goes on at the separate port
 * from which the first ACK came.
 */
#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <optional>

#include "tftp/packet.h"
#include "tftp/server.h"

using namespace Tftp;
using namespace std::chrono_literals;

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

// The generator is seeded from the size, so a failing size fails with the same bytes on the next
// run. Values cover 0 to 255, so CR, LF and zero can occur and would show an unwanted text
// conversion.
QByteArray binaryContent(qsizetype size) {
    QRandomGenerator random(static_cast<quint32>(size) + 7);
    QByteArray out(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        out[i] = static_cast<char>(random.bounded(256));
    return out;
}

// Lines of text with LF ends only, as a netascii sender converts them.
QByteArray textContent(qsizetype size) {
    QByteArray out;
    for (int line = 0; out.size() < size; ++line)
        out += "event " + QByteArray::number(line) + ": link up\n";
    // The cut may fall inside a line, so the last byte is made a line end again. At 511 the final
    // LF is cut off and the 'p' before it becomes the LF. Size 0 stays empty, where back() would
    // not be allowed.
    out.truncate(size);
    if (!out.isEmpty())
        out.back() = '\n';
    return out;
}

// Returns false and leaves the content alone if the file cannot be opened. The callers wrap it in
// QVERIFY, which itself cannot be used in a function that returns a value.
bool readFile(const QString &path, QByteArray &content) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    content = file.readAll();
    return true;
}

void writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    // On failure QVERIFY marks the test as failed but returns from this helper alone; the calling
    // test runs on. Leaving the function closes the file, so its content is on disk before a
    // client reads it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Hidden files are listed too, so a leftover partial file under a dot name would also fail the
// comparisons. The names come sorted, and expected lists have to be in the same order.
QStringList entries(const QString &directory) {
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

/// A server on 127.0.0.1 and a free port, awaiting one file in its own temporary directory.
struct Rig {
    // The order of members matters: the spies are built after the server they watch, and
    // destruction runs backwards, so the server is gone before its directory is removed.
    QTemporaryDir dir;
    Server server;
    QSignalSpy received{&server, &Server::received};
    QSignalSpy failed{&server, &Server::failed};
    QSignalSpy refused{&server, &Server::refused};

    QString start(const QHostAddress &peer = Loopback, ServerSettings settings = {},
                  const QString &name = QStringLiteral("log")) {
        // Port 0 lets the system pick a free port, which tests then read from server.port(). Port
        // and address are overwritten whatever settings were passed in. The result is the server's
        // error text, empty on success.
        settings.port = 0;
        settings.address = Loopback;
        return server.start(settings, peer, dir.path(), name);
    }
    QString path(const QString &name) const { return dir.filePath(name); }
};

/// Runs one client program to its end while the server answers in this event loop.
struct ClientRun {
    // Stays -1 if the program did not start, ran out of time or crashed, so a test for 0 also
    // covers those cases.
    int exitCode = -1;
    QByteArray output;
};

ClientRun runClient(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The spy is set up before the start, so a client that ends at once is still recorded.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    ClientRun run;
    if (!process.waitForStarted(5000))
        return run;
    // A program may already have ended while its start was awaited; waiting for the signal then
    // would last the full 60 seconds. The spy's wait runs the event loop, which the server needs
    // to answer, whereas waitForFinished would block it and starve the client.
    if (finished.isEmpty() && !finished.wait(60000)) {
        process.kill();
        process.waitForFinished(3000);
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = process.readAll();
    return run;
}

enum class Client { Curl, TftpHpa, Atftp };

// These are the program names as well as the labels of table rows, and they match the list that
// initTestCase looks for. Without a default branch a compiler can warn when an enumerator is added
// and not handled.
QString clientName(Client client) {
    switch (client) {
    case Client::Curl:
        return QStringLiteral("curl");
    case Client::TftpHpa:
        return QStringLiteral("tftp");
    case Client::Atftp:
        return QStringLiteral("atftp");
    }
    return {};
}

// Sends a local file under the given remote name with the chosen program. In octet mode nothing is
// converted; in netascii mode the client converts line ends and the server has to undo it.
ClientRun put(Client client, quint16 port, const QString &file, const QString &name, bool netascii = false) {
    const QString portText = QString::number(port);
    switch (client) {
    case Client::Curl:
        // curl asks for the tsize, blksize and timeout options; the plain ACK 0 declines them.
        return runClient(QStringLiteral("curl"),
                         {QStringLiteral("-sS"), QStringLiteral("-T"), file,
                          QStringLiteral("tftp://127.0.0.1:%1/%2%3")
                              .arg(portText, name, netascii ? QStringLiteral(";mode=netascii") : QString())});
    case Client::TftpHpa:
        // The mode option comes before the host, and -c comes last because tftp takes everything
        // after it as the command to run.
        return runClient(
            QStringLiteral("tftp"),
            {QStringLiteral("-m"), netascii ? QStringLiteral("netascii") : QStringLiteral("binary"),
             QStringLiteral("127.0.0.1"), portText, QStringLiteral("-c"), QStringLiteral("put"), file, name});
    case Client::Atftp: {
        QStringList arguments{QStringLiteral("-p"), QStringLiteral("-l"), file, QStringLiteral("-r"), name};
        // The option and its value form a single argument. No shell is involved that would split
        // it or strip quotes.
        if (netascii)
            arguments << QStringLiteral("--option") << QStringLiteral("mode netascii");
        return runClient(QStringLiteral("atftp"), arguments << QStringLiteral("127.0.0.1") << portText);
    }
    }
    return {};
}

/// A client of our own for what the real ones never do: repeats, gaps, strangers, silence.
class ScriptedClient {
public:
    // Binding once to port 0 gives this client one port for its whole life. That port identifies
    // it during a transfer, so two clients at the same address are still different senders.
    explicit ScriptedClient(const QHostAddress &address = Loopback) { m_socket.bind(address, 0); }
    void send(const QByteArray &datagram, quint16 port) { m_socket.writeDatagram(datagram, Loopback, port); }
    /// The next datagram, waiting (bounded) while the server's event loop runs.
    std::optional<QNetworkDatagram> receive() {
        // A datagram that is already waiting does not raise readyRead again, so it is looked for
        // before any wait. The loop looks again after each wait of up to 100 ms and gives up after
        // 50 rounds, about 5 seconds.
        if (!m_socket.hasPendingDatagrams()) {
            QSignalSpy ready(&m_socket, &QUdpSocket::readyRead);
            for (int i = 0; i < 50 && !m_socket.hasPendingDatagrams(); ++i)
                ready.wait(100);
        }
        if (!m_socket.hasPendingDatagrams())
            return std::nullopt;
        return m_socket.receiveDatagram();
    }
    /// Sends a write request and returns the server's transfer port once it acknowledges.
    quint16 request(quint16 serverPort, const QByteArray &name, const QByteArray &mode = "octet") {
        send(encodeRequest(Opcode::Wrq, name, mode), serverPort);
        const auto answer = receive();
        // Silence and any answer other than ACK 0 both give 0, which is not a usable port, so
        // callers test for it before they send data.
        if (!answer || answer->data() != encodeAck(0))
            return 0;
        return static_cast<quint16>(answer->senderPort());
    }

private:
    QUdpSocket m_socket;
};

} // namespace

class TestServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before the checks. A failure here keeps them from running, so a missing
    // program is named once instead of failing row after row.
    void initTestCase() {
        for (const char *program : {"curl", "tftp", "atftp"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is not installed (apt-get install curl tftp-hpa atftp)")
                                     .arg(QString::fromLatin1(program))));
        }
    }

    void storesFilesByteExact_data() {
        QTest::addColumn<Client>("client");
        QTest::addColumn<qsizetype>("size");
        QTest::addColumn<bool>("netascii");
        for (Client client : {Client::Curl, Client::TftpHpa, Client::Atftp}) {
            // The sizes sit around the block limit. 511 bytes fit one short block, while 512 need
            // a second, empty block to mark the end and 513 a second block of one byte. 1 << 20 is
            // 2048 full blocks and again an empty one.
            for (qsizetype size : {0, 511, 512, 513, 1 << 20}) {
                QTest::addRow("%s octet %lld", qPrintable(clientName(client)), static_cast<long long>(size))
                    << client << size << false;
            }
        }
        // In these rows the sizes count bytes on disk. Line ends double on the wire, so block
        // limits fall elsewhere and can split a CR from its LF.
        for (Client client : {Client::TftpHpa, Client::Atftp}) {
            for (qsizetype size : {0, 511, 512, 513, 1 << 20}) {
                QTest::addRow("%s netascii %lld", qPrintable(clientName(client)),
                              static_cast<long long>(size))
                    << client << size << true;
            }
        }
    }
    void storesFilesByteExact() {
        QFETCH(Client, client);
        QFETCH(qsizetype, size);
        QFETCH(bool, netascii);
        Rig rig;
        QCOMPARE(rig.start(Loopback, {}, QStringLiteral("event261214_1305.log")), QString());
        // The source lies in a directory of its own, so the listing of the server's directory
        // shows what the server put there and nothing else.
        QTemporaryDir source;
        const QByteArray content = netascii ? textContent(size) : binaryContent(size);
        writeFile(source.filePath(QStringLiteral("in")), content);

        const ClientRun run = put(client, rig.server.port(), source.filePath(QStringLiteral("in")),
                                  QStringLiteral("event261214_1305.log"), netascii);
        QVERIFY2(run.exitCode == 0, run.output.constData());
        QCOMPARE(rig.received.size(), 1);
        QCOMPARE(rig.received.first().at(0).toString(), rig.path(QStringLiteral("event261214_1305.log")));
        QByteArray stored;
        QVERIFY(readFile(rig.path(QStringLiteral("event261214_1305.log")), stored));
        // Sizes are compared first because that prints both numbers on failure. The content
        // follows in a plain QVERIFY, which does not try to print up to 1 MiB of bytes.
        QCOMPARE(stored.size(), content.size());
        QVERIFY(stored == content);
        // The stored file must be the sole entry, so a partial file left under another name fails
        // here even if the content is right.
        QCOMPARE(entries(rig.dir.path()), QStringList{QStringLiteral("event261214_1305.log")});
        QCOMPARE(rig.failed.size(), 0);
    }

    // Columns say which program asks, for which name, whether it reads instead of writes, and
    // whether it sends from an address other than the one the server was given.
    void refusesRequests_data() {
        QTest::addColumn<Client>("client");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("fromStranger");
        for (Client client : {Client::TftpHpa, Client::Atftp}) {
            const QString c = clientName(client);
            QTest::addRow("%s read request", qPrintable(c))
                << client << QStringLiteral("kept.log") << true << false;
            QTest::addRow("%s parent", qPrintable(c)) << client << QStringLiteral("../x") << false << false;
            QTest::addRow("%s absolute", qPrintable(c))
                << client << QStringLiteral("/etc/x") << false << false;
            QTest::addRow("%s hidden", qPrintable(c))
                << client << QStringLiteral(".hidden") << false << false;
            QTest::addRow("%s subdirectory", qPrintable(c))
                << client << QStringLiteral("a/b") << false << false;
            QTest::addRow("%s not the router", qPrintable(c))
                << client << QStringLiteral("x.log") << false << true;
        }
        QTest::newRow("curl read request") << Client::Curl << QStringLiteral("kept.log") << true << false;
        QTest::newRow("curl not the router") << Client::Curl << QStringLiteral("x.log") << false << true;
    }
    void refusesRequests() {
        QFETCH(Client, client);
        QFETCH(QString, name);
        QFETCH(bool, read);
        QFETCH(bool, fromStranger);
        Rig rig;
        // The router stands at 127.0.0.2; the clients send from 127.0.0.1.
        QCOMPARE(rig.start(fromStranger ? QHostAddress(QStringLiteral("127.0.0.2")) : Loopback), QString());
        // Written after the start and before the request. A read request asks for exactly this
        // file, so the refusal cannot come from the file being absent.
        writeFile(rig.path(QStringLiteral("kept.log")), "earlier");
        QTemporaryDir source;
        writeFile(source.filePath(QStringLiteral("in")), "payload");
        const QString port = QString::number(rig.server.port());
        // For a read this is where the client would store what it gets, a name that does not exist
        // yet; for a write it is the payload to send.
        const QString local = source.filePath(read ? QStringLiteral("out") : QStringLiteral("in"));

        ClientRun run;
        if (!read) {
            run = put(client, rig.server.port(), local, name);
        } else if (client == Client::Curl) {
            run =
                runClient(QStringLiteral("curl"), {QStringLiteral("-sS"), QStringLiteral("-o"), local,
                                                   QStringLiteral("tftp://127.0.0.1:%1/%2").arg(port, name)});
        } else if (client == Client::TftpHpa) {
            run = runClient(QStringLiteral("tftp"), {QStringLiteral("127.0.0.1"), port, QStringLiteral("-c"),
                                                     QStringLiteral("get"), name, local});
        } else {
            run = runClient(QStringLiteral("atftp"),
                            {QStringLiteral("-g"), QStringLiteral("-l"), local, QStringLiteral("-r"), name,
                             QStringLiteral("127.0.0.1"), port});
        }
        // The client heard an ERROR packet (curl and atftp also fail; tftp-hpa prints it).
        QVERIFY2(run.output.contains("ccess") || run.output.contains("ACCESS") || run.exitCode != 0,
                 run.output.constData());
        // Some clients repeat a request that is refused; each is refused again.
        QVERIFY(rig.refused.size() >= 1);
        QCOMPARE(rig.received.size(), 0);
        QCOMPARE(entries(rig.dir.path()), QStringList{QStringLiteral("kept.log")});
        QByteArray kept;
        QVERIFY(readFile(rig.path(QStringLiteral("kept.log")), kept));
        // The old content must survive every refused request, for reads as for writes.
        QCOMPARE(kept, QByteArray("earlier"));
    }

    // The codes are those of the TFTP standard: 2 is an access violation, for who asks or what is
    // asked for, and 4 an illegal operation, for packets or modes that the server does not take.
    void answersRefusalsWithErrorPackets_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<bool>("fromStranger");
        QTest::addColumn<int>("code");
        QTest::newRow("read request") << encodeRequest(Opcode::Rrq, "a", "octet") << false << 2;
        QTest::newRow("stranger's write request") << encodeRequest(Opcode::Wrq, "a", "octet") << true << 2;
        QTest::newRow("name with a control character")
            << encodeRequest(Opcode::Wrq, "a\tb", "octet") << false << 2;
        QTest::newRow("too long a name")
            << encodeRequest(Opcode::Wrq, QByteArray(200, 'a'), "octet") << false << 2;
        QTest::newRow("mail mode") << encodeRequest(Opcode::Wrq, "a", "mail") << false << 4;
        QTest::newRow("malformed") << QByteArray("\0\2a", 3) << false << 4;
        // A well-formed data packet, but it arrives at the port for requests, where no transfer is
        // under way.
        QTest::newRow("data at the request port") << encodeData(1, "x") << false << 4;
    }
    void answersRefusalsWithErrorPackets() {
        QFETCH(QByteArray, datagram);
        QFETCH(bool, fromStranger);
        Rig rig;
        QCOMPARE(rig.start(), QString());
        ScriptedClient client(fromStranger ? QHostAddress(QStringLiteral("127.0.0.2")) : Loopback);
        client.send(datagram, rig.server.port());
        const auto answer = client.receive();
        QVERIFY(answer);
        const auto packet = decodePacket(answer->data());
        QVERIFY(packet);
        QCOMPARE(packet->opcode, Opcode::Error);
        QTEST(static_cast<int>(packet->errorCode), "code");
        // A refusal comes from the request port itself. An accepted request is answered from a new
        // port, so this also shows that no transfer was opened.
        QCOMPARE(answer->senderPort(), rig.server.port());
        QCOMPARE(entries(rig.dir.path()), QStringList());
    }

    void duplicateAndOutOfOrderData() {
        Rig rig;
        QCOMPARE(rig.start(), QString());
        ScriptedClient client;
        const quint16 tid = client.request(rig.server.port(), "log");
        QVERIFY(tid != 0);
        // The transfer must have a port of its own. The data below goes there and not to the port
        // that takes requests.
        QVERIFY(tid != rig.server.port());
        const QByteArray first(512, 'a');
        // Block 2 before block 1 is not taken: the next answer is the ACK of block 1.
        client.send(encodeData(2, "bc"), tid);
        // Two blocks are sent before anything is read. If block 2 had been answered, that answer
        // would be first in the queue and the comparison with ACK 1 would fail.
        client.send(encodeData(1, first), tid);
        QCOMPARE(client.receive()->data(), encodeAck(1));
        // Block 1 again: acknowledged again, written once.
        client.send(encodeData(1, first), tid);
        QCOMPARE(client.receive()->data(), encodeAck(1));
        client.send(encodeData(2, "bc"), tid);
        QCOMPARE(client.receive()->data(), encodeAck(2));
        // Checked without a further wait: once the last ACK can be read here, the server must
        // already have reported the file and stored it.
        QCOMPARE(rig.received.size(), 1);
        QByteArray stored;
        QVERIFY(readFile(rig.path(QStringLiteral("log")), stored));
        // 512 + 2 = 514 bytes. A repeat written twice would give 1026, and the early block 2 would
        // put "bc" in front.
        QCOMPARE(stored, first + "bc");
        // A repeated last block after the end is acknowledged too (the last ACK may be lost).
        client.send(encodeData(2, "bc"), tid);
        QCOMPARE(client.receive()->data(), encodeAck(2));
    }

    void strangerPortGetsErrorFiveAndTransferGoesOn() {
        Rig rig;
        QCOMPARE(rig.start(), QString());
        ScriptedClient client;
        ScriptedClient stranger;
        const quint16 tid = client.request(rig.server.port(), "log");
        QVERIFY(tid != 0);
        // A block of 4 bytes would end the transfer if it were accepted, leaving "evil" as the
        // whole file. Error 5 is the standard's unknown transfer ID.
        stranger.send(encodeData(1, "evil"), tid);
        const auto answer = stranger.receive();
        QVERIFY(answer);
        QCOMPARE(decodePacket(answer->data())->errorCode, std::uint16_t(5));
        client.send(encodeData(1, "good"), tid);
        QCOMPARE(client.receive()->data(), encodeAck(1));
        QByteArray stored;
        QVERIFY(readFile(rig.path(QStringLiteral("log")), stored));
        QCOMPARE(stored, QByteArray("good"));
    }

    void repeatedRequestGetsTheFirstAckAgain() {
        Rig rig;
        QCOMPARE(rig.start(), QString());
        ScriptedClient client;
        const quint16 tid = client.request(rig.server.port(), "log");
        QVERIFY(tid != 0);
        // The same request from the same port counts as a repeat, sent because the first ACK was
        // lost. The answer has to come from the transfer port already open, otherwise the client
        // would face two transfers.
        client.send(encodeRequest(Opcode::Wrq, "log", "octet"), rig.server.port());
        const auto again = client.receive();
        QVERIFY(again);
        QCOMPARE(again->data(), encodeAck(0));
        QCOMPARE(again->senderPort(), tid);
    }

    void lostAckIsSentAgainThenTheTransferIsAbandoned() {
        Rig rig;
        ServerSettings settings;
        // Short intervals keep the test quick. Three tries mean three sends of an ACK in all: the
        // first and two repeats, with the ERROR once the last interval has passed.
        settings.retryInterval = 20ms;
        settings.tries = 3;
        QCOMPARE(rig.start(Loopback, settings), QString());
        ScriptedClient client;
        const quint16 tid = client.request(rig.server.port(), "log");
        QVERIFY(tid != 0);
        client.send(encodeData(1, QByteArray(512, 'x')), tid);
        // The sender goes quiet: the ACK comes again, then the server gives up with an ERROR.
        QCOMPARE(client.receive()->data(), encodeAck(1));
        QCOMPARE(client.receive()->data(), encodeAck(1));
        QCOMPARE(client.receive()->data(), encodeAck(1));
        const auto last = client.receive();
        QVERIFY(last);
        QCOMPARE(decodePacket(last->data())->opcode, Opcode::Error);
        // Reading the ERROR does not prove that the signal has been raised yet, so this check
        // keeps the event loop running until it is or until it times out.
        QTRY_COMPARE(rig.failed.size(), 1);
        QCOMPARE(rig.failed.first().at(0).toString(), QStringLiteral("log"));
        // What the transfer wrote went with it.
        QCOMPARE(entries(rig.dir.path()), QStringList());
        QVERIFY(!rig.server.isReceiving());
    }

    // With one counter for the whole transfer, four repeats would pass the three allowed and the
    // server would give up during block 3. The count therefore has to start again with each new
    // block.
    void retriesAreCountedPerBlock() {
        // Two blocks that each lose two sends need four repeats in all, more than one block may have.
        Rig rig;
        ServerSettings settings;
        settings.retryInterval = 150ms;
        settings.tries = 4; // up to three repeats of one ACK
        QCOMPARE(rig.start(Loopback, settings), QString());
        ScriptedClient client;
        const quint16 tid = client.request(rig.server.port(), "log");
        QVERIFY(tid != 0);
        // Silence becomes an empty array, which fails the comparison that follows, so an absent
        // answer is not dereferenced.
        const auto next = [&client] {
            const auto datagram = client.receive();
            return datagram ? datagram->data() : QByteArray();
        };
        // Blocks 2 and 3 are each lost twice: the ACK before them comes twice more.
        const QByteArray content = binaryContent(3 * BlockSize + 100);
        for (std::uint16_t block = 1; block <= 4; ++block) {
            if (block == 2 || block == 3) {
                // The ACK of the previous block was read in the round before. These are its two
                // repeats, which the server sends on its own because nothing arrives.
                QCOMPARE(next(), encodeAck(block - 1));
                QCOMPARE(next(), encodeAck(block - 1));
            }
            // mid stops at the end of the content, so block 4 starts at byte 1536 and holds the
            // 100 bytes that are left.
            client.send(encodeData(block, content.mid((block - 1) * BlockSize, BlockSize)), tid);
            // A repeat sent while this block was on its way may come first.
            QByteArray answer = next();
            if (answer == encodeAck(block - 1))
                answer = next();
            QCOMPARE(answer, encodeAck(block));
        }
        QCOMPARE(rig.failed.size(), 0);
        QCOMPARE(rig.received.size(), 1);
        QByteArray stored;
        QVERIFY(readFile(rig.path(QStringLiteral("log")), stored));
        QVERIFY(stored == content);
    }

    void cutTransferLeavesNoFile_data() {
        QTest::addColumn<QByteArray>("cut");
        // The empty array is a marker, not a datagram: the check stops the server for this row and
        // sends the bytes in the others.
        QTest::newRow("stopped") << QByteArray();
        QTest::newRow("sender's error") << encodeError(ErrorCode::NotDefined, "cancelled");
        QTest::newRow("malformed") << QByteArray("\0\3", 2);
        // With the limit of 1000 set below, the first 512 bytes fit and these bring the total to
        // 1024.
        QTest::newRow("too large") << encodeData(2, QByteArray(512, 'y'));
    }
    void cutTransferLeavesNoFile() {
        QFETCH(QByteArray, cut);
        Rig rig;
        ServerSettings settings;
        settings.maxSize = 1000;
        QCOMPARE(rig.start(Loopback, settings), QString());
        // A file that was there before the transfer. Clearing up after a cut must remove the
        // partial file and leave this one alone.
        writeFile(rig.path(QStringLiteral("notes.txt")), "the user's");
        ScriptedClient client;
        const quint16 tid = client.request(rig.server.port(), "log");
        QVERIFY(tid != 0);
        client.send(encodeData(1, QByteArray(512, 'x')), tid);
        // Waiting for this ACK makes sure the transfer has taken a block before it is cut, so
        // there is something to clear away.
        QCOMPARE(client.receive()->data(), encodeAck(1));
        if (cut.isEmpty()) {
            rig.server.stop();
            QVERIFY(!rig.server.isActive());
        } else {
            client.send(cut, tid);
        }
        // Being stopped counts as a failure too: all four cuts must raise failed exactly once and
        // received not at all.
        QTRY_COMPARE(rig.failed.size(), 1);
        QCOMPARE(rig.received.size(), 0);
        QCOMPARE(entries(rig.dir.path()), QStringList{QStringLiteral("notes.txt")});
        QByteArray kept;
        QVERIFY(readFile(rig.path(QStringLiteral("notes.txt")), kept));
        QCOMPARE(kept, QByteArray("the user's"));
        // Cut short, the file may be sent again while the server runs.
        if (!rig.server.isActive())
            return;
        // A new client has a new port, so its request cannot pass for a repeat of the old one. Its
        // single block of 5 bytes completes the file.
        ScriptedClient retry;
        const quint16 again = retry.request(rig.server.port(), "log");
        QVERIFY(again != 0);
        retry.send(encodeData(1, "whole"), again);
        QCOMPARE(retry.receive()->data(), encodeAck(1));
        QCOMPARE(rig.received.size(), 1);
    }

    // Five rows for each of the three programs and one for a sender elsewhere, which uses the
    // awaited name so that the address alone decides.
    void onlyTheAwaitedFileIsTaken_data() {
        QTest::addColumn<Client>("client");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromStranger");
        QTest::addColumn<bool>("afterTheLog");
        const QString log = QStringLiteral("event261214_1305.log");
        for (Client client : {Client::TftpHpa, Client::Curl, Client::Atftp}) {
            const QString c = clientName(client);
            QTest::addRow("%s: a name not asked for", qPrintable(c))
                << client << QStringLiteral("evil.log") << false << false;
            QTest::addRow("%s: an existing file", qPrintable(c))
                << client << QStringLiteral("notes.txt") << false << false;
            QTest::addRow("%s: a name of 128 characters", qPrintable(c))
                << client << QString(128, QLatin1Char('n')) << false << false;
            QTest::addRow("%s: a second file after the log", qPrintable(c))
                << client << QStringLiteral("evil.log") << false << true;
            // Even the right name is refused once its file has arrived: the server takes one file
            // per start.
            QTest::addRow("%s: the log again after the log", qPrintable(c)) << client << log << false << true;
        }
        QTest::newRow("tftp: a sender at another address") << Client::TftpHpa << log << true << false;
    }
    void onlyTheAwaitedFileIsTaken() {
        QFETCH(Client, client);
        QFETCH(QString, name);
        QFETCH(bool, fromStranger);
        QFETCH(bool, afterTheLog);
        const QString log = QStringLiteral("event261214_1305.log");
        Rig rig;
        // The clients send from 127.0.0.1; for a stranger, the router stands at 127.0.0.2.
        QCOMPARE(rig.start(fromStranger ? QHostAddress(QStringLiteral("127.0.0.2")) : Loopback, {}, log),
                 QString());
        writeFile(rig.path(QStringLiteral("notes.txt")), "the user's own");
        QTemporaryDir source;
        writeFile(source.filePath(QStringLiteral("log")), "ppp1: link down\n");
        writeFile(source.filePath(QStringLiteral("evil")), "replaced");
        QStringList expected{QStringLiteral("notes.txt")};
        // First delivers the awaited file properly, so the request that follows meets a server
        // whose work is done.
        if (afterTheLog) {
            QCOMPARE(
                put(Client::TftpHpa, rig.server.port(), source.filePath(QStringLiteral("log")), log).exitCode,
                0);
            expected.append(log);
        }

        // The payload differs from both files already present, so a write over either of them
        // would show in the content checks below.
        const ClientRun run = put(client, rig.server.port(), source.filePath(QStringLiteral("evil")), name);
        // Not every client turns a refusal into an exit code, so some printed output is accepted
        // as a sign of it as well.
        QVERIFY2(run.exitCode != 0 || !run.output.isEmpty(), run.output.constData());
        QVERIFY(rig.refused.size() >= 1);
        QCOMPARE(rig.received.size(), afterTheLog ? 1 : 0);
        QCOMPARE(rig.failed.size(), 0);
        // The log was appended after notes.txt but sorts before it, and entries() returns names in
        // order.
        expected.sort();
        QCOMPARE(entries(rig.dir.path()), expected);
        QByteArray content;
        QVERIFY(readFile(rig.path(QStringLiteral("notes.txt")), content));
        QCOMPARE(content, QByteArray("the user's own"));
        if (afterTheLog) {
            QVERIFY(readFile(rig.path(log), content));
            QCOMPARE(content, QByteArray("ppp1: link down\n"));
        }
    }

    void existingFileIsNeverReplaced_data() {
        QTest::addColumn<bool>("link");
        QTest::newRow("a file") << false;
        QTest::newRow("a link to a file elsewhere") << true;
    }
    void existingFileIsNeverReplaced() {
        QFETCH(bool, link);
        // The name the router was given is taken by the time its request comes.
        Rig rig;
        // The server starts while the name is still free, so a check at start would not be enough:
        // it has to be made when the request arrives.
        QCOMPARE(rig.start(), QString());
        QTemporaryDir elsewhere;
        writeFile(elsewhere.filePath(QStringLiteral("target")), "elsewhere");
        // With a link, opening the name for writing would go through to the target and change a
        // file outside the directory. That is why the target is read again at the end.
        if (link)
            QVERIFY(
                QFile::link(elsewhere.filePath(QStringLiteral("target")), rig.path(QStringLiteral("log"))));
        else
            writeFile(rig.path(QStringLiteral("log")), "earlier");
        ScriptedClient client;
        client.send(encodeRequest(Opcode::Wrq, "log", "octet"), rig.server.port());
        const auto answer = client.receive();
        QVERIFY(answer);
        // Error 6 is the standard's code for a file that already exists.
        QCOMPARE(decodePacket(answer->data())->errorCode, std::uint16_t(6));
        QByteArray content;
        QVERIFY(readFile(rig.path(QStringLiteral("log")), content));
        // Reading follows the link, so in that row the name shows the content of its target.
        QCOMPARE(content, link ? QByteArray("elsewhere") : QByteArray("earlier"));
        QVERIFY(readFile(elsewhere.filePath(QStringLiteral("target")), content));
        QCOMPARE(content, QByteArray("elsewhere"));
        QCOMPARE(rig.received.size(), 0);
    }

    void busyWhileAnotherFileArrives() {
        Rig rig;
        QCOMPARE(rig.start(), QString());
        ScriptedClient first;
        // Same address and same file name as the first client, but another port. That makes it a
        // second request and not a repeat, and it is refused while the first transfer is open.
        ScriptedClient second;
        QVERIFY(first.request(rig.server.port(), "log") != 0);
        second.send(encodeRequest(Opcode::Wrq, "log", "octet"), rig.server.port());
        const auto answer = second.receive();
        QVERIFY(answer);
        QCOMPARE(decodePacket(answer->data())->opcode, Opcode::Error);
        QCOMPARE(rig.refused.size(), 1);
    }

    void directoryThatCannotBeWritten() {
        // Calls the server directly because Rig::start passes the directory that does exist; port
        // and address therefore have to be set here.
        Rig rig;
        const QString missing = rig.dir.filePath(QStringLiteral("missing"));
        ServerSettings settings;
        settings.port = 0;
        settings.address = Loopback;
        // A missing directory does not stop the start. It comes to light when a request arrives
        // and the file has to be created.
        QCOMPARE(rig.server.start(settings, Loopback, missing, QStringLiteral("log")), QString());
        ScriptedClient client;
        client.send(encodeRequest(Opcode::Wrq, "log", "octet"), rig.server.port());
        const auto answer = client.receive();
        QVERIFY(answer);
        QCOMPARE(decodePacket(answer->data())->errorCode, std::uint16_t(2));
        // Unlike a request that breaks the rules, this counts as a failure of the awaited
        // transfer, and the second argument of the signal carries a reason to show.
        QCOMPARE(rig.failed.size(), 1);
        QVERIFY(!rig.failed.first().at(1).toString().isEmpty());
    }

    void bindRefused() {
        // Holds a port for the whole test, so the server's attempt to bind to the same address and
        // port has to fail.
        QUdpSocket holder;
        QVERIFY(holder.bind(Loopback, 0));
        Server server;
        ServerSettings settings;
        settings.address = Loopback;
        settings.port = holder.localPort();
        const QString text = server.start(settings, Loopback, QDir::tempPath(), QStringLiteral("log"));
        QCOMPARE(text,
                 QStringLiteral("Cannot start the TFTP server on UDP port %1: another program uses that port "
                                "(another TFTP server?)")
                     .arg(holder.localPort()));
        // A failed start must leave the server inactive, with the returned text as the account of
        // what went wrong.
        QVERIFY(!server.isActive());
    }

    // The text depends on port and error together. A denied access on port 69 gets the hint about
    // ports below 1024, while the same error on 6969 cannot have that cause and passes the
    // system's text on.
    void bindFailureTexts_data() {
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("expected");
        QTest::newRow("privileged port")
            << 69 << int(QAbstractSocket::SocketAccessError)
            << QStringLiteral("Cannot start the TFTP server on UDP port 69: ports below "
                              "1024 need a privilege; allow it once with \"sudo setcap "
                              "cap_net_bind_service=+ep /opt/velmora\"");
        QTest::newRow("in use") << 69 << int(QAbstractSocket::AddressInUseError)
                                << QStringLiteral(
                                       "Cannot start the TFTP server on UDP port 69: another program uses "
                                       "that port (another TFTP server?)");
        QTest::newRow("other") << 6969 << int(QAbstractSocket::SocketAccessError)
                               << QStringLiteral(
                                      "Cannot start the TFTP server on UDP port 6969: Permission denied");
    }
    void bindFailureTexts() {
        QFETCH(int, port);
        QFETCH(int, error);
        // The system's text and the program path go in as plain arguments, so all three wordings
        // can be tested without a privileged port or a real failure. The path reappears inside the
        // setcap command.
        QTEST(BindFailureText(static_cast<quint16>(port), static_cast<QAbstractSocket::SocketError>(error),
                              QStringLiteral("Permission denied"), QStringLiteral("/opt/velmora")),
              "expected");
    }
};

// The QCoreApplication created here provides the event loop on which the server, the sockets and
// the client processes depend.
QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
