/*
 * Checks the text format that describes a simulated router's SNMP data, the default data set, and
 * the ordered store both end up in. The format tests pass short texts to parseMib and look at what
 * the MibLoad holds: ok(), the error text and the entries. The default-data tests parse
 * defaultMibData() the same way, then check single instances, whole tables and the rows a Router
 * picks out. The last test fills a Mib by hand and asks for entries and successors while it
 * changes. Each test builds its own data, so their order does not matter.
 */
#include <QTest>

#include "routersim/mib.h"
#include "routersim/options.h"
#include "routersim/router.h"
#include "snmp/codec/valuetext.h"

using namespace RouterSim;
namespace Ber = Snmp::Ber;

namespace {

// The result of oidFromText is dereferenced unchecked, so pass only well-formed identifiers. The
// pointer is null when the instance is absent; otherwise it belongs to the Mib, which must outlive
// it.
const Entry *at(const Mib &mib, const QByteArray &oid) {
    return mib.find(*oidFromText(oid));
}

// An absent instance gives "<missing>", so a comparison fails with a readable text instead of
// following a null pointer.
QByteArray textAt(const Mib &mib, const QByteArray &oid) {
    const auto *entry = at(mib, oid);
    return entry ? Snmp::SnmpValueText(entry->value.tag, entry->value.content) : QByteArray("<missing>");
}

} // namespace

class TestMibFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot once for each row that the slot of the same name with _data adds. The
    // two names must therefore change together.
    void values_data();
    void values();
    void stringKeepsTheRestOfTheLine();
    void qualifiers();
    void badLinesNameTheirLine_data();
    void badLinesNameTheirLine();
    void defaultDataLooksLikeTheRouter();
    void defaultTablesAreComplete_data();
    void defaultTablesAreComplete();
    void successorsAndLookUpsSurviveChanges();
};

void TestMibFile::values_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("tag");
    QTest::addColumn<QByteArray>("content");

    // Zero still takes one content octet. The explicit length is needed because a QByteArray made
    // from "\x00" alone would stop at the terminator and be empty.
    QTest::newRow("integer zero") << QByteArray("INTEGER") << QByteArray("0") << int(Ber::Integer)
                                  << QByteArray("\x00", 1);
    // Two's complement in the fewest octets: -1 is the single octet ff, not four of them.
    QTest::newRow("integer -1") << QByteArray("INTEGER") << QByteArray("-1") << int(Ber::Integer)
                                << QByteArray("\xff");
    QTest::newRow("integer max") << QByteArray("INTEGER") << QByteArray("2147483647") << int(Ber::Integer)
                                 << QByteArray("\x7f\xff\xff\xff");
    // 4294967295 is ff ff ff ff, whose top bit would make it negative as a BER integer. A zero
    // octet goes in front, so a 32-bit counter can take five octets.
    QTest::newRow("counter max, leading zero octet")
        << QByteArray("COUNTER") << QByteArray("4294967295") << int(Ber::Counter)
        << QByteArray("\x00\xff\xff\xff\xff", 5);
    // The same rule for a small value: 128 is 80 in hex, so it needs 00 80.
    QTest::newRow("gauge") << QByteArray("GAUGE") << QByteArray("128") << int(Ber::Gauge)
                           << QByteArray("\x00\x80", 2);
    // 12345678 is bc614e in hex. The top bit of bc is set, hence the zero octet in front.
    QTest::newRow("timeticks") << QByteArray("TIMETICKS") << QByteArray("12345678") << int(Ber::TimeTicks)
                               << QByteArray("\x00\xbc\x61\x4e", 4);
    QTest::newRow("hex with colons") << QByteArray("HEX") << QByteArray("00:50:ba:1c:2d:3e")
                                     << int(Ber::OctetString) << QByteArray("\x00\x50\xba\x1c\x2d\x3e", 6);
    QTest::newRow("hex empty") << QByteArray("HEX") << QByteArray() << int(Ber::OctetString) << QByteArray();
    // BER packs the first two numbers of an identifier into one octet as 40 * first + second, so
    // 0.0 is the single octet 0.
    QTest::newRow("oid") << QByteArray("OID") << QByteArray("0.0") << int(Ber::ObjectId)
                         << QByteArray("\x00", 1);
    QTest::newRow("ip address") << QByteArray("IPADDRESS") << QByteArray("192.168.0.1") << int(Ber::IpAddress)
                                << QByteArray("\xc0\xa8\x00\x01", 4);
}

