/*
 * Checks an SNMP message codec against known bytes and texts: values to text, integers and
 * identifiers to their encoded content, whole messages in both directions, and user text to a
 * value for a set request. Most tests come in pairs, where a slot ending in _data fills a table
 * and the slot of the same base name runs once per row. Expected results are written out as hex,
 * and several tests also decode and encode again, so an error shared by both directions still
 * shows against the fixed bytes. The last part of the decoding tests feeds in damaged, truncated
 * and random datagrams, which must be refused or at least survived.
 */
#include <QRandomGenerator>
#include <QTest>
#include <limits>

#include "snmp/codec/ber.h"
#include "snmp/codec/message.h"
#include "snmp/codec/valuetext.h"

using namespace Snmp;

// The class has no fields, so each test builds its own input and can run alone or in any order. Qt
// Test finds the tests through the meta-object, so a new one has to be declared here as a private
// slot.
class TestCodec : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valueText_data();
    void valueText();
    void integerContent_data();
    void integerContent();
    void oidText_data();
    void oidText();
    void getRequestBytes();
    void requestBytes_data();
    void requestBytes();
    void decodesResponse();
    void requestOverAReusedBuffer();
    void viewOfABulkAnswer();
    void rejectsMalformed_data();
    void rejectsMalformed();
    void survivesTruncationAndNoise();
    void setValue_data();
    void setValue();
};

