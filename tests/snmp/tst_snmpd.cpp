#include <QProcess>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "snmp/codec/tablerows.h"
#include "snmp/udpclient.h"
#include "support/snmpdpeer.h"

using namespace Snmp;

namespace {

const QString Loopback = QStringLiteral("127.0.0.1");

/// One cell as net-snmp's snmpwalk prints it, turned into our value text.
struct WalkCell {
    QByteArray oid;
    QByteArray type;
    QByteArray value;
};

// Parses `snmpwalk -On -Oe -Ot -Ox` output: numeric names, numeric enums, raw ticks, strings in hex.
QList<WalkCell> parseSnmpwalk(const QByteArray &output) {
    QList<WalkCell> cells;
    for (const QByteArray &line : output.split('\n')) {
        if (line.startsWith('.')) {
            const auto eq = line.indexOf(" = ");
            WalkCell cell;
            cell.oid = line.mid(1, eq - 1);
            QByteArray rest = line.mid(eq + 3);
            const auto colon = rest.indexOf(": ");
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
            cells.last().value += QByteArray::fromHex(QByteArray(line).replace(' ', ""));
        }
    }
    return cells;
}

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

private:
    std::unique_ptr<TestSupport::SnmpdPeer> m_peer;
    std::unique_ptr<UdpClient> m_client;
};

void TestSnmpd::initTestCase() {
    if (!TestSupport::SnmpdPeer::available())
        QSKIP("snmpd is not installed (scripts/install-deps.sh installs it)");
    m_peer = std::make_unique<TestSupport::SnmpdPeer>(QStringList{
        QStringLiteral("override .1.3.6.1.4.1.171.11.1.1.1.0 octet_str \"V1.00B01T01.EU.20030701\""),
        QStringLiteral("override .1.3.6.1.4.1.171.11.30.2.1.0 integer 8000"),
        QStringLiteral("override -rw .1.3.6.1.4.1.171.11.30.3.1.0 integer 8"),
        QStringLiteral("override -rw .1.3.6.1.4.1.171.11.30.3.2.0 octet_str \"isp-account\""),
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
    UdpClient impatient({m_peer->port(), std::chrono::milliseconds(300)});
    const auto result = QCoro::waitFor(impatient.SnmpGet("1.3.6.1.2.1.1.1.0", "wrong", Loopback));
    QVERIFY(!result.ok);
    const auto table = QCoro::waitFor(impatient.SnmpGetTable("1.3.6.1.2.1.2", "wrong", Loopback));
    QVERIFY(!table.ok);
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
    QVERIFY(snmpwalk.waitForFinished(30000));
    QCOMPARE(snmpwalk.exitCode(), 0);
    const auto theirs = parseSnmpwalk(snmpwalk.readAllStandardOutput());

    // Each of these bases gives one row per cell, in walk order (the interfaces group has one
    // scalar, ifNumber, and every ifTable cell has its own instance).
    const auto ours = QCoro::waitFor(m_client->SnmpGetTable(base, "public", Loopback));
    QVERIFY2(ours.ok, qPrintable(ours.error));
    QVERIFY(!theirs.isEmpty() || base == "1.3.6.1.2.1.6.13");
    QCOMPARE(ours.rows.size(), theirs.size());
    for (qsizetype i = 0; i < theirs.size(); ++i) {
        const auto &cell = theirs[i];
        const QByteArray value = unquote(ours.rows[i]);
        if (cell.type == "Counter32" || cell.type == "Timeticks") {
            // Our own requests move the loopback counters on between the two walks.
            QVERIFY2(value.toULongLong() >= cell.value.toULongLong(), cell.oid.constData());
        } else {
            QVERIFY2(value == tableCellText(cell.value),
                     (cell.oid + ": " + value + " vs " + cell.value).constData());
        }
    }
}

QTEST_GUILESS_MAIN(TestSnmpd)
#include "tst_snmpd.moc"