void TestMibFile::values() {
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, text);
    QFETCH(int, tag);
    QFETCH(QByteArray, content);
    // For the empty HEX row the line ends in a blank after the type, which has to parse as an
    // empty value and not as an error.
    const MibLoad load = parseMib("1.3.6.1.4.1.1.0 " + type + ' ' + text + '\n', QStringLiteral("t"));
    QVERIFY2(load.ok(), qPrintable(load.error));
    const auto *entry = at(load.mib, "1.3.6.1.4.1.1.0");
    QVERIFY(entry);
    QCOMPARE(int(entry->value.tag), tag);
    QCOMPARE(entry->value.content, content);
    // None of the rows carries a qualifier, and without "/rw" an entry must stay read-only.
    QVERIFY(!entry->writable);
}

void TestMibFile::stringKeepsTheRestOfTheLine() {
    // One blank separates TYPE from VALUE; everything after it is the string, blanks and quotes kept.
    const MibLoad load = parseMib("1.3.6.1.2.1.1.1.0 STRING  two  \"words\" \r\n"
                                  "1.3.6.1.2.1.1.5.0 STRING\n",
                                  QStringLiteral("t"));
    QVERIFY2(load.ok(), qPrintable(load.error));
    // Of the two blanks after STRING the first is the separator and the second belongs to the
    // value. The blank before the line end stays too, while the carriage return goes with the line
    // end.
    QCOMPARE(at(load.mib, "1.3.6.1.2.1.1.1.0")->value.content, QByteArray(" two  \"words\" "));
    // With neither a blank nor a value after the type, the entry exists and holds an empty string.
    QCOMPARE(at(load.mib, "1.3.6.1.2.1.1.5.0")->value.content, QByteArray());
}

// Qualifiers follow the type after slashes and can be combined: "/rw" makes the entry writable,
// "/0..255" sets the range of its values.
void TestMibFile::qualifiers() {
    const MibLoad load = parseMib("# a comment\n\n1.3.6.1.4.1.171.11.30.6.1.1.3.1 INTEGER/rw/0..255 8\n"
                                  "1.3.6.1.2.1.1.4.0 STRING/rw x\n",
                                  QStringLiteral("t"));
    QVERIFY2(load.ok(), qPrintable(load.error));
    const auto *vpi = at(load.mib, "1.3.6.1.4.1.171.11.30.6.1.1.3.1");
    QVERIFY(vpi->writable);
    // The template arguments are spelled out because the bare literals would give a pair of int,
    // which is another type than the 64-bit pair expected here.
    QCOMPARE(vpi->range, std::make_optional(std::make_pair<std::int64_t, std::int64_t>(0, 255)));
    QVERIFY(at(load.mib, "1.3.6.1.2.1.1.4.0")->writable);
    QVERIFY(!at(load.mib, "1.3.6.1.2.1.1.4.0")->range);
    // The comment line and the blank line leave no entries behind.
    QCOMPARE(load.mib.size(), std::size_t(2));
}

// The reasons are fragments of the message, so the wording around them may change without breaking
// a row.
void TestMibFile::badLinesNameTheirLine_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason");

    QTest::newRow("leading dot") << QByteArray(".1.3.6.1 INTEGER 1")
                                 << QStringLiteral("not an object identifier");
    QTest::newRow("no type") << QByteArray("1.3.6.1") << QStringLiteral("a TYPE must follow");
    QTest::newRow("unknown type") << QByteArray("1.3.6.1 FLOAT 1.5")
                                  << QStringLiteral("unknown type \"FLOAT\"");
    // One more than the largest signed 32-bit value, which values() expects to be accepted.
    QTest::newRow("integer too big") << QByteArray("1.3.6.1 INTEGER 2147483648")
                                     << QStringLiteral("INTEGER value");
    QTest::newRow("integer text") << QByteArray("1.3.6.1 INTEGER eight") << QStringLiteral("INTEGER value");
    QTest::newRow("negative counter") << QByteArray("1.3.6.1 COUNTER -1") << QStringLiteral("COUNTER value");
    QTest::newRow("not hex") << QByteArray("1.3.6.1 HEX 12:zz") << QStringLiteral("HEX value");
    QTest::newRow("short address") << QByteArray("1.3.6.1 IPADDRESS 10.1.2")
                                   << QStringLiteral("IPADDRESS value");
    QTest::newRow("address part too big")
        << QByteArray("1.3.6.1 IPADDRESS 10.1.2.256") << QStringLiteral("IPADDRESS");
    QTest::newRow("bad qualifier") << QByteArray("1.3.6.1 INTEGER/wr 1")
                                   << QStringLiteral("neither \"rw\" nor a range");
    QTest::newRow("reversed range") << QByteArray("1.3.6.1 INTEGER/9..1 1")
                                    << QStringLiteral("a range MIN..MAX");
    // Repeats the identifier that badLinesNameTheirLine() puts on its first line. The row only
    // works as long as the two stay the same.
    QTest::newRow("twice") << QByteArray("1.3.6.1.2.1.1.1.0 STRING again") << QStringLiteral("listed twice");
}