// Each row gives a tag, the content octets without tag and length, and the exact text expected.
// Odd lengths are covered too, because a value is turned into text whatever the sender put in it.
void TestCodec::valueText_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("text");

    // An INTEGER without content reads as 0, not as empty text.
    QTest::newRow("integer empty") << 0x02 << QByteArray() << QByteArray("0");
    QTest::newRow("integer 1") << 0x02 << QByteArray::fromHex("01") << QByteArray("1");
    QTest::newRow("integer -1") << 0x02 << QByteArray::fromHex("ff") << QByteArray("-1");
    // The leading 00 keeps the sign bit clear; ff alone is -1, as in the row above.
    QTest::newRow("integer 255") << 0x02 << QByteArray::fromHex("00ff") << QByteArray("255");
    QTest::newRow("integer max") << 0x02 << QByteArray::fromHex("7fffffff") << QByteArray("2147483647");
    QTest::newRow("integer min") << 0x02 << QByteArray::fromHex("80000000") << QByteArray("-2147483648");
    // Only the low 32 bits count: 01 00000005 loses its first octet and leaves 5.
    QTest::newRow("integer 5 bytes keeps last four")
        << 0x02 << QByteArray::fromHex("0100000005") << QByteArray("5");
    // The last four octets, ffffffff, are read as a signed 32-bit number, hence -1 and not
    // 4294967295.
    QTest::newRow("integer 5 bytes wraps negative")
        << 0x02 << QByteArray::fromHex("00ffffffff") << QByteArray("-1");
    QTest::newRow("integer 9 bytes") << 0x02 << QByteArray::fromHex("ff0000000000000102")
                                     << QByteArray("258");
    // The explicit size 6 is needed because a QByteArray built from a plain literal would end at
    // the NUL. Strings pass through byte for byte, with no escaping or quoting.
    QTest::newRow("octet string raw with NUL and CR")
        << 0x04 << QByteArray("a\0b\r\"c", 6) << QByteArray("a\0b\r\"c", 6);
    QTest::newRow("octet string high bytes")
        << 0x04 << QByteArray::fromHex("ff80") << QByteArray::fromHex("ff80");
    QTest::newRow("opaque raw") << 0x44 << QByteArray("\x01x", 2) << QByteArray("\x01x", 2);
    QTest::newRow("null") << 0x05 << QByteArray() << QByteArray();
    // The first octet holds two arcs: 2b is 43, which is 1 * 40 + 3 and gives "1.3".
    QTest::newRow("oid") << 0x06 << QByteArray::fromHex("2b06010201010200")
                         << QByteArray("1.3.6.1.2.1.1.2.0");
    // Arcs are stored seven bits per octet, with the high bit set on all but the last: 82 37 is 2
    // * 128 + 55 = 311.
    QTest::newRow("oid multi-byte arc")
        << 0x06 << QByteArray::fromHex("2b0601040182370a") << QByteArray("1.3.6.1.4.1.311.10");
    // 81 00 is 128, and 128 / 40 gives 3 with remainder 8, so the text starts with "3.8".
    QTest::newRow("oid first sub-identifier split by 40")
        << 0x06 << QByteArray::fromHex("810005") << QByteArray("3.8.5");
    QTest::newRow("oid empty") << 0x06 << QByteArray() << QByteArray();
    // The final 81 announces another octet that never comes, so that arc is dropped and the
    // finished ones stay. This leniency is for value text only; a binding name cut short makes the
    // whole message invalid.
    QTest::newRow("oid cut short keeps complete arcs")
        << 0x06 << QByteArray::fromHex("2b0681") << QByteArray("1.3.6");
    QTest::newRow("ip address") << 0x40 << QByteArray::fromHex("cb007105") << QByteArray("203.0.113.5");
    // One number is printed per octet present, so three octets give three parts.
    QTest::newRow("ip address odd length") << 0x40 << QByteArray::fromHex("7f0001") << QByteArray("127.0.1");
    // Counters are unsigned, unlike INTEGER: the same octets 00ffffffff print as -1 under tag
    // 0x02.
    QTest::newRow("counter max") << 0x41 << QByteArray::fromHex("00ffffffff") << QByteArray("4294967295");
    // 2^32 needs a 33rd bit, which is lost, so the text is "0".
    QTest::newRow("counter pushed out") << 0x41 << QByteArray::fromHex("0100000000") << QByteArray("0");
    QTest::newRow("gauge") << 0x42 << QByteArray::fromHex("0186a0") << QByteArray("100000");
    QTest::newRow("timeticks") << 0x43 << QByteArray::fromHex("bc614e") << QByteArray("12345678");
    QTest::newRow("boolean is empty") << 0x01 << QByteArray::fromHex("ff") << QByteArray();
    QTest::newRow("counter64") << 0x46 << QByteArray::fromHex("0102") << QByteArray("258");
    // Counter64 keeps 64 bits, so a five-octet value that a 32-bit counter would cut comes out
    // whole.
    QTest::newRow("counter64 past 2^32")
        << 0x46 << QByteArray::fromHex("012a05f200") << QByteArray("5000000000");
    // Nine octets are normal here: the leading 00 keeps the top bit of the 64-bit maximum from
    // being read as a sign.
    QTest::newRow("counter64 max") << 0x46 << QByteArray::fromHex("00ffffffffffffffff")
                                   << QByteArray("18446744073709551615");
    QTest::newRow("noSuchObject is empty") << 0x80 << QByteArray() << QByteArray();
    QTest::newRow("noSuchInstance is empty") << 0x81 << QByteArray() << QByteArray();
    QTest::newRow("endOfMibView is empty") << 0x82 << QByteArray() << QByteArray();
    // Tags with no text form of their own give "$" and the tag in uppercase hex, whatever the
    // content is.
    QTest::newRow("sequence") << 0x30 << QByteArray::fromHex("0500") << QByteArray("$30");
    QTest::newRow("response pdu") << 0xA2 << QByteArray() << QByteArray("$A2");
    // 0x24 is the OCTET STRING tag 0x04 with the constructed bit 0x20 set. It is not treated as a
    // string, so the tag must be compared as a whole.
    QTest::newRow("constructed octet string") << 0x24 << QByteArray() << QByteArray("$24");
}

// The names and types in QFETCH must match the columns added in valueText_data(), or Qt Test
// aborts the run.
void TestCodec::valueText() {
    QFETCH(int, tag);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, text);
    QCOMPARE(SnmpValueText(static_cast<std::uint8_t>(tag), content), text);
}

