#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "pages/tablelayout.h"
#include "snmp/codec/tablerows.h"
#include "support/routersimpeer.h"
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

#include "snmp/community.h"

class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getPrintsTheValueByteForByte();
    void communityGoesOutAsTheWindowSendsIt_data();
    void communityGoesOutAsTheWindowSendsIt();
    void walkPrintsOneRowPerLine();
    void setSendsTheType();
    void setChecksTheValueBeforeSending_data();
    void setChecksTheValueBeforeSending();
    void setRefusedByTheRouterFails_data();
    void setRefusedByTheRouterFails();
    void setRefusedByRealAgentsFails_data();
    void setRefusedByRealAgentsFails();
    void failureIsOneLineAndNeverShowsTheCommunity();
    void pagePrintsLabelsAndPanes();
    void pageReportsMissingInterfacesAndSilence();
    void dumpPrintsTheRawWalk();
    void pageIpMatchesSnmpwalk();
    void usageErrors_data();
    void usageErrors();
    void help();
};

void TestCli::communityGoesOutAsTheWindowSendsIt_data()
{
    QTest::addColumn<QString>("community");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("ascii") << QStringLiteral("private") << QByteArray("private");
    QTest::newRow("accented") << QStringLiteral("priv\u00e9") << QByteArray("priv\xc3\xa9");
}

void TestCli::communityGoesOutAsTheWindowSendsIt()
{
    QFETCH(QString, community);
    QFETCH(QByteArray, sent);
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, QByteArray("DSL"));
    const auto run = runCli(at(agent, {QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0"),
                                       QStringLiteral("--community"), community}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(agent.requests().first().community, sent);
    QCOMPARE(agent.requests().first().community, Snmp::communityBytes(community));
}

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
    agent.set("1.3.6.1.4.1.171.11.30.4.1.1.2.1", Ber::IpAddress, QByteArray::fromHex("7f000009"));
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

void TestCli::setChecksTheValueBeforeSending_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("sentHex"); // empty: refused before sending
    QTest::newRow("integer") << QStringLiteral("2") << QStringLiteral("-35") << QByteArray("dd");
    QTest::newRow("integer lowest") << QStringLiteral("2") << QStringLiteral("-2147483648") << QByteArray("80000000");
    QTest::newRow("integer highest") << QStringLiteral("2") << QStringLiteral("2147483647") << QByteArray("7fffffff");
    QTest::newRow("integer with letters") << QStringLiteral("2") << QStringLiteral("12abc") << QByteArray();
    QTest::newRow("integer past 32 bits") << QStringLiteral("2") << QStringLiteral("2147483648") << QByteArray();
    QTest::newRow("integer fraction") << QStringLiteral("2") << QStringLiteral("1.5") << QByteArray();
    QTest::newRow("integer empty") << QStringLiteral("2") << QString() << QByteArray();
    QTest::newRow("address") << QStringLiteral("64") << QStringLiteral("255.0.10.1") << QByteArray("ff000a01");
    QTest::newRow("address part past 255") << QStringLiteral("64") << QStringLiteral("300.1.2.3") << QByteArray();
    QTest::newRow("address of five parts") << QStringLiteral("64") << QStringLiteral("300.1.2.3.4") << QByteArray();
    QTest::newRow("address of three parts") << QStringLiteral("64") << QStringLiteral("1.2.3") << QByteArray();
    QTest::newRow("address with an empty part") << QStringLiteral("64") << QStringLiteral("1..2.3") << QByteArray();
    QTest::newRow("address with a sign") << QStringLiteral("64") << QStringLiteral("1.2.3.-4") << QByteArray();
    QTest::newRow("address with letters") << QStringLiteral("64") << QStringLiteral("1.2.3.x") << QByteArray();
    QTest::newRow("string of anything") << QStringLiteral("4") << QStringLiteral("12abc") << QByteArray("3132616263");
}

void TestCli::setChecksTheValueBeforeSending()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QByteArray, sentHex);
    ScriptedAgent agent;
    agent.setHandler([](const Message &request, int) {
        const auto &binding = request.bindings.first();
        return ScriptedAgent::response(request, binding.name, binding.tag, binding.content);
    });
    // "--" ends the options, so that a negative number is taken as the value.
    const auto run = runCli(at(agent, {QStringLiteral("--community"), QStringLiteral("private")})
                            + QStringList{QStringLiteral("--"), QStringLiteral("set"),
                                          QStringLiteral("1.3.6.1.4.1.171.11.30.6.1.1.3.1"), type, value});
    if (sentHex.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("velmora-cli: VALUE \"" + value.toLatin1() + "\" is not"), run.err.constData());
        QVERIFY(agent.requests().isEmpty());
    } else {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(agent.requests().size(), 1);
        QCOMPARE(agent.requests().first().bindings.first().tag, std::uint8_t(type.toInt()));
        QCOMPARE(agent.requests().first().bindings.first().content.toHex(), sentHex);
    }
}