void TestMibFile::badLinesNameTheirLine() {
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    // The line under test sits between two good ones, so the expected number is 2: counting from
    // zero or reporting the last line read would show up.
    const MibLoad load = parseMib("1.3.6.1.2.1.1.1.0 STRING first\n" + line + "\n1.3.6.1.2 INTEGER 3\n",
                                  QStringLiteral("router.txt"));
    QVERIFY(!load.ok());
    QVERIFY2(load.error.startsWith(QLatin1String("router.txt:2: ")), qPrintable(load.error));
    QVERIFY2(load.error.contains(reason), qPrintable(load.error));
    // One bad line voids the whole load: even the good first line must not leave an entry.
    QCOMPARE(load.mib.size(), std::size_t(0));
}

void TestMibFile::defaultDataLooksLikeTheRouter() {
    const MibLoad load = parseMib(defaultMibData(), QStringLiteral("default"));
    QVERIFY2(load.ok(), qPrintable(load.error));
    const Mib &mib = load.mib;

    QCOMPARE(textAt(mib, "1.3.6.1.2.1.2.1.0"), QByteArray("6"));
    // The three interfaces the program looks for, none of them in the first three rows.
    QCOMPARE(textAt(mib, "1.3.6.1.2.1.2.2.1.2.4"), QByteArray("ethernet"));
    QCOMPARE(textAt(mib, "1.3.6.1.2.1.2.2.1.2.5"), QByteArray("ppp1"));
    QCOMPARE(textAt(mib, "1.3.6.1.2.1.2.2.1.2.6"), QByteArray("ppp channel 1"));
    Router router(load.mib, [] { return qint64(0); });
    // The row numbers are the last part of the three identifiers checked above: ...2.2.1.2.4
    // describes row 4.
    QCOMPARE(router.row(Iface::Lan), 4);
    QCOMPARE(router.row(Iface::Wan), 5);
    QCOMPARE(router.row(Iface::Ppp), 6);

    for (const char *oid : {"1.3.6.1.2.1.1.4.0", "1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.6.0"}) {
        // The look-up comes first in the condition, so a missing instance fails with its
        // identifier as the message before anything is dereferenced.
        QVERIFY2(at(mib, oid) && at(mib, oid)->writable && at(mib, oid)->value.tag == Ber::OctetString, oid);
    }
    for (const char *oid : {"1.3.6.1.4.1.171.11.30.6.1.1.3.1", "1.3.6.1.4.1.171.11.30.6.1.1.4.1"}) {
        QVERIFY2(at(mib, oid) && at(mib, oid)->writable && at(mib, oid)->value.tag == Ber::Integer, oid);
    }
    const auto *lan = at(mib, Oids::LanAddress);
    QVERIFY(lan && lan->writable && lan->value.tag == Ber::IpAddress);
    QCOMPARE(at(mib, Oids::WanAddress)->value.tag, std::uint8_t(Ber::IpAddress));
    QVERIFY(!textAt(mib, "1.3.6.1.4.1.171.11.1.1.1.0").isEmpty());
    QCOMPARE(textAt(mib, "1.3.6.1.4.1.171.11.30.2.1.0"), QByteArray("3"));
    QCOMPARE(textAt(mib, "1.3.6.1.4.1.171.11.30.2.5.0"), QByteArray("2"));
    for (const char *oid :
         {"1.3.6.1.4.1.171.11.30.2.2.0", "1.3.6.1.4.1.171.11.30.2.3.0", "1.3.6.1.4.1.171.11.30.2.25.0",
          "1.3.6.1.4.1.171.11.30.2.26.0", "1.3.6.1.4.1.171.11.30.2.27.0", "1.3.6.1.4.1.171.11.30.2.28.0",
          "1.3.6.1.4.1.171.11.30.2.29.0", "1.3.6.1.4.1.171.11.30.2.30.0", "1.3.6.1.4.1.171.11.30.6.1.1.7.1",
          "1.3.6.1.4.1.171.11.30.6.1.1.8.1", "1.3.6.1.2.1.4.1.0", "1.3.6.1.2.1.4.23.0", "1.3.6.1.2.1.5.26.0",
          "1.3.6.1.2.1.6.15.0", "1.3.6.1.2.1.7.4.0", "1.3.6.1.2.1.11.30.0"}) {
        // Presence is enough here; the values of these instances are not compared.
        QVERIFY2(at(mib, oid), oid);
    }
    // MIB-II gives the snmp group no objects 7 and 23.
    QVERIFY(!at(mib, "1.3.6.1.2.1.11.7.0"));
    QVERIFY(!at(mib, "1.3.6.1.2.1.11.23.0"));
    // The udpTable index is the local address followed by the port, so the value of the port
    // column has to repeat the last number of its identifier.
    QCOMPARE(textAt(mib, "1.3.6.1.2.1.7.5.1.2.0.0.0.0.67"), QByteArray("67"));
    QCOMPARE(textAt(mib, "1.3.6.1.2.1.7.5.1.2.0.0.0.0.161"), QByteArray("161"));
    // The index is interface 4 followed by the address 192.168.0.100. The text of the value is its
    // six raw octets, not hex digits.
    QCOMPARE(textAt(mib, "1.3.6.1.2.1.4.22.1.2.4.192.168.0.100"), QByteArray("\x00\x50\xba\x1c\x2d\x3e", 6));
    // A set, so several connections in the same state count once.
    QSet<QByteArray> states;
    for (const auto &[oid, entry] : mib.entries()) {
        if (oidToText(oid).startsWith("1.3.6.1.2.1.6.13.1.1."))
            states.insert(Snmp::SnmpValueText(entry.value.tag, entry.value.content));
    }
    QVERIFY2(states.size() >= 3, "connections in at least three states");
}