// The rows sit on both sides of each point where the shortest two's complement form grows by an
// octet.
void TestCodec::integerContent_data() {
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("0") << qint64(0) << QByteArray("00");
    QTest::newRow("127") << qint64(127) << QByteArray("7f");
    // 128 as a lone 80 would read back as -128, so a 00 goes in front.
    QTest::newRow("128") << qint64(128) << QByteArray("0080");
    QTest::newRow("256") << qint64(256) << QByteArray("0100");
    QTest::newRow("-1") << qint64(-1) << QByteArray("ff");
    QTest::newRow("-128") << qint64(-128) << QByteArray("80");
    // -129 no longer fits one octet, whose lowest value is -128; in two octets it is 65536 - 129 =
    // 65407, or ff7f.
    QTest::newRow("-129") << qint64(-129) << QByteArray("ff7f");
    QTest::newRow("int32 min") << qint64(INT32_MIN) << QByteArray("80000000");
    QTest::newRow("int32 max") << qint64(INT32_MAX) << QByteArray("7fffffff");
    QTest::newRow("32767") << qint64(32767) << QByteArray("7fff");
    QTest::newRow("32768") << qint64(32768) << QByteArray("008000");
    QTest::newRow("-32768") << qint64(-32768) << QByteArray("8000");
    QTest::newRow("-32769") << qint64(-32769) << QByteArray("ff7fff");
    QTest::newRow("2^31") << (qint64(1) << 31) << QByteArray("0080000000");
    QTest::newRow("int64 max") << std::numeric_limits<qint64>::max() << QByteArray("7fffffffffffffff");
    QTest::newRow("int64 min") << std::numeric_limits<qint64>::min() << QByteArray("8000000000000000");
}

void TestCodec::integerContent() {
    QFETCH(qint64, value);
    QFETCH(QByteArray, hex);
    QCOMPARE(Ber::integerContent(value).toHex(), hex);
}

void TestCodec::oidText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("hex"); // empty: not an identifier
    QTest::newRow("sysDescr") << QByteArray("1.3.6.1.2.1.1.1.0") << QByteArray("2b06010201010100");
    // 171 is 1 * 128 + 43, so it becomes 81 2b. The largest arc, 2^32 - 1, needs five octets, the
    // first carrying just its top four bits.
    QTest::newRow("large arc") << QByteArray("1.3.6.1.4.1.171.11.4294967295")
                               << QByteArray("2b06010401812b0b8fffffff7f");
    QTest::newRow("two arcs") << QByteArray("0.0") << QByteArray("00");
    // The arcs 9, 10, 99 and 100 change the number of digits in the text, and 127 and 128 change
    // the number of octets (7f against 81 00).
    QTest::newRow("arcs around 10 and 100")
        << QByteArray("1.3.9.10.99.100.127.128.0") << QByteArray("2b090a63647f810000");
    QTest::newRow("leading dot") << QByteArray(".1.3.6") << QByteArray();
    QTest::newRow("trailing dot") << QByteArray("1.3.6.") << QByteArray();
    // If "06" were accepted, it would print back as "6" and the text would not survive the round
    // trip.
    QTest::newRow("leading zero") << QByteArray("1.3.06") << QByteArray();
    // The first two arcs share one sub-identifier, so a single arc cannot be encoded.
    QTest::newRow("one arc") << QByteArray("1") << QByteArray();
    QTest::newRow("letters") << QByteArray("1.3.x") << QByteArray();
    // 4294967296 is one more than the largest arc accepted above.
    QTest::newRow("arc too large") << QByteArray("1.3.4294967296") << QByteArray();
    // Under a first arc of 1 the second must stay below 40: 1 * 40 + 40 = 80 is also the encoding
    // of 2.0.
    QTest::newRow("second arc too large") << QByteArray("1.40") << QByteArray();
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestCodec::oidText() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, hex);
    const auto parsed = Ber::parseOidText(text);
    QCOMPARE(parsed.has_value(), !hex.isEmpty());
    // Rejected rows end here, since *parsed must not be read when it is empty.
    if (!parsed)
        return;
    QCOMPARE(Ber::oidContent(*parsed).toHex(), hex);
    // Decoding starts from the expected hex and not from the encoder's output, so each direction
    // is checked on its own.
    const auto decoded = Ber::decodeOid(QByteArray::fromHex(hex));
    QVERIFY(decoded);
    QCOMPARE(Ber::oidText(*decoded), text);
}

