/*
 * Runs the UDP client against a real snmpd and takes net-snmp's own command line tools as the
 * reference for walks. initTestCase starts one agent with fixed objects and a client at the
 * default version; the slots after it share the agent, and some make a client of their own for
 * another version, timeout or repetition count. For a walk, the tool runs first, parseSnmpwalk
 * turns its output into cells, and these are compared by position with our rows after unquote has
 * stripped the table quoting. The sets change the shared agent, on objects that the other tests
 * don't read.
 */
#include <QProcess>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "snmp/codec/tablerows.h"
#include "snmp/codec/valuetext.h"
#include "snmp/udpclient.h"
#include "support/snmpdpeer.h"

using namespace Snmp;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

/// One cell as net-snmp's snmpwalk prints it, turned into our value text.
struct WalkCell {
    QByteArray oid;
    // The label before the colon, or one filled in for the two forms printed without a label:
    // STRING for an empty string, Timeticks for raw ticks.
    QByteArray type;
    // Raw octets for the two string labels, otherwise the printed text, with an OID's leading dot
    // removed.
    QByteArray value;
};

// Parses `snmpwalk -On -Oe -Ot -Ox` output: numeric names, numeric enums, raw ticks, strings in hex.
QList<WalkCell> parseSnmpwalk(const QByteArray &output) {
    QList<WalkCell> cells;
    for (const QByteArray &line : output.split('\n')) {
        // A leading dot marks the start of a cell, because -On prints each name from the root;
        // other lines are used only to continue a hex string.
        if (line.startsWith('.')) {
            const auto eq = line.indexOf(" = ");
            WalkCell cell;
            // Cuts out the name without its leading dot, as our client writes it: in ".1.3.6 =
            // INTEGER: 5" the separator is at 6, so five characters from index 1 give "1.3.6".
            cell.oid = line.mid(1, eq - 1);
            QByteArray rest = line.mid(eq + 3);
            const auto colon = rest.indexOf(": ");
            // This test has to come before the colon test: an empty string is printed as a bare
            // pair of quotes, and without a colon it would pass for ticks.
            if (rest == "\"\"") {
                cell.type = "STRING";
            } else if (colon < 0) {
                cell.type = "Timeticks";
                cell.value = rest.trimmed();
            } else {
                cell.type = rest.left(colon);
                rest = rest.mid(colon + 2).trimmed();
                if (cell.type == "Hex-STRING" || cell.type == "STRING")
                    cell.value = QByteArray::fromHex(rest.replace(' ', ""));
                else if (cell.type == "OID")
                    cell.value = rest.startsWith('.') ? rest.mid(1) : rest;
                else
                    cell.value = rest;
            }
            cells.append(cell);
        } else if (!cells.isEmpty() && !line.trimmed().isEmpty() && cells.last().type == "Hex-STRING") {
            // Long hex strings run over several lines, so the octets are added to the last cell.
            // The copy is needed because replace changes its object and line is const.
            cells.last().value += QByteArray::fromHex(QByteArray(line).replace(' ', ""));
        }
    }
    return cells;
}

// Undoes the quoting of a one-cell table row: the outer quotes go and each doubled quote becomes
// one, so "a""b" gives a"b. A row without outer quotes, or shorter than two characters, comes back
// inside a marker text that shows it instead of losing its ends.
QByteArray unquote(const QByteArray &row) {
    if (row.size() < 2 || !row.startsWith('"') || !row.endsWith('"'))
        return "<not one quoted value: " + row + ">";
    return row.mid(1, row.size() - 2).replace("\"\"", "\"");
}

} // namespace

class TestSnmpd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void gets();
    void setIsReadBack();
    void wrongCommunityGetsNoAnswer();
    void walksMatchSnmpwalk_data();
    void walksMatchSnmpwalk();
    void v2cGets_data();
    void v2cGets();
    void v2cGetNextAtTheEnd();
    void bulkWalksMatchSnmpbulkwalk_data();
    void bulkWalksMatchSnmpbulkwalk();

private:
    // Declared before the client so that it is destroyed after it, since members go in reverse
    // order.
    std::unique_ptr<TestSupport::SnmpdPeer> m_peer;
    std::unique_ptr<UdpClient> m_client;
};

