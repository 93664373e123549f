/*
 * Checks the TFTP packet coding, file name rules, netascii decoding and block-by-block receiving
 * on byte arrays alone, with no socket, timer or file involved. Most checks are a pair of slots:
 * the one ending in _data fills a table of inputs and expected results, and its partner runs once
 * per row. Decoding is tested on datagrams written out as literal bytes, while the receiver checks
 * build theirs with the encoders, so a broken encoder shows up there too. The last two checks feed
 * one Receiver many blocks in order, because number wrap and a held CR depend on what came before.
 */
#include <QTest>

#include "tftp/packet.h"
#include "tftp/receiver.h"

using namespace Tftp;

namespace {

// Taking int lets one list mix numbers with character literals, as in {0, 5, 0, 2, 'N', 'o', 0}.
// Values are narrowed to one byte, so anything above 255 would lose its high bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values)
        out.append(static_cast<char>(v));
    return out;
}

} // namespace

// Qt Test finds the private slots by name through the meta-object. A table slot must be called
// exactly like its check plus "_data"; renaming one of the two alone separates the check from its
// rows.
class TestPacket : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodesWellFormed_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::addColumn<int>("opcode");
        QTest::addColumn<QByteArray>("fileName");
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("block");
        QTest::addColumn<QByteArray>("data");

        // The explicit length is needed because the packets hold zeros: without it QByteArray
        // would stop at the first zero and be empty. Here 2 bytes of opcode, 9 of name, 5 of mode
        // and 2 terminators make 18.
        QTest::newRow("write request")
            << QByteArray("\0\2event.log\0octet\0", 18) << 2 << QByteArray("event.log") << QByteArray("octet")
            << 0 << 0 << QByteArray();
        QTest::newRow("read request") << QByteArray("\0\1a\0NetASCII\0", 13) << 1 << QByteArray("a")
                                      << QByteArray("NetASCII") << 0 << 0 << QByteArray();
        // The literal is split before the digits because "\05" would be read as one octal escape
        // instead of a zero followed by '5'. Two name and value pairs count as 2 options.
        QTest::newRow("curl's options")
            << QByteArray("\0\2f\0octet\0tsize\0"
                          "5\0blksize\0"
                          "512\0",
                          30)
            << 2 << QByteArray("f") << QByteArray("octet") << 2 << 0 << QByteArray();
        // Decoding looks at the form alone, so an empty name passes here; it is isPlainFileName
        // that turns it down. An empty mode, by contrast, is already malformed for the decoder.
        QTest::newRow("empty name still decodes") << QByteArray("\0\2\0octet\0", 9) << 2 << QByteArray()
                                                  << QByteArray("octet") << 0 << 0 << QByteArray();
        QTest::newRow("data") << QByteArray("\0\3\0\7abc", 7) << 3 << QByteArray() << QByteArray() << 0 << 7
                              << QByteArray("abc");
        // Four bytes are the shortest valid data packet: a header with nothing behind it. The
        // block bytes ff ff must come out as 65535, which a signed reading would turn into -1.
        QTest::newRow("empty data") << QByteArray("\0\3\xff\xff", 4) << 3 << QByteArray() << QByteArray() << 0
                                    << 65535 << QByteArray();
        // 512 bytes is the largest payload accepted. The block bytes 1 and 0 give 1 * 256 + 0 =
        // 256, so swapped byte order would show as 1.
        QTest::newRow("full block") << (QByteArray("\0\3\1\0", 4) + QByteArray(512, 'x')) << 3 << QByteArray()
                                    << QByteArray() << 0 << 256 << QByteArray(512, 'x');
        QTest::newRow("ack") << QByteArray("\0\4\1\2", 4) << 4 << QByteArray() << QByteArray() << 0 << 258
                             << QByteArray();
    }
    void decodesWellFormed() {
        QFETCH(QByteArray, datagram);
        const auto packet = decodePacket(datagram);
        // The result is tested before it is dereferenced, since decodePacket answers a malformed
        // datagram with an empty result.
        QVERIFY(packet);
        // QTEST compares with the named column of the current row and wants the same type on both
        // sides, hence the casts to int. Fields that a packet kind does not carry are expected at
        // 0 or empty.
        QTEST(static_cast<int>(packet->opcode), "opcode");
        QTEST(packet->fileName, "fileName");
        QTEST(packet->mode, "mode");
        QTEST(static_cast<int>(packet->options.size()), "options");
        QTEST(static_cast<int>(packet->block), "block");
        QTEST(packet->data, "data");
    }

    // Each row breaks one rule of the packet layout: a length too short or too long, a missing
    // terminator, an unknown opcode, or an option with no value. The lengths leave out the
    // literal's own closing zero, which would otherwise complete some of these packets.
    void refusesMalformed_data() {
        QTest::addColumn<QByteArray>("datagram");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one byte") << QByteArray("\0", 1);
        QTest::newRow("unknown opcode") << QByteArray("\0\x09\0\1", 4);
        QTest::newRow("opcode zero") << QByteArray("\0\0\0\1", 4);
        QTest::newRow("name without zero") << QByteArray("\0\2event", 7);
        QTest::newRow("mode without zero") << QByteArray("\0\2a\0octet", 9);
        // Name "a" is closed by the first zero, and the second zero closes a mode of no
        // characters. Both terminators are present, so it is the emptiness that gets this refused.
        QTest::newRow("empty mode") << QByteArray("\0\2a\0\0", 5);
        QTest::newRow("option without value") << QByteArray("\0\2a\0octet\0tsize\0", 16);
        QTest::newRow("option value without zero") << QByteArray("\0\2a\0octet\0tsize\0"
                                                                 "5",
                                                                 17);
        QTest::newRow("short data") << QByteArray("\0\3\0", 3);
        // One byte more than the full block accepted above, which pins the limit from both sides:
        // 512 decodes and 513 does not.
        QTest::newRow("data beyond a block") << (QByteArray("\0\3\0\1", 4) + QByteArray(513, 'x'));
        QTest::newRow("short ack") << QByteArray("\0\4\0", 3);
        // An ACK is exactly four bytes. A trailing byte is refused, not ignored, just as a missing
        // one is.
        QTest::newRow("long ack") << QByteArray("\0\4\0\1\0", 5);
        QTest::newRow("error without message") << QByteArray("\0\5\0\1", 4);
        QTest::newRow("error message without zero") << QByteArray("\0\5\0\1oops", 8);
    }
    void refusesMalformed() {
        QFETCH(QByteArray, datagram);
        QVERIFY(!decodePacket(datagram));
    }

    // The packets are encoded while the table is filled, so the check itself is left with a
    // comparison of bytes.
    void encodes_data() {
        QTest::addColumn<QByteArray>("packet");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ack") << encodeAck(0x0102) << bytes({0, 4, 1, 2});
        QTest::newRow("error") << encodeError(ErrorCode::AccessViolation, "No")
                               << bytes({0, 5, 0, 2, 'N', 'o', 0});
        // A zero inside the message would end it early for the reader, so the encoder puts '?' in
        // its place. The closing zero is then the first one after the error code.
        QTest::newRow("error with a zero inside")
            << encodeError(ErrorCode::NotDefined, QByteArrayView("a\0b", 3))
            << bytes({0, 5, 0, 0, 'a', '?', 'b', 0});
        QTest::newRow("data") << encodeData(1, "hi") << bytes({0, 3, 0, 1, 'h', 'i'});
        // Split before the value for the same octal reason as in the decoding rows: "\00" would be
        // a single zero byte, and the '0' of the option value would be lost.
        QTest::newRow("request with option") << encodeRequest(Opcode::Wrq, "f", "octet", {{"tsize", "0"}})
                                             << QByteArray("\0\2f\0octet\0tsize\0"
                                                           "0\0",
                                                           18);
    }
    void encodes() {
        QFETCH(QByteArray, packet);
        QTEST(packet, "expected");
    }

    // Case does not matter in a mode name. The expected numbers are the values of the Mode
    // enumerators, 0 for octet and 1 for netascii, so reordering that enum breaks these rows.
    void modes_data() {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<int>("expected"); // -1: refused
        QTest::newRow("octet") << QByteArray("octet") << 0;
        QTest::newRow("OCTET") << QByteArray("OCTET") << 0;
        QTest::newRow("netascii") << QByteArray("netascii") << 1;
        QTest::newRow("NetAscii") << QByteArray("NetAscii") << 1;
        QTest::newRow("mail") << QByteArray("mail") << -1;
        QTest::newRow("binary") << QByteArray("binary") << -1;
    }
    void modes() {
        QFETCH(QByteArray, mode);
        const auto parsed = parseMode(mode);
        // The conditional folds the optional into one int, so refused and accepted modes can share
        // a column.
        QTEST(parsed ? static_cast<int>(*parsed) : -1, "expected");
    }

    void plainFileNames_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("event log") << QByteArray("event261214_1305.log") << true;
        // Two dots are refused as a whole name or in a path, not wherever they occur. A test for
        // ".." anywhere in the name would wrongly turn this one down.
        QTest::newRow("dots inside") << QByteArray("a..b") << true;
        // The limit itself is allowed and one character more is not. Both rows follow the
        // constant, so changing it needs no edit here.
        QTest::newRow("longest") << QByteArray(MaxFileNameLength, 'a') << true;
        QTest::newRow("too long") << QByteArray(MaxFileNameLength + 1, 'a') << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("parent") << QByteArray("../x") << false;
        QTest::newRow("dot dot") << QByteArray("..") << false;
        QTest::newRow("absolute") << QByteArray("/etc/x") << false;
        QTest::newRow("hidden") << QByteArray(".hidden") << false;
        QTest::newRow("subdirectory") << QByteArray("a/b") << false;
        // Backslash and colon are refused although they are ordinary characters on Unix, because
        // on Windows they separate directories and name a drive.
        QTest::newRow("backslash") << QByteArray("a\\b") << false;
        QTest::newRow("drive") << QByteArray("c:x") << false;
        QTest::newRow("newline") << QByteArray("a\nb") << false;
        // 0x7f is a control character that lies above the printable range, so a check for codes
        // below the space alone would let it through.
        QTest::newRow("delete") << QByteArray("a\x7f") << false;
    }
    void plainFileNames() {
        QFETCH(QByteArray, name);
        QTEST(isPlainFileName(name), "plain");
    }

    void netascii_data() {
        QTest::addColumn<QByteArrayList>("pieces");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("CR LF") << QByteArrayList{"a\r\nb\r\n"} << QByteArray("a\nb\n");
        QTest::newRow("CR NUL") << QByteArrayList{QByteArray("a\r\0b", 4)} << QByteArray("a\rb");
        // The CR ends one piece and its partner opens the next, so the decoder has to hold the CR
        // back until it sees what follows.
        QTest::newRow("CR LF across blocks") << QByteArrayList{"a\r", "\nb"} << QByteArray("a\nb");
        QTest::newRow("CR NUL across blocks")
            << QByteArrayList{"a\r", QByteArray("\0b", 2)} << QByteArray("a\rb");
        QTest::newRow("lone CR kept") << QByteArrayList{"a\rb"} << QByteArray("a\rb");
        QTest::newRow("CR at the end") << QByteArrayList{"a\r"} << QByteArray("a\r");
        // The first CR is followed by neither LF nor NUL and stays as it is. The second pairs with
        // the LF, so three bytes become two.
        QTest::newRow("CR CR LF") << QByteArrayList{"\r\r\n"} << QByteArray("\r\n");
        QTest::newRow("bare LF kept") << QByteArrayList{"a\nb"} << QByteArray("a\nb");
    }
    void netascii() {
        QFETCH(QByteArrayList, pieces);
        // One decoder serves all pieces of a row, since a held CR lives in it between calls. A
        // fresh decoder per piece would break the rows that split a pair.
        NetasciiDecoder decoder;
        QByteArray out;
        for (const QByteArray &piece : pieces)
            out += decoder.decode(piece);
        // Without this call a CR that ends the input would stay in the decoder and be lost, as in
        // the row "CR at the end".
        out += decoder.finish();
        QTEST(out, "expected");
    }

    void eventLogFileName_data() {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("name");
        // Year, month and day take two digits each, then hour and minute. The 59 seconds are
        // dropped, not rounded up: 13:05:59 gives 1305.
        QTest::newRow("afternoon") << QDateTime(QDate(2026, 12, 14), QTime(13, 5, 59))
                                   << "event261214_1305.log";
        QTest::newRow("new year") << QDateTime(QDate(2027, 1, 1), QTime(0, 7)) << "event270101_0007.log";
        QTest::newRow("last minute") << QDateTime(QDate(2029, 9, 30), QTime(23, 59))
                                     << "event290930_2359.log";
    }
    void eventLogFileName() {
        QFETCH(QDateTime, when);
        QTEST(EventLogFileName(when), "name");
    }

    // The receiver's answers, datagram by datagram; "write" joins what it hands out to write.
    void receiver_data() {
        QTest::addColumn<QList<QByteArray>>("datagrams");
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<int>("state");
        // A full 512 bytes, so the transfer goes on after it; a shorter block ends the transfer.
        const QByteArray block1 = encodeData(1, QByteArray(512, 'a'));
        QTest::newRow("one short block")
            << QList<QByteArray>{encodeData(1, "hi")} << QList<QByteArray>{encodeAck(1)} << QByteArray("hi")
            << int(Receiver::State::Complete);
        QTest::newRow("empty file") << QList<QByteArray>{encodeData(1, "")} << QList<QByteArray>{encodeAck(1)}
                                    << QByteArray() << int(Receiver::State::Complete);
        QTest::newRow("duplicate re-acknowledged, written once")
            << QList<QByteArray>{block1, block1, encodeData(2, "z")}
            << QList<QByteArray>{encodeAck(1), encodeAck(1), encodeAck(2)} << (QByteArray(512, 'a') + "z")
            << int(Receiver::State::Complete);
        QTest::newRow("a block ahead is ignored")
            << QList<QByteArray>{encodeData(2, "z"), block1, encodeData(2, "z")}
            << QList<QByteArray>{QByteArray(), encodeAck(1), encodeAck(2)} << (QByteArray(512, 'a') + "z")
            << int(Receiver::State::Complete);
        // Block 0 is the number just before the awaited 1, so a plain test against the previous
        // number would take it for a repeat. The empty reply means that nothing is sent.
        QTest::newRow("block zero before any data is ignored")
            << QList<QByteArray>{encodeData(0, "x")} << QList<QByteArray>{QByteArray()} << QByteArray()
            << int(Receiver::State::Receiving);
        QTest::newRow("repeated last block after the end")
            << QList<QByteArray>{encodeData(1, "hi"), encodeData(1, "hi")}
            << QList<QByteArray>{encodeAck(1), encodeAck(1)} << QByteArray("hi")
            << int(Receiver::State::Complete);
        QTest::newRow("sender's error")
            << QList<QByteArray>{encodeError(ErrorCode::NotDefined, "bye")} << QList<QByteArray>{QByteArray()}
            << QByteArray() << int(Receiver::State::Failed);
        QTest::newRow("malformed") << QList<QByteArray>{QByteArray("\0\3\0", 3)}
                                   << QList<QByteArray>{encodeError(ErrorCode::IllegalOperation,
                                                                    "Illegal TFTP operation")}
                                   << QByteArray() << int(Receiver::State::Failed);
        QTest::newRow("an ACK is not for a receiver")
            << QList<QByteArray>{encodeAck(1)}
            << QList<QByteArray>{encodeError(ErrorCode::IllegalOperation, "Illegal TFTP operation")}
            << QByteArray() << int(Receiver::State::Failed);
        // The limit is 1000 bytes. The repeated first block is not counted again, or it would
        // already fail at 1024; the new second block does bring the total to 1024, and none of it
        // is handed out.
        QTest::newRow("too large") << QList<QByteArray>{block1, block1, encodeData(2, QByteArray(512, 'b'))}
                                   << QList<QByteArray>{encodeAck(1), encodeAck(1),
                                                        encodeError(ErrorCode::DiskFull, "File too large")}
                                   << QByteArray(512, 'a') << int(Receiver::State::Failed);
    }
    void receiver() {
        QFETCH(QList<QByteArray>, datagrams);
        QFETCH(QList<QByteArray>, replies);
        // All rows run in octet mode with a limit of 1000 bytes, which the "too large" row relies
        // on: one full block fits and two do not.
        Receiver receiver(Mode::Octet, 1000);
        QCOMPARE(receiver.firstReply(), encodeAck(0));
        QByteArray written;
        for (qsizetype i = 0; i < datagrams.size(); ++i) {
            const auto reaction = receiver.onDatagram(datagrams[i]);
            // Replies are matched by position, so a row needs as many replies as datagrams, with
            // an empty one wherever the receiver stays silent.
            QCOMPARE(reaction.reply, replies[i]);
            written += reaction.write;
        }
        QTEST(written, "written");
        QTEST(int(receiver.state()), "state");
    }

    void receiverWrapsBlockNumbers() {
        // The limit leaves room for 70000 full blocks, more than the 65537 blocks sent below, so
        // the size check does not end the transfer before the numbers wrap.
        Receiver receiver(Mode::Octet, 70000LL * 512);
        const QByteArray full(512, 'x');
        for (int i = 1; i <= 65536; ++i) {
            // The cast wraps as the 16-bit block number on the wire does: 65535 is followed by 0
            // at i = 65536, and the next block is 1 again.
            const auto block = static_cast<std::uint16_t>(i);
            const auto reaction = receiver.onDatagram(encodeData(block, full));
            if (reaction.reply != encodeAck(block))
                QFAIL(qPrintable(QStringLiteral("block %1 not acknowledged").arg(i)));
        }
        QCOMPARE(receiver.onDatagram(encodeData(1, "end")).state, Receiver::State::Complete);
        // The byte total must not wrap with the block number: 65536 * 512 + 3 = 33554435.
        QCOMPARE(receiver.received(), 65536LL * 512 + 3);
    }

    void receiverDecodesNetascii() {
        Receiver receiver(Mode::Netascii, 1 << 20);
        // 511 letters and the CR fill the block to exactly 512 bytes. The transfer stays open
        // while the decoder waits for the byte after the CR.
        QByteArray block(511, 'a');
        block.append('\r');
        QByteArray written = receiver.onDatagram(encodeData(1, block)).write;
        written += receiver.onDatagram(encodeData(2, QByteArray("\nb\r\0", 4))).write;
        // The held CR and the LF that opens block 2 give one LF, and the closing CR NUL gives a
        // CR. 516 bytes on the wire become 514 in the file.
        QCOMPARE(written, QByteArray(511, 'a') + "\nb\r");
    }
};

// Supplies a main with a QCoreApplication and no GUI. The moc output is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