void TestCodec::getRequestBytes() {
    const auto name = Ber::parseOidText("1.3.6.1.2.1.1.1.0");
    QVERIFY(name);
    // 30 26 wraps 38 octets: version 0, the community, then the PDU a0 with request id 1, two zero
    // integers and one binding whose value is NULL (05 00).
    const QByteArray expected = QByteArray::fromHex("302602010004067075626c6963a019020101020100020100"
                                                    "300e300c06082b060102010101000500");
    // Value and version are left to their defaults, so this also pins those to NULL and version 1.
    // Comparing hex keeps a failure readable.
    QCOMPARE(encodeRequest("public", Ber::GetRequest, 1, *name).toHex(), expected.toHex());
}

// In the bulk row the request id 300 takes two octets (01 2c), so the outer and PDU lengths are
// each one more than in the get rows, 27 and 1a.
void TestCodec::requestBytes_data() {
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<QByteArray>("expected");
    const auto name = *Ber::parseOidText("1.3.6.1.2.1.1.1.0");
    // The version field is INTEGER 1 for v2c; everything else is as in version 1.
    QTest::newRow("v1 get") << encodeRequest("public", Ber::GetRequest, 1, name, {}, Version::V1)
                            << QByteArray::fromHex("302602010004067075626c6963a019020101020100020100"
                                                   "300e300c06082b060102010101000500");
    QTest::newRow("v2c get") << encodeRequest("public", Ber::GetRequest, 1, name, {}, Version::V2c)
                             << QByteArray::fromHex("302602010104067075626c6963a019020101020100020100"
                                                    "300e300c06082b060102010101000500");
    // GetBulkRequest (0xA5): non-repeaters 0 and max-repetitions 25 where a request has
    // error-status and error-index.
    QTest::newRow("v2c getbulk") << encodeBulkRequest("public", 300, name, 25)
                                 << QByteArray::fromHex("302702010104067075626c6963a51a0202012c020100020119"
                                                        "300e300c06082b060102010101000500");
}

void TestCodec::requestBytes() {
    QFETCH(QByteArray, encoded);
    QFETCH(QByteArray, expected);
    QCOMPARE(encoded.toHex(), expected.toHex());
    // Encoding the decoded message must give the same bytes, so Message may lose nothing,
    // including the two integers of a bulk request.
    const auto decoded = decodeMessage(encoded);
    QVERIFY(decoded);
    QCOMPARE(encodeMessage(*decoded).toHex(), expected.toHex());
}