void TestCli::setRefusedByTheRouterFails_data()
{
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("tooBig") << 1 << QByteArray("tooBig (error-status 1, index 1)");
    QTest::newRow("noSuchName") << 2 << QByteArray("noSuchName (error-status 2, index 1)");
    QTest::newRow("badValue") << 3 << QByteArray("badValue (error-status 3, index 1)");
    QTest::newRow("readOnly") << 4 << QByteArray("readOnly (error-status 4, index 1)");
    QTest::newRow("genErr") << 5 << QByteArray("genErr (error-status 5, index 1)");
    QTest::newRow("unknown") << 42 << QByteArray("error-status 42, index 1");
}

void TestCli::setRefusedByTheRouterFails()
{
    QFETCH(int, errorStatus);
    QFETCH(QByteArray, reason);
    ScriptedAgent agent;
    agent.setHandler([errorStatus](const Message &request, int) {
        const auto &binding = request.bindings.first();
        return ScriptedAgent::response(request, binding.name, binding.tag, binding.content, errorStatus);
    });
    const auto run = runCli(at(agent, {QStringLiteral("set"), QStringLiteral("1.3.6.1.2.1.1.5.0"), QStringLiteral("4"),
                                       QStringLiteral("gateway")}));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, "velmora-cli: the router refused the set: " + reason + "\n");
    QCOMPARE(agent.requests().size(), 1);
}

void TestCli::setRefusedByRealAgentsFails_data()
{
    QTest::addColumn<bool>("simulator"); // else net-snmp's snmpd
    QTest::addColumn<QString>("community");
    QTest::addColumn<QString>("oid");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("simulator, read-only community")
        << true << QStringLiteral("public") << QStringLiteral("1.3.6.1.2.1.1.4.0") << QStringLiteral("4")
        << QStringLiteral("Sam") << QByteArray("readOnly (error-status 4, index 1)");
    QTest::newRow("simulator, object not settable")
        << true << QStringLiteral("qorvent") << QStringLiteral("1.3.6.1.2.1.1.1.0") << QStringLiteral("4")
        << QStringLiteral("x") << QByteArray("noSuchName (error-status 2, index 1)");
    QTest::newRow("simulator, value out of range")
        << true << QStringLiteral("qorvent") << QStringLiteral("1.3.6.1.4.1.171.11.30.6.1.1.3.1")
        << QStringLiteral("2") << QStringLiteral("300") << QByteArray("badValue (error-status 3, index 1)");
    QTest::newRow("snmpd, read-only community")
        << false << QStringLiteral("public") << QStringLiteral("1.3.6.1.2.1.1.6.0") << QStringLiteral("4")
        << QStringLiteral("Attic") << QByteArray("noSuchName (error-status 2, index 1)");
    QTest::newRow("snmpd, object not settable")
        << false << QStringLiteral("private") << QStringLiteral("1.3.6.1.2.1.1.1.0") << QStringLiteral("4")
        << QStringLiteral("x") << QByteArray("noSuchName (error-status 2, index 1)");
}

void TestCli::setRefusedByRealAgentsFails()
{
    QFETCH(bool, simulator);
    QFETCH(QString, community);
    QFETCH(QString, oid);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QByteArray, reason);
    std::unique_ptr<TestSupport::RouterSimPeer> sim;
    std::unique_ptr<TestSupport::SnmpdPeer> snmpd;
    quint16 port = 0;
    if (simulator) {
        sim = std::make_unique<TestSupport::RouterSimPeer>();
        QVERIFY2(sim->start(), qPrintable(sim->error()));
        port = sim->snmpPort();
    } else {
        if (!TestSupport::SnmpdPeer::available())
            QSKIP("snmpd is not installed (scripts/install-deps.sh installs it)");
        snmpd = std::make_unique<TestSupport::SnmpdPeer>();
        QVERIFY2(snmpd->start(), qPrintable(snmpd->error()));
        port = snmpd->port();
    }
    const auto run = runCli({QStringLiteral("set"), oid, type, value, QStringLiteral("--community"), community,
                             QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                             QString::number(port)});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, "velmora-cli: the router refused the set: " + reason + "\n");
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