// Qt Test calls this before the other slots. A skip or a failure here keeps them from running, so
// they can use m_peer and m_client without a null check.
void TestSnmpd::initTestCase() {
    if (!TestSupport::SnmpdPeer::available())
        QSKIP("snmpd is not installed (scripts/install-deps.sh installs it)");
    m_peer = std::make_unique<TestSupport::SnmpdPeer>(QStringList{
        QStringLiteral("override .1.3.6.1.4.1.171.11.1.1.1.0 octet_str \"V1.00B01T01.EU.20030701\""),
        QStringLiteral("override .1.3.6.1.4.1.171.11.30.2.1.0 integer 8000"),
        QStringLiteral("override -rw .1.3.6.1.4.1.171.11.30.3.1.0 integer 8"),
        QStringLiteral("override -rw .1.3.6.1.4.1.171.11.30.3.2.0 octet_str \"isp-account\""),
        // Two rows of the ADSL line MIB's ATU-R physical table (RFC 2662), two columns each.
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.3.1.4.7 integer 115"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.3.1.4.9 integer 60"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.3.1.5.7 unsigned 325"),
        QStringLiteral("override .1.3.6.1.2.1.10.94.1.1.3.1.5.9 unsigned 410"),
    });
    QVERIFY2(m_peer->start(), qPrintable(m_peer->error()));
    m_client = std::make_unique<UdpClient>(UdpClientOptions{m_peer->port(), std::chrono::milliseconds(3000)});
}

void TestSnmpd::gets() {
    auto result = QCoro::waitFor(m_client->SnmpGet("1.3.6.1.4.1.171.11.1.1.1.0", "public", Loopback));
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.value, QByteArray("V1.00B01T01.EU.20030701"));

    result = QCoro::waitFor(m_client->SnmpGet("1.3.6.1.4.1.171.11.30.2.1.0", "public", Loopback));
    QCOMPARE(result.value, QByteArray("8000"));

    // sysObjectID comes back as dotted text without a leading dot.
    result = QCoro::waitFor(m_client->SnmpGet("1.3.6.1.2.1.1.2.0", "public", Loopback));
    // The rest of the value depends on the system snmpd runs on, so only the prefix is compared.
    QVERIFY(result.value.startsWith("1.3.6.1.4.1."));

    // An object the agent does not have: an answer all the same, with an empty value.
    result = QCoro::waitFor(m_client->SnmpGet("1.3.6.1.4.1.171.11.99.0", "public", Loopback));
    QVERIFY(result.ok);
    QCOMPARE(result.value, QByteArray());
}

void TestSnmpd::setIsReadBack() {
    auto set = QCoro::waitFor(m_client->SnmpSet("1.3.6.1.4.1.171.11.30.3.1.0", "private", Loopback, "35",
                                                Snmp::ValueType::Integer));
    QVERIFY2(set.ok, qPrintable(set.error));
    // The set's own result is not enough proof, as the last case shows, so each value is read back
    // through a separate get. The order counts too: the refused 99 must leave the 35 written here.
    QCOMPARE(QCoro::waitFor(m_client->SnmpGet("1.3.6.1.4.1.171.11.30.3.1.0", "public", Loopback)).value,
             QByteArray("35"));

    set = QCoro::waitFor(m_client->SnmpSet("1.3.6.1.4.1.171.11.30.3.2.0", "private", Loopback, "new \"acc\"",
                                           Snmp::ValueType::OctetString));
    QVERIFY(set.ok);
    QCOMPARE(QCoro::waitFor(m_client->SnmpGet("1.3.6.1.4.1.171.11.30.3.2.0", "public", Loopback)).value,
             QByteArray("new \"acc\""));

    // The read-only community cannot set; the set still reports an answer, and the read-back shows
    // the old value.
    set = QCoro::waitFor(
        m_client->SnmpSet("1.3.6.1.4.1.171.11.30.3.1.0", "public", Loopback, "99", Snmp::ValueType::Integer));
    QVERIFY(set.ok);
    QCOMPARE(QCoro::waitFor(m_client->SnmpGet("1.3.6.1.4.1.171.11.30.3.1.0", "public", Loopback)).value,
             QByteArray("35"));
}

void TestSnmpd::wrongCommunityGetsNoAnswer() {
    // The agent drops a request with an unknown community silently, so each call has to wait out
    // its timeout; 300 ms keep the test short.
    UdpClient impatient({m_peer->port(), std::chrono::milliseconds(300)});
    const auto result = QCoro::waitFor(impatient.SnmpGet("1.3.6.1.2.1.1.1.0", "wrong", Loopback));
    QVERIFY(!result.ok);
    const auto table = QCoro::waitFor(impatient.SnmpGetTable("1.3.6.1.2.1.2", "wrong", Loopback));
    QVERIFY(!table.ok);
    // A failed walk still holds one row with an empty quoted cell, so the caller has to look at
    // ok, not at the row count. A completed walk without cells has no rows, as v2cGetNextAtTheEnd
    // checks.
    QCOMPARE(table.rows, SnmpTableRows{"\"\""});
}