void TestCodec::decodesResponse() {
    // A response with a long-form length and two bindings: sysUpTime and an OCTET STRING of 200 bytes.
    Message m;
    m.version = 0;
    m.community = "private";
    m.pduType = Ber::GetResponse;
    m.requestId = 77;
    m.errorStatus = 2;
    m.errorIndex = 1;
    m.bindings.append(
        Binding{*Ber::parseOidText("1.3.6.1.2.1.1.3.0"), Ber::TimeTicks, QByteArray::fromHex("bc614e")});
    m.bindings.append(
        Binding{*Ber::parseOidText("1.3.6.1.2.1.1.1.0"), Ber::OctetString, QByteArray(200, 'x')});
    const QByteArray bytes = encodeMessage(m);
    // 82 says that two length octets follow, and 0104 is 260. Lengths up to 127 fit one octet, but
    // the 200-octet string pushes every level around it past that.
    QCOMPARE(bytes.left(4).toHex(), QByteArray("30820104"));

    const auto decoded = decodeMessage(bytes);
    QVERIFY(decoded);
    QCOMPARE(decoded->community, QByteArray("private"));
    QCOMPARE(decoded->pduType, Ber::GetResponse);
    QCOMPARE(decoded->requestId, 77);
    QCOMPARE(decoded->errorStatus, 2);
    QCOMPARE(decoded->errorIndex, 1);
    QCOMPARE(decoded->bindings.size(), 2);
    QCOMPARE(decoded->bindings[0].nameText(), QByteArray("1.3.6.1.2.1.1.3.0"));
    // bc614e is 12345678.
    QCOMPARE(SnmpValueText(decoded->bindings[0].tag, decoded->bindings[0].content), QByteArray("12345678"));
    QCOMPARE(decoded->bindings[1].content, QByteArray(200, 'x'));

    // Trailing bytes after the message are ignored.
    QVERIFY(decodeMessage(bytes + QByteArray("junk")));
}

void TestCodec::requestOverAReusedBuffer() {
    // A walk writes each request over the last one: a shorter request after a longer one comes out
    // exactly as if written fresh.
    const auto longName = *Ber::parseOidText("1.3.6.1.4.1.171.11.30.4.1.1.2.1.4294967295.200.300");
    const auto shortName = *Ber::parseOidText("1.3.6.1.2.1.1.1.0");
    QByteArray buffer;
    // The overloads that take a buffer are held against those that return a new array. The first
    // request is the longest, with an id of three octets, so anything left behind by it would show
    // next.
    encodeRequest(buffer, "a-long-community-name", Ber::GetNextRequest, 70000, longName, Version::V1);
    QCOMPARE(buffer, encodeRequest("a-long-community-name", Ber::GetNextRequest, 70000, longName));
    // QCOMPARE checks size as well as bytes, so a stale tail of the longer request would fail
    // here.
    encodeRequest(buffer, "public", Ber::GetNextRequest, 2, shortName, Version::V1);
    QCOMPARE(buffer, encodeRequest("public", Ber::GetNextRequest, 2, shortName));
    // The buffer must also grow again after a short request, now with another PDU type.
    encodeBulkRequest(buffer, "public", 3, longName, 25);
    QCOMPARE(buffer, encodeBulkRequest("public", 3, longName, 25));
}

void TestCodec::viewOfABulkAnswer() {
    // More bindings than the view keeps in place, and one of each value kind.
    Message m;
    m.version = 1;
    m.community = "public";
    m.pduType = Ber::GetResponse;
    m.requestId = 9;
    // Even rows carry a short name such as "eth0", odd rows the 64-bit maximum in nine octets.
    // With the end marker below that makes 41 bindings.
    for (int i = 0; i < 40; ++i) {
        const auto name = *Ber::parseOidText("1.3.6.1.2.1.2.2.1.2." + QByteArray::number(i));
        m.bindings.append(i % 2 ? Binding{name, Ber::Counter64, QByteArray::fromHex("00ffffffffffffffff")}
                                : Binding{name, Ber::OctetString, "eth" + QByteArray::number(i)});
    }
    m.bindings.append(Binding{*Ber::parseOidText("1.3.6.1.2.1.2.2.1.3.0"), Ber::EndOfMibView, {}});
    const QByteArray bytes = encodeMessage(m);
    // The view's fields are QByteArrayViews, which own no memory, so bytes has to stay alive and
    // unchanged while they are read.
    const auto view = decodeMessageView(bytes);
    QVERIFY(view);
    QCOMPARE(view->community, QByteArrayView("public"));
    QCOMPARE(view->requestId, 9);
    QCOMPARE(view->bindings.size(), m.bindings.size());
    for (qsizetype i = 0; i < m.bindings.size(); ++i) {
        const auto &binding = view->bindings[i];
        // The view holds the name as encoded octets, not as parsed arcs, so the expected name is
        // encoded first.
        QCOMPARE(binding.name, QByteArrayView(Ber::oidContent(m.bindings[i].name)));
        QCOMPARE(binding.tag, m.bindings[i].tag);
        QCOMPARE(binding.content, QByteArrayView(m.bindings[i].content));
        // The overload with a caller's buffer must give the same text as the one that returns its
        // own array.
        Ber::TextBuffer buffer;
        QCOMPARE(SnmpValueText(binding.tag, binding.content, buffer).toByteArray(),
                 SnmpValueText(m.bindings[i].tag, m.bindings[i].content));
    }
    // A binding whose identifier is cut short makes the whole datagram not a message, as before.
    QByteArray broken = bytes;
    const QByteArray lastName = Ber::oidContent(m.bindings.last().name);
    // The last match is the name of the final binding, so the damage comes after 40 good bindings
    // and these must not be returned on their own.
    const qsizetype at = broken.lastIndexOf(lastName);
    // Without a match lastIndexOf() gives -1, and the write below would hit the wrong octet.
    QVERIFY(at > 0);
    // The name ends in arc 0, a single 00. Making it 80 sets the continuation bit with no octet
    // left to follow, while all lengths stay right.
    broken[at + lastName.size() - 1] = char(0x80);
    QVERIFY(!decodeMessageView(broken));
    QVERIFY(!decodeMessage(broken));
}