void TestMibFile::defaultTablesAreComplete_data() {
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // The prefixes end in a dot so that column 1 of the table matches, but not an identifier that
    // merely continues the last number, such as ...2.2.10.
    QTest::newRow("ifTable") << QByteArray("1.3.6.1.2.1.2.2.1.") << 22 << 6;
    QTest::newRow("ipAddrTable") << QByteArray("1.3.6.1.2.1.4.20.1.") << 5 << 3;
    QTest::newRow("ipRouteTable") << QByteArray("1.3.6.1.2.1.4.21.1.") << 13 << 4;
    QTest::newRow("ipNetToMediaTable") << QByteArray("1.3.6.1.2.1.4.22.1.") << 4 << 2;
    QTest::newRow("tcpConnTable") << QByteArray("1.3.6.1.2.1.6.13.1.") << 5 << 6;
    QTest::newRow("udpTable") << QByteArray("1.3.6.1.2.1.7.5.1.") << 2 << 2;
}

void TestMibFile::defaultTablesAreComplete() {
    QFETCH(QByteArray, entry);
    QFETCH(int, columns);
    QFETCH(int, rows);
    const MibLoad load = parseMib(defaultMibData(), QStringLiteral("default"));
    QVERIFY2(load.ok(), qPrintable(load.error));
    // Every column holds the same row indexes, so a walk of the table gives columns x rows cells.
    QMap<int, QList<QByteArray>> indexes;
    for (const auto &[oid, e] : load.mib.entries()) {
        const QByteArray text = oidToText(oid);
        if (!text.startsWith(entry))
            continue;
        // What follows the prefix is the column, a dot and the row index. In ipNetToMediaTable
        // "2.4.192.168.0.100" splits into column 2 and index "4.192.168.0.100"; only the first dot
        // separates.
        const QByteArray rest = text.mid(entry.size());
        const auto dot = rest.indexOf('.');
        indexes[rest.left(dot).toInt()].append(rest.mid(dot + 1));
    }
    // The keys are distinct whole numbers, so the right count with 1 as the lowest and the count
    // itself as the highest proves that no column is missing in between.
    QCOMPARE(indexes.size(), columns);
    QCOMPARE(indexes.firstKey(), 1);
    QCOMPARE(indexes.lastKey(), columns);
    for (auto it = indexes.begin(); it != indexes.end(); ++it) {
        QCOMPARE(it.value().size(), rows);
        // Lists compare in order as well as content, so the rows must come in the same order in
        // each column.
        QCOMPARE(it.value(), indexes.first());
    }
}