void TestSnmpd::walksMatchSnmpwalk_data() {
    QTest::addColumn<QByteArray>("base");
    QTest::newRow("interfaces group") << QByteArray("1.3.6.1.2.1.2");
    QTest::newRow("ip route table") << QByteArray("1.3.6.1.2.1.4.21");
    QTest::newRow("tcp connection table") << QByteArray("1.3.6.1.2.1.6.13");
}

void TestSnmpd::walksMatchSnmpwalk() {
    QFETCH(QByteArray, base);
    QProcess snmpwalk;
    snmpwalk.start(QStringLiteral("snmpwalk"),
                   {QStringLiteral("-v1"), QStringLiteral("-c"), QStringLiteral("public"),
                    QStringLiteral("-On"), QStringLiteral("-Oe"), QStringLiteral("-Ot"),
                    QStringLiteral("-Ox"), QStringLiteral("127.0.0.1:%1").arg(m_peer->port()),
                    QString::fromLatin1(base)});
    // The tool must finish before our walk begins: the counter check below expects our later
    // readings to be equal or higher.
    QVERIFY(snmpwalk.waitForFinished(30000));
    QCOMPARE(snmpwalk.exitCode(), 0);
    const auto theirs = parseSnmpwalk(snmpwalk.readAllStandardOutput());

    // Each of these bases gives one row per cell, in walk order (the interfaces group has one
    // scalar, ifNumber, and every ifTable cell has its own instance).
    const auto ours = QCoro::waitFor(m_client->SnmpGetTable(base, "public", Loopback));
    QVERIFY2(ours.ok, qPrintable(ours.error));
    // The TCP table may be empty when the machine has no connections; for the other bases an empty
    // result would let the loop pass without checking a cell.
    QVERIFY(!theirs.isEmpty() || base == "1.3.6.1.2.1.6.13");
    // Rows are matched by index, so the sizes have to agree before the loop; a failed QCOMPARE
    // returns from the slot at once.
    QCOMPARE(ours.rows.size(), theirs.size());
    for (qsizetype i = 0; i < theirs.size(); ++i) {
        const auto &cell = theirs[i];
        const QByteArray value = unquote(ours.rows[i]);
        if (cell.type == "Counter32" || cell.type == "Timeticks") {
            // Our own requests move the loopback counters on between the two walks.
            QVERIFY2(value.toULongLong() >= cell.value.toULongLong(), cell.oid.constData());
        } else {
            // A hardware address shows in hexadecimal whatever its octets; other octets only when
            // they hold a control character.
            const QByteArray shown =
                isHardwareAddress(cell.oid) ? cell.value.toHex() : tableCellText(cell.value);
            QVERIFY2(value == shown, (cell.oid + ": " + value + " vs " + cell.value).constData());
        }
    }
}

void TestSnmpd::v2cGets_data() {
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("oid");
    QTest::addColumn<QByteArray>("value"); // "<number>": any whole number
    const int v1 = int(Version::V1);
    const int v2c = int(Version::V2c);
    QTest::newRow("v2c string") << v2c << QByteArray("1.3.6.1.4.1.171.11.1.1.1.0")
                                << QByteArray("V1.00B01T01.EU.20030701");
    QTest::newRow("v2c noSuchObject is empty")
        << v2c << QByteArray("1.3.6.1.4.1.171.11.99.0") << QByteArray();
    QTest::newRow("v2c noSuchInstance is empty") << v2c << QByteArray("1.3.6.1.2.1.1.1.5") << QByteArray();
    QTest::newRow("v2c Counter64 ifHCInOctets")
        << v2c << QByteArray("1.3.6.1.2.1.31.1.1.1.6.1") << QByteArray("<number>");
    // Version 1 cannot carry a Counter64: the agent answers noSuchName.
    QTest::newRow("v1 Counter64 is empty") << v1 << QByteArray("1.3.6.1.2.1.31.1.1.1.6.1") << QByteArray();
    QTest::newRow("v2c gauge") << v2c << QByteArray("1.3.6.1.2.1.10.94.1.1.3.1.5.9") << QByteArray("410");
}

void TestSnmpd::v2cGets() {
    QFETCH(int, version);
    QFETCH(QByteArray, oid);
    QFETCH(QByteArray, value);
    UdpClient client({m_peer->port(), std::chrono::milliseconds(3000)});
    // This client is the slot's own, so m_client keeps its version for the other tests.
    client.setVersion(Version(version));
    const auto result = QCoro::waitFor(client.SnmpGet(oid, "public", Loopback));
    // Absent objects count as answered too, so ok must hold in every row; only the empty value
    // shows the absence.
    QVERIFY2(result.ok, qPrintable(result.error));
    if (value == "<number>") {
        bool number = false;
        result.value.toULongLong(&number);
        QVERIFY2(number, result.value.constData());
    } else {
        QCOMPARE(result.value, value);
    }
}