// The rows work inwards, from the outer header to the PDU and then to the bindings.
void TestCodec::rejectsMalformed_data() {
    QTest::addColumn<QByteArray>("hex");
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("tag only") << QByteArray("30");
    // This is a well-formed empty OCTET STRING, but a message has to start with a SEQUENCE.
    QTest::newRow("not a sequence") << QByteArray("0400");
    // A length octet of 80 means "until an end marker" in BER, a form the decoder does not take.
    QTest::newRow("indefinite length") << QByteArray("3080020100040170a0000000");
    // The length claims 4294967295 octets where none follow; adding it to a position in 32-bit
    // arithmetic would wrap.
    QTest::newRow("length beyond datagram") << QByteArray("3084ffffffff");
    QTest::newRow("five length octets") << QByteArray("30850000000003020100");
    // The outer length of 5 is right, but the inner one also claims 5 with only three octets left.
    QTest::newRow("inner length beyond outer") << QByteArray("30050205010203");
    QTest::newRow("no pdu") << QByteArray("3008020100040370756200");
    QTest::newRow("universal tag as pdu") << QByteArray("300b020100040170300400000000");
    QTest::newRow("bindings not a sequence") << QByteArray("3014020100040170a20d020101020100020100040100");
    QTest::newRow("binding name not an oid")
        << QByteArray("3018020100040170a211020101020100020100300630040401610500");
    QTest::newRow("oid cut short") << QByteArray(
        "3019020100040170a2120201010201000201003007300506012b81050000");
    QTest::newRow("binding without value")
        << QByteArray("3016020100040170a20f020101020100020100300430020600");
}

void TestCodec::rejectsMalformed() {
    QFETCH(QByteArray, hex);
    QVERIFY(!decodeMessage(QByteArray::fromHex(hex)));
}

