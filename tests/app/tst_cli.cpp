#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "pages/tablelayout.h"
#include "snmp/codec/tablerows.h"
#include "support/scriptedagent.h"
#include "support/snmpdpeer.h"

using namespace Snmp;
using TestSupport::ScriptedAgent;

namespace {
struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs velmora-cli while this process's event loop keeps the scripted agent answering.
Run runCli(const QStringList &arguments)
{
    QProcess process;
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(VELMORA_CLI_PATH), arguments);
    Run run;
    if (!finished.wait(20000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

QStringList at(const ScriptedAgent &agent, QStringList arguments, const QString &timeout = QStringLiteral("2000"))
{
    arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
              << QString::number(agent.port()) << QStringLiteral("--timeout") << timeout;
    return arguments;
}
} // namespace

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getPrintsTheValueByteForByte();
    void walkPrintsOneRowPerLine();
    void setSendsTheType();
    void failureIsOneLineAndNeverShowsTheCommunity();
    void pagePrintsLabelsAndPanes();
    void pageReportsMissingInterfacesAndSilence();
    void dumpPrintsTheRawWalk();
    void pageIpMatchesSnmpwalk();
    void usageErrors_data();
    void usageErrors();
    void help();
};

void TestCli::getPrintsTheValueByteForByte()
{
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, QByteArray("DSL\0\r\xe9", 6));
    const auto run = runCli(at(agent, {QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("DSL\0\r\xe9\n", 7));
    QCOMPARE(run.err, QByteArray());
    QCOMPARE(agent.requests().first().community, QByteArray("public"));
}

void TestCli::walkPrintsOneRowPerLine()
{
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.4.22.1.2.1.127.0.0.2", Ber::OctetString, QByteArray::fromHex("0050ba1c2d3e"));
    agent.set("1.3.6.1.2.1.4.22.1.3.1.127.0.0.2", Ber::IpAddress, QByteArray::fromHex("7f000002"));
    const auto run = runCli(at(agent, {QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.4.22")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("\"0050ba1c2d3e\"\n\"127.0.0.2\"\n"));
}

void TestCli::setSendsTheType()
{
    ScriptedAgent agent;
    const auto run = runCli(at(agent, {QStringLiteral("set"), QStringLiteral("1.3.6.1.4.1.171.11.30.4.1.1.2.1"),
                                       QStringLiteral("64"), QStringLiteral("127.0.0.9"), QStringLiteral("--community"),
                                       QStringLiteral("rw-secret")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(agent.requests().size(), 1);
    QCOMPARE(agent.requests().first().pduType, Ber::SetRequest);
    QCOMPARE(agent.requests().first().community, QByteArray("rw-secret"));
    QCOMPARE(agent.requests().first().bindings.first().tag, Ber::IpAddress);
    QCOMPARE(agent.requests().first().bindings.first().content, QByteArray::fromHex("7f000009"));
}

void TestCli::failureIsOneLineAndNeverShowsTheCommunity()
{
    ScriptedAgent agent;
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    for (const QString &command : {QStringLiteral("get"), QStringLiteral("walk")}) {
        const auto run = runCli(at(agent, {command, QStringLiteral("1.3.6.1.2.1.1.1.0"), QStringLiteral("--community"),
                                           QStringLiteral("TopSecret42")},
                                   QStringLiteral("200")));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.startsWith("velmora-cli: "));
        QVERIFY(run.err.contains("no answer"));
        QVERIFY(!run.err.contains("TopSecret42"));
        QVERIFY(!run.out.contains("TopSecret42"));
    }
}

namespace {
// A small router: three interface rows found by discovery, and a UDP listener table.
void smallRouter(ScriptedAgent &agent)
{
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, Ber::integerContent(3));
    const char *const descriptions[] = {"ethernet", "ppp channel 1", "ppp1"};
    for (int row = 1; row <= 3; ++row) {
        const QByteArray n = QByteArray::number(row);
        agent.set("1.3.6.1.2.1.2.2.1.1." + n, Ber::Integer, Ber::integerContent(row));
        agent.set("1.3.6.1.2.1.2.2.1.2." + n, Ber::OctetString, descriptions[row - 1]);
    }
    agent.set("1.3.6.1.4.1.171.11.1.1.1.0", Ber::OctetString, "V1.00\xe9");
    agent.set("1.3.6.1.2.1.7.1.0", Ber::Counter, Ber::integerContent(4294967295));
    agent.set("1.3.6.1.2.1.7.5.1.1.0.0.0.0.67", Ber::IpAddress, QByteArray(4, 0));
    agent.set("1.3.6.1.2.1.7.5.1.2.0.0.0.0.67", Ber::Integer, Ber::integerContent(67));
}
} // namespace

void TestCli::pagePrintsLabelsAndPanes()
{
    ScriptedAgent agent;
    smallRouter(agent);
    const auto system = runCli(at(agent, {QStringLiteral("page"), QStringLiteral("system")}));
    QCOMPARE(system.exitCode, 0);
    QCOMPARE(system.err, QByteArray());
    QVERIFY(system.out.startsWith("Firmware: V1.00\xe9\nRouter uptime: \nDescription: \n"));

    const auto udp = runCli(at(agent, {QStringLiteral("page"), QStringLiteral("udp")}));
    QCOMPARE(udp.exitCode, 0);
    QCOMPARE(udp.out, QByteArray("InDatagrams: 4294967295\nOutDatagrams: \nNoPorts: \nInErrors: \n"
                                 "[UDPTable_Memo]\n Address\tPort\n 0.0.0.0\t67\n \n"));
}

void TestCli::pageReportsMissingInterfacesAndSilence()
{
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, Ber::integerContent(0));
    const auto run = runCli(at(agent, {QStringLiteral("page"), QStringLiteral("interfaces")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray("velmora-cli: Error: Unable to find LAN interface\n"
                                 "velmora-cli: Error: Unable to find PPP interface\n"
                                 "velmora-cli: Error: Unable to find WAN interface\n"));
    QVERIFY(run.out.startsWith(" Ethernet LAN interface [] \n PPP channel interface [] \n"));
    QVERIFY(run.out.contains("\nStatus: ----\nLast change: \nMTU size: \nIN: \nOUT: \n"));

    ScriptedAgent silent;
    silent.setHandler([](const Message &, int) { return std::nullopt; });
    const auto failed = runCli(at(silent, {QStringLiteral("page"), QStringLiteral("tcp")}, QStringLiteral("200")));
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(failed.out, QByteArray());
    QCOMPARE(failed.err, QByteArray("velmora-cli: Error: Check IP address and/or SNMP community name\n"));
}

void TestCli::dumpPrintsTheRawWalk()
{
    ScriptedAgent agent;
    smallRouter(agent);
    const auto run = runCli(at(agent, {QStringLiteral("dump"), QStringLiteral("interfaces")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("Dump of raw Interface table\n \n\"3\"\n\"1\"\n\"2\"\n\"3\"\n"
                                 "\"ethernet\"\n\"ppp channel 1\"\n\"ppp1\"\n"));
    const auto empty = runCli(at(agent, {QStringLiteral("dump"), QStringLiteral("ip")}));
    QCOMPARE(empty.out, QByteArray("Dump of raw IP address table\n \n"));
}

namespace {
// Values of a walk as `snmpwalk -v1 -Oqv` prints them, turned into our quoted cell texts.
Snmp::SnmpTableRows snmpwalkCells(quint16 port, const QString &base)
{
    QProcess snmpwalk;
    snmpwalk.start(QStringLiteral("snmpwalk"),
                   {QStringLiteral("-v1"), QStringLiteral("-c"), QStringLiteral("public"), QStringLiteral("-On"),
                    QStringLiteral("-Oe"), QStringLiteral("-Ot"), QStringLiteral("-Ox"), QStringLiteral("-Oqv"),
                    QStringLiteral("127.0.0.1:%1").arg(port), base});
    snmpwalk.waitForFinished(30000);
    Snmp::SnmpTableRows cells;
    for (QByteArray line : snmpwalk.readAllStandardOutput().split('\n')) {
        if (line.isEmpty())
            continue;
        if (line.startsWith('"')) // a hex string: "02 FC 00 ... "
            line = Snmp::tableCellText(QByteArray::fromHex(line.mid(1, line.size() - 2).replace(' ', "")));
        else if (line.startsWith('.'))
            line = line.mid(1);
        cells.append('"' + line + '"');
    }
    return cells;
}

QStringList paneLines(const QByteArray &out, const char *pane)
{
    const QStringList lines = QString::fromLatin1(out).split(QLatin1Char('\n'));
    qsizetype i = lines.indexOf(QStringLiteral("[%1]").arg(QLatin1String(pane)));
    QStringList section;
    // Up to the next pane's heading; the output's last line end leaves one empty text behind.
    while (++i < lines.size() && !lines.at(i).startsWith(QLatin1Char('['))) {
        if (i < lines.size() - 1 || !lines.at(i).isEmpty())
            section.append(lines.at(i));
    }
    return section;
}
} // namespace

void TestCli::pageIpMatchesSnmpwalk()
{
    if (!TestSupport::SnmpdPeer::available())
        QSKIP("snmpd is not installed (scripts/install-deps.sh installs it)");
    TestSupport::SnmpdPeer peer;
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    const QStringList where{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                            QString::number(peer.port())};
    const auto scalars = snmpwalkCells(peer.port(), QStringLiteral("1.3.6.1.2.1.4"));
    const auto addresses = snmpwalkCells(peer.port(), QStringLiteral("1.3.6.1.2.1.4.20"));
    const auto routes = snmpwalkCells(peer.port(), QStringLiteral("1.3.6.1.2.1.4.21"));
    const auto media = snmpwalkCells(peer.port(), QStringLiteral("1.3.6.1.2.1.4.22"));
    const auto run = runCli(QStringList{QStringLiteral("page"), QStringLiteral("ip")} + where);
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = QString::fromLatin1(run.out).split(QLatin1Char('\n'));

    // The group walk starts with its scalars: forwarding, default TTL, then the counters 3 to 19,
    // which our own traffic on loopback only moves on.
    QCOMPARE(lines.at(0),
             scalars.at(0) == "\"1\"" ? QStringLiteral("Forwarding: Yes") : QStringLiteral("Forwarding: No"));
    QCOMPARE(lines.at(1), QStringLiteral("DefaultTTL: ") + Pages::TableLayout::unquoted(scalars.at(1)));
    for (int n = 3; n <= 19; ++n) {
        const QString line = lines.at(n - 1);
        const auto value = line.mid(line.indexOf(QLatin1Char(' ')) + 1).toULongLong();
        QVERIFY2(value >= Pages::TableLayout::unquoted(scalars.at(n - 1)).toULongLong(), qPrintable(line));
    }
    QVERIFY(lines.at(19).startsWith(QStringLiteral("RoutingDiscards: ")));
    QVERIFY(!addresses.isEmpty() && !routes.isEmpty());
    QCOMPARE(paneLines(run.out, "AddrTable_Memo"), Pages::TableLayout::addressRecords(addresses));
    QCOMPARE(paneLines(run.out, "RouteTable_Memo"), Pages::TableLayout::routeRecords(routes));
    QCOMPARE(paneLines(run.out, "MediaTable_Memo"), Pages::TableLayout::mediaRecords(media));
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList{} << QByteArray("no command");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("fetch"), QStringLiteral("1.3")}
                                     << QByteArray("unknown command");
    QTest::newRow("no host") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6")}
                             << QByteArray("--host is required");
    QTest::newRow("bad type") << QStringList{QStringLiteral("set"), QStringLiteral("1.3.6"), QStringLiteral("3"),
                                             QStringLiteral("x"), QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                              << QByteArray("TYPE must be 2, 4 or 64");
    QTest::newRow("bad port") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6"), QStringLiteral("--host"),
                                             QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QStringLiteral("0")}
                              << QByteArray("--port");
    QTest::newRow("bad oid") << QStringList{QStringLiteral("get"), QStringLiteral("sysDescr.0"),
                                            QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                             << QByteArray("not an object identifier");
    QTest::newRow("unknown page") << QStringList{QStringLiteral("page"), QStringLiteral("adsl"),
                                                 QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                                  << QByteArray("unknown page \"adsl\"");
    QTest::newRow("unknown dump") << QStringList{QStringLiteral("dump"), QStringLiteral("tcp"),
                                                 QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                                  << QByteArray("dump takes interfaces or ip");
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const auto run = runCli(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
}

void TestCli::help()
{
    const auto run = runCli({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("get OID"));
    QVERIFY(run.out.contains("set OID TYPE VALUE"));
    QVERIFY(run.out.contains("walk OID"));
    QVERIFY(run.out.contains("page NAME"));
    QVERIFY(run.out.contains("dump interfaces|ip"));
    QVERIFY(run.out.contains("--community"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