void TestSnmpd::v2cGetNextAtTheEnd() {
    UdpClient client({m_peer->port(), std::chrono::milliseconds(3000)});
    client.setVersion(Version::V2c);
    // Starts at the column, not at an instance, so the next object is the column's first row:
    // index 7 with the 115 set up in initTestCase.
    auto next = QCoro::waitFor(client.SnmpGetNext("1.3.6.1.2.1.10.94.1.1.3.1.4", "public", Loopback));
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.oid, QByteArray("1.3.6.1.2.1.10.94.1.1.3.1.4.7"));
    QCOMPARE(next.value, QByteArray("115"));
    // Past the last object of the view: endOfMibView, an answer without a next object.
    next = QCoro::waitFor(client.SnmpGetNext("2.9", "public", Loopback));
    QVERIFY2(next.ok, qPrintable(next.error));
    QCOMPARE(next.oid, QByteArray());
    QCOMPARE(next.value, QByteArray());
    // A walk there is complete at once and empty.
    const auto table = QCoro::waitFor(client.SnmpGetTable("2.9", "public", Loopback));
    QVERIFY2(table.ok, qPrintable(table.error));
    QCOMPARE(table.rows, SnmpTableRows{});
}

void TestSnmpd::bulkWalksMatchSnmpbulkwalk_data() {
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<int>("maxRepetitions");
    QTest::newRow("ADSL ATU-R physical table") << QByteArray("1.3.6.1.2.1.10.94.1.1.3") << 25;
    // The same table with a different number of cells per response: the rows must not depend on
    // where the responses are split.
    QTest::newRow("ADSL table, one cell a request") << QByteArray("1.3.6.1.2.1.10.94.1.1.3") << 1;
    QTest::newRow("ip route table") << QByteArray("1.3.6.1.2.1.4.21") << 25;
    QTest::newRow("ip route table, 3 a request") << QByteArray("1.3.6.1.2.1.4.21") << 3;
    QTest::newRow("ip address table") << QByteArray("1.3.6.1.2.1.4.20") << 25;
}

void TestSnmpd::bulkWalksMatchSnmpbulkwalk() {
    QFETCH(QByteArray, base);
    QFETCH(int, maxRepetitions);
    QProcess snmpbulkwalk;
    snmpbulkwalk.start(QStringLiteral("snmpbulkwalk"),
                       {QStringLiteral("-v2c"), QStringLiteral("-c"), QStringLiteral("public"),
                        QStringLiteral("-Cr%1").arg(maxRepetitions), QStringLiteral("-On"),
                        QStringLiteral("-Oe"), QStringLiteral("-Ot"), QStringLiteral("-Ox"),
                        QStringLiteral("127.0.0.1:%1").arg(m_peer->port()), QString::fromLatin1(base)});
    QVERIFY(snmpbulkwalk.waitForFinished(30000));
    QCOMPARE(snmpbulkwalk.exitCode(), 0);
    const auto theirs = parseSnmpwalk(snmpbulkwalk.readAllStandardOutput());
    QVERIFY(!theirs.isEmpty());

    UdpClientOptions options{m_peer->port(), std::chrono::milliseconds(3000)};
    options.version = Version::V2c;
    options.maxRepetitions = maxRepetitions;
    UdpClient bulk(options);
    const auto ours = QCoro::waitFor(bulk.SnmpGetTable(base, "public", Loopback));
    QVERIFY2(ours.ok, qPrintable(ours.error));
    // The GetNext walk of version 1 gives the very same rows: these tables hold no Counter64.
    const auto v1 = QCoro::waitFor(m_client->SnmpGetTable(base, "public", Loopback));
    QVERIFY2(v1.ok, qPrintable(v1.error));
    QCOMPARE(ours.rows, v1.rows);

    QCOMPARE(ours.rows.size(), theirs.size());
    for (qsizetype i = 0; i < theirs.size(); ++i) {
        const auto &cell = theirs[i];
        const QByteArray value = unquote(ours.rows[i]);
        // Unlike the walk test, this makes no allowance for moving counters, so a base added to
        // the data slot must hold values that stay the same across all three walks.
        QVERIFY2(value == tableCellText(cell.value),
                 (cell.oid + ": " + value + " vs " + cell.value).constData());
    }
}

QTEST_GUILESS_MAIN(TestSnmpd)
#include "tst_snmpd.moc"