// The successor of the last instance given is taken without a search; whatever came between (an
// insert before it or after it, a jump elsewhere, a copy of the whole) the answers stay those of an
// ordered search.
void TestMibFile::successorsAndLookUpsSurviveChanges() {
    const auto o = [](const char *text) { return *oidFromText(text); };
    // The value is only a mark that tells entries apart; the entry is otherwise left as
    // constructed.
    const auto entry = [](int value) {
        Entry made;
        made.value = Value{Ber::Integer, Ber::integerContent(value)};
        return made;
    };
    // Gives the successor's identifier as text, or "<end>" when nothing follows.
    const auto nextOf = [&o](const Mib &mib, const char *text) {
        const auto found = mib.next(o(text));
        return found ? oidToText(found->first) : QByteArray("<end>");
    };
    Mib mib;
    // The gaps at 2 and 4 are left on purpose for the insert and the look-ups below.
    for (const char *text : {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.5.0"})
        mib.insert(o(text), entry(1));
    QCOMPARE(nextOf(mib, "1.3.6.1.2.1.1.1.0"), QByteArray("1.3.6.1.2.1.1.3.0"));
    // Inserted right after the instance last given: the walk's next step sees it.
    mib.insert(o("1.3.6.1.2.1.1.4.0"), entry(4));
    // 1.3.0 was the last answer, so this step is the one that may skip the search. A stale
    // position would give 1.5.0.
    QCOMPARE(nextOf(mib, "1.3.6.1.2.1.1.3.0"), QByteArray("1.3.6.1.2.1.1.4.0"));
    QCOMPARE(nextOf(mib, "1.3.6.1.2.1.1.4.0"), QByteArray("1.3.6.1.2.1.1.5.0"));
    QCOMPARE(nextOf(mib, "1.3.6.1.2.1.1.5.0"), QByteArray("<end>"));
    // Asked again, because reaching the end must not upset the next question.
    QCOMPARE(nextOf(mib, "1.3.6.1.2.1.1.5.0"), QByteArray("<end>"));
    // A jump back, and an identifier that is not an instance.
    QCOMPARE(nextOf(mib, "1.3.6.1.2.1.1.2"), QByteArray("1.3.6.1.2.1.1.3.0"));
    QCOMPARE(nextOf(mib, "1.3"), QByteArray("1.3.6.1.2.1.1.1.0"));
    // Replacing keeps one entry; a copy looks up its own entries, not the original's.
    mib.insert(o("1.3.6.1.2.1.1.4.0"), entry(5));
    Mib copy = mib;
    QVERIFY(copy.setValue(o("1.3.6.1.2.1.1.4.0"), Value{Ber::Integer, Ber::integerContent(6)}));
    QCOMPARE(textAt(mib, "1.3.6.1.2.1.1.4.0"), QByteArray("5"));
    // Reading both sides shows the entries are separate: the change to 6 must not reach the
    // original, which keeps 5.
    QCOMPARE(textAt(copy, "1.3.6.1.2.1.1.4.0"), QByteArray("6"));
    // The identifiers end in 1.0, 3.0, 4.0 and 5.0; replacing 4.0 added nothing.
    QCOMPARE(copy.size(), std::size_t(4));
    QCOMPARE(nextOf(copy, "1.3.6.1.2.1.1.3.0"), QByteArray("1.3.6.1.2.1.1.4.0"));
    // Look-up is exact: an identifier between two entries finds nothing, although next() would
    // give a successor for it.
    QCOMPARE(at(copy, "1.3.6.1.2.1.1.2.0"), nullptr);
}

QTEST_GUILESS_MAIN(TestMibFile)
#include "tst_mibfile.moc"