void TestCodec::survivesTruncationAndNoise() {
    Message m;
    m.community = "public";
    m.pduType = Ber::GetResponse;
    m.requestId = 3;
    m.bindings.append(Binding{*Ber::parseOidText("1.3.6.1.2.1.4.21.1.1.0.0.0.0"), Ber::IpAddress,
                              QByteArray::fromHex("00000000")});
    const QByteArray bytes = encodeMessage(m);
    QVERIFY(decodeMessage(bytes));
    // The outer length covers the whole message, so every shorter prefix, from zero octets up,
    // must be refused. The prefix size is printed on failure.
    for (qsizetype n = 0; n < bytes.size(); ++n)
        QVERIFY2(!decodeMessage(bytes.left(n)), qPrintable(QString::number(n)));

    // Flipped bytes and random datagrams: any result is fine, reading out of bounds is not
    // (the fuzzer and the sanitizers go much further).
    QRandomGenerator random(12345);
    // The generator has a fixed seed, so each run repeats the same inputs and a failure can be
    // reproduced.
    for (int i = 0; i < 20000; ++i) {
        QByteArray noisy = bytes;
        noisy[random.bounded(int(noisy.size()))] = char(random.bounded(256));
        if (const auto decoded = decodeMessage(noisy)) {
            // Damaged messages that still decode can carry unexpected tags and lengths, so their
            // values go through the text conversion as well.
            for (const auto &b : decoded->bindings)
                SnmpValueText(b.tag, b.content);
        }
        // The size is 0 to 63, and the loop below fills every byte before any is read.
        QByteArray junk(random.bounded(64), Qt::Uninitialized);
        for (auto &c : junk)
            c = char(random.bounded(256));
        decodeMessage(junk);
    }
}

// The type numbers are the value tags in decimal: 2 is INTEGER, 4 is OCTET STRING and 64 is 0x40,
// the IP address.
void TestCodec::setValue_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("tlvContentHex");

    QTest::newRow("int 35") << 2 << QByteArray("35") << QByteArray("23");
    QTest::newRow("int 300 shortest") << 2 << QByteArray("300") << QByteArray("012c");
    QTest::newRow("int negative") << 2 << QByteArray("-129") << QByteArray("ff7f");
    // Text that is not a number does not fail; it gives 0, as do empty text and numbers beyond 32
    // bits.
    QTest::newRow("int not a number") << 2 << QByteArray("abc") << QByteArray("00");
    QTest::newRow("int empty") << 2 << QByteArray("") << QByteArray("00");
    QTest::newRow("int beyond 32 bits") << 2 << QByteArray("4294967296") << QByteArray("00");
    QTest::newRow("int with blanks") << 2 << QByteArray(" 8 ") << QByteArray("08");
    // Quotes and control characters are sent as typed, with nothing stripped or unescaped.
    QTest::newRow("string as is") << 4 << QByteArray("a \"b\"\x01") << QByteArray("612022622201");
    QTest::newRow("string empty") << 4 << QByteArray("") << QByteArray("");
    QTest::newRow("ip plain") << 64 << QByteArray("203.0.113.5") << QByteArray("cb007105");
    // Each part keeps its low 8 bits: 256 becomes 00, 257 becomes 01, -1 becomes ff and 300
    // becomes 2c (300 - 256 = 44).
    QTest::newRow("ip low 8 bits") << 64 << QByteArray("256.257.-1.300") << QByteArray("0001ff2c");
    QTest::newRow("ip missing parts") << 64 << QByteArray("127.5") << QByteArray("7f050000");
    // A bad part turns into 0 by itself and leaves its neighbours alone.
    QTest::newRow("ip not numeric") << 64 << QByteArray("a.b.1.c") << QByteArray("00000100");
    QTest::newRow("ip empty") << 64 << QByteArray("") << QByteArray("00000000");
}

void TestCodec::setValue() {
    QFETCH(int, type);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, tlvContentHex);
    // The Snmp:: prefix is required, because inside this class a bare setValue names the test slot
    // and hides the function.
    const auto value = Snmp::setValue(text, Snmp::ValueType(type));
    QVERIFY(value);
    QCOMPARE(int(value->tag), type);
    QCOMPARE(value->content.toHex(), tlvContentHex);
    // Type 65 is the counter tag 0x41. It is refused even with a valid number, so an empty result
    // stands for an unsupported type, not for bad text.
    QVERIFY(!Snmp::setValue("1", Snmp::ValueType(65)));
}

// The generated main() needs no display. The moc output is included below because the Q_OBJECT
// class is defined in a source file, and it must come after the class.
QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
