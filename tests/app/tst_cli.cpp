/*
 * Tests velmora-cli from outside: each test runs the built program as a process and judges its
 * exit code, standard output and standard error. Where a peer is needed, it is a scripted agent
 * inside this process that records the requests, a router simulator steered by control lines, or
 * net-snmp's snmpd. `at` and `atSim` add the peer's address options to a command and `runCli` runs
 * it. Tests that change the simulator also read the result back from it, so the program's own
 * report is not the only evidence.
 */
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "support/programrun.h"
#include "support/routersimpeer.h"
#include "support/scriptedagent.h"
#include "support/snmpdpeer.h"

using namespace Snmp;
using TestSupport::ScriptedAgent;

namespace {
using Run = TestSupport::ProgramRun;

// Runs velmora-cli while this process's event loop keeps the scripted agent answering; `input` is
// its standard input and `environment` adds variables.
Run runCli(const QStringList &arguments, const QByteArray &input = {},
           const QList<std::pair<QString, QString>> &environment = {}) {
    // `VELMORA_CLI_PATH` comes from the build and must expand to a string literal, because
    // `QStringLiteral` accepts nothing else.
    return TestSupport::RunProgram(QStringLiteral(VELMORA_CLI_PATH), arguments, input, environment);
}

QStringList at(const ScriptedAgent &agent, QStringList arguments,
               const QString &timeout = QStringLiteral("2000")) {
    // The list is a copy, so the options are added after the command without changing the caller's
    // list. Tests with a silent agent pass a shorter time-out than the default, since they have to
    // wait it out.
    arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
              << QString::number(agent.port()) << QStringLiteral("--timeout") << timeout;
    return arguments;
}
// The simulator, asked to quit when the test is done rather than left to the peer's stop time-out.
class QuittingSim final : public TestSupport::RouterSimPeer {
public:
    // Runs before the base class is destroyed, while the simulator can still be reached through
    // `control`.
    ~QuittingSim() { control("quit"); }
};

// The telnet commands against the simulator, with a short tick (the answers do not depend on it).
QStringList atSim(const TestSupport::RouterSimPeer &sim, QStringList arguments) {
    // The simulator listens on two ports, one for SNMP and one for telnet, and the program is told
    // both. Commands that use only SNMP accept the telnet options as well, so one helper serves
    // both kinds.
    arguments << QStringLiteral("--host") << QStringLiteral("127.0.0.1") << QStringLiteral("--port")
              << QString::number(sim.snmpPort()) << QStringLiteral("--telnet-port")
              << QString::number(sim.telnetPort()) << QStringLiteral("--timeout") << QStringLiteral("2000")
              << QStringLiteral("--tick") << QStringLiteral("100");
    return arguments;
}

QByteArray controlOk(TestSupport::RouterSimPeer &sim, const QByteArray &line) {
    // The answer is returned whether or not it starts with "ok", so the caller still has to check
    // it. A refusal is logged here with the line that caused it, which a bare QVERIFY would not
    // show.
    const QByteArray answer = sim.control(line);
    if (!answer.startsWith("ok"))
        qWarning("%s: %s", line.constData(), answer.constData());
    return answer;
}
} // namespace

#include "snmp/community.h"

// Rows that need a peer start their own, so a mode, password or address changed by one row cannot
// reach the next.
class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void getPrintsTheValueByteForByte();
    void communityGoesOutAsTheWindowSendsIt_data();
    void communityGoesOutAsTheWindowSendsIt();
    void walkPrintsOneRowPerLine();
    void bulkWalkMatchesSnmpbulkwalkAndTheV1Walk_data();
    void bulkWalkMatchesSnmpbulkwalkAndTheV1Walk();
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
    void usageErrors_data();
    void usageErrors();
    void modeReadsTheDefaultMode_data();
    void modeReadsTheDefaultMode();
    void modeSetIsSaved_data();
    void modeSetIsSaved();
    void modeFailures_data();
    void modeFailures();
    void communitySources_data();
    void communitySources();
    void passwordFromStandardInput();
    void passwordNotConfirmed_data();
    void passwordNotConfirmed();
    void lanipMovesTheRouter();
    void lanipRefusesAnAddressThatIsNotDotted();
    void help();
};

void TestCli::communityGoesOutAsTheWindowSendsIt_data() {
    QTest::addColumn<QString>("community");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("ascii") << QStringLiteral("private") << QByteArray("private");
    // The last letter takes two bytes in UTF-8, c3 a9, so five characters go out as six bytes.
    QTest::newRow("accented") << QStringLiteral("priv\u00e9") << QByteArray("priv\xc3\xa9");
}

void TestCli::communityGoesOutAsTheWindowSendsIt() {
    QFETCH(QString, community);
    QFETCH(QByteArray, sent);
    ScriptedAgent agent;
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, QByteArray("DSL"));
    const auto run = runCli(at(agent, {QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0"),
                                       QStringLiteral("--community"), community}));
    QCOMPARE(run.exitCode, 0);
    // Compared with fixed bytes first and with `communityBytes` second. The second check alone
    // would still pass if that function and the program changed together.
    QCOMPARE(agent.requests().first().community, sent);
    QCOMPARE(agent.requests().first().community, Snmp::communityBytes(community));
}

void TestCli::getPrintsTheValueByteForByte() {
    ScriptedAgent agent;
    // The length is given because the value holds a zero byte: D, S, L, 0, CR and e9 make six.
    // Without it the array would end after "DSL".
    agent.set("1.3.6.1.2.1.1.1.0", Ber::OctetString, QByteArray("DSL\0\r\xe9", 6));
    const auto run = runCli(at(agent, {QStringLiteral("get"), QStringLiteral("1.3.6.1.2.1.1.1.0")}));
    QCOMPARE(run.exitCode, 0);
    // The same six bytes and one line break, seven in all. `get` adds no quotes and does not turn
    // control characters or bytes beyond ASCII into hex, so its output can be piped on unchanged.
    QCOMPARE(run.out, QByteArray("DSL\0\r\xe9\n", 7));
    QCOMPARE(run.err, QByteArray());
    // No community was given on the command line, so the default went out.
    QCOMPARE(agent.requests().first().community, QByteArray("public"));
}

void TestCli::walkPrintsOneRowPerLine() {
    ScriptedAgent agent;
    // These six octets include control characters, so the walk prints them as hex digits. The
    // address in the next row, 7f 00 00 02, comes out dotted as 127.0.0.2. Both rows are in
    // quotes, which `get` does not add.
    agent.set("1.3.6.1.2.1.4.22.1.2.1.127.0.0.2", Ber::OctetString, QByteArray::fromHex("0050ba1c2d3e"));
    agent.set("1.3.6.1.2.1.4.22.1.3.1.127.0.0.2", Ber::IpAddress, QByteArray::fromHex("7f000002"));
    const auto run = runCli(at(agent, {QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.4.22")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QByteArray("\"0050ba1c2d3e\"\n\"127.0.0.2\"\n"));
}

// Each row is walked three times: by the program with SNMP v2c, by the program with v1, and by
// net-snmp's own tool as the outside reference.
void TestCli::bulkWalkMatchesSnmpbulkwalkAndTheV1Walk_data() {
    QTest::addColumn<QString>("base");
    QTest::newRow("ADSL line MIB") << QStringLiteral("1.3.6.1.2.1.10.94");
    QTest::newRow("ip route table") << QStringLiteral("1.3.6.1.2.1.4.21");
    QTest::newRow("ip address table") << QStringLiteral("1.3.6.1.2.1.4.20");
}

void TestCli::bulkWalkMatchesSnmpbulkwalkAndTheV1Walk() {
    QFETCH(QString, base);
    // The simulator's standard data: the ADSL line MIB, ifXTable and MIB-II, answered to v1 and v2c.
    TestSupport::RouterSimPeer standard({QStringLiteral("--data"), QStringLiteral("standard")});
    QVERIFY2(standard.start(), qPrintable(standard.error()));
    // The two runs differ in the version option alone, so a difference in their output comes from
    // the way of walking.
    const auto walk = [&](const QString &version) {
        return runCli(
            atSim(standard, {QStringLiteral("walk"), base, QStringLiteral("--snmp-version"), version}));
    };
    const auto bulk = walk(QStringLiteral("2c"));
    const auto v1 = walk(QStringLiteral("1"));
    QCOMPARE(bulk.exitCode, 0);
    QCOMPARE(v1.exitCode, 0);
    // Checked before the comparison below, because two empty walks would be equal as well.
    QVERIFY(!bulk.out.isEmpty());
    QCOMPARE(bulk.out, v1.out);

    QProcess snmpbulkwalk;
    // The output options strip the tool's decoration: values only, enumerations as numbers, time
    // ticks as a plain count and identifiers in numeric form. What is left can be compared line by
    // line with our rows.
    snmpbulkwalk.start(QStringLiteral("snmpbulkwalk"),
                       {QStringLiteral("-v2c"), QStringLiteral("-c"), QStringLiteral("public"),
                        QStringLiteral("-Oqv"), QStringLiteral("-Oe"), QStringLiteral("-Ot"),
                        QStringLiteral("-On"), QStringLiteral("127.0.0.1:%1").arg(standard.snmpPort()),
                        base});
    QVERIFY(snmpbulkwalk.waitForFinished(20000));
    QCOMPARE(snmpbulkwalk.exitCode(), 0);
    // Their values unquoted, hex strings without blanks, identifiers without the leading dot; ours
    // unquoted, octets with control characters in hex.
    const auto plain = [](QByteArray line, bool theirs) {
        // Quotes come off on both sides first, since the later steps look at the first character
        // and at the whole text of the value.
        if (line.startsWith('"') && line.endsWith('"'))
            line = line.mid(1, line.size() - 2);
        if (theirs && line.startsWith('.'))
            line = line.mid(1);
        // snmpbulkwalk shows octets beyond ASCII in hex; we print them as they came.
        if (!theirs &&
            std::any_of(line.begin(), line.end(), [](char c) { return static_cast<uchar>(c) >= 0x80; }))
            line = line.toHex();
        // Each octet is two digits and a blank, and the last one needs its blank too. That one
        // survives the `trimmed()` in the loop below because it stands inside the closing quote.
        // As an example, `00 50 BA ` becomes `0050BA` and then, in lower case, equals our
        // `0050ba`.
        static const QRegularExpression hexOctets(QStringLiteral("^([0-9A-F]{2} )+$"));
        if (theirs && hexOctets.match(QString::fromLatin1(line)).hasMatch())
            line.replace(' ', QByteArray());
        // The tool writes hex digits in capitals and we write them small. Lowering both sides
        // removes that difference, at the price of ignoring case in ordinary text.
        return line.toLower();
    };
    const auto theirLines = snmpbulkwalk.readAllStandardOutput().trimmed().split('\n');
    const auto ourLines = bulk.out.trimmed().split('\n');
    // Has to come before the loop, which counts our lines and uses the same index for theirs.
    QCOMPARE(ourLines.size(), theirLines.size());
    for (qsizetype i = 0; i < ourLines.size(); ++i)
        QCOMPARE(plain(ourLines[i], false), plain(theirLines[i].trimmed(), true));
}

void TestCli::setSendsTheType() {
    ScriptedAgent agent;
    agent.set("1.3.6.1.4.1.171.11.30.4.1.1.2.1", Ber::IpAddress, QByteArray::fromHex("7f000009"));
    const auto run =
        runCli(at(agent, {QStringLiteral("set"), QStringLiteral("1.3.6.1.4.1.171.11.30.4.1.1.2.1"),
                          QStringLiteral("64"), QStringLiteral("127.0.0.9"), QStringLiteral("--community"),
                          QStringLiteral("rw-secret")}));
    QCOMPARE(run.exitCode, 0);
    // One request in all: the value is sent straight away, with no read before it or after it.
    QCOMPARE(agent.requests().size(), 1);
    QCOMPARE(agent.requests().first().pduType, Ber::SetRequest);
    QCOMPARE(agent.requests().first().community, QByteArray("rw-secret"));
    QCOMPARE(agent.requests().first().bindings.first().tag, Ber::IpAddress);
    QCOMPARE(agent.requests().first().bindings.first().content, QByteArray::fromHex("7f000009"));
}

void TestCli::setChecksTheValueBeforeSending_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("sentHex"); // empty: refused before sending
    // Integers go out in the shortest two's complement form: -35 is 256 - 35 = 221, the single
    // byte dd. The two limits in the next rows need all four bytes.
    QTest::newRow("integer") << QStringLiteral("2") << QStringLiteral("-35") << QByteArray("dd");
    QTest::newRow("integer lowest") << QStringLiteral("2") << QStringLiteral("-2147483648")
                                    << QByteArray("80000000");
    QTest::newRow("integer highest") << QStringLiteral("2") << QStringLiteral("2147483647")
                                     << QByteArray("7fffffff");
    QTest::newRow("integer with letters") << QStringLiteral("2") << QStringLiteral("12abc") << QByteArray();
    // One more than the highest 32-bit value. It must be refused, not wrapped round to a negative
    // number.
    QTest::newRow("integer past 32 bits")
        << QStringLiteral("2") << QStringLiteral("2147483648") << QByteArray();
    QTest::newRow("integer fraction") << QStringLiteral("2") << QStringLiteral("1.5") << QByteArray();
    QTest::newRow("integer empty") << QStringLiteral("2") << QString() << QByteArray();
    // One octet per part: 255, 0, 10 and 1 are ff, 00, 0a and 01.
    QTest::newRow("address") << QStringLiteral("64") << QStringLiteral("255.0.10.1")
                             << QByteArray("ff000a01");
    QTest::newRow("address part past 255")
        << QStringLiteral("64") << QStringLiteral("300.1.2.3") << QByteArray();
    QTest::newRow("address of five parts")
        << QStringLiteral("64") << QStringLiteral("300.1.2.3.4") << QByteArray();
    QTest::newRow("address of three parts")
        << QStringLiteral("64") << QStringLiteral("1.2.3") << QByteArray();
    QTest::newRow("address with an empty part")
        << QStringLiteral("64") << QStringLiteral("1..2.3") << QByteArray();
    QTest::newRow("address with a sign")
        << QStringLiteral("64") << QStringLiteral("1.2.3.-4") << QByteArray();
    QTest::newRow("address with letters")
        << QStringLiteral("64") << QStringLiteral("1.2.3.x") << QByteArray();
    // The same text that is refused as an integer is fine as a string. Type 4 sends the characters
    // as they are: 31 32 61 62 63.
    QTest::newRow("string of anything")
        << QStringLiteral("4") << QStringLiteral("12abc") << QByteArray("3132616263");
}

void TestCli::setChecksTheValueBeforeSending() {
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QByteArray, sentHex);
    ScriptedAgent agent;
    // Echoing the binding accepts whatever arrives, so a refusal in this test can only come from
    // the program's own check.
    agent.setHandler([](const Message &request, int) {
        const auto &binding = request.bindings.first();
        return ScriptedAgent::response(request, binding.name, binding.tag, binding.content);
    });
    // "--" ends the options, so that a negative number is taken as the value.
    const auto run = runCli(at(agent, {QStringLiteral("--community"), QStringLiteral("private")}) +
                            QStringList{QStringLiteral("--"), QStringLiteral("set"),
                                        QStringLiteral("1.3.6.1.4.1.171.11.30.6.1.1.3.1"), type, value});
    if (sentHex.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY2(run.err.startsWith("velmora-cli: VALUE \"" + value.toLatin1() + "\" is not"),
                 run.err.constData());
        // The exit code and message alone would not show when the check happened; the empty
        // request list proves that nothing was sent.
        QVERIFY(agent.requests().isEmpty());
    } else {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QByteArray());
        QCOMPARE(agent.requests().size(), 1);
        QCOMPARE(agent.requests().first().bindings.first().tag, std::uint8_t(type.toInt()));
        QCOMPARE(agent.requests().first().bindings.first().content.toHex(), sentHex);
    }
}

void TestCli::setRefusedByTheRouterFails_data() {
    QTest::addColumn<int>("errorStatus");
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("tooBig") << 1 << QByteArray("tooBig (error-status 1, index 1)");
    QTest::newRow("noSuchName") << 2 << QByteArray("noSuchName (error-status 2, index 1)");
    QTest::newRow("badValue") << 3 << QByteArray("badValue (error-status 3, index 1)");
    QTest::newRow("readOnly") << 4 << QByteArray("readOnly (error-status 4, index 1)");
    QTest::newRow("genErr") << 5 << QByteArray("genErr (error-status 5, index 1)");
    // SNMPv1 defines names for the statuses 1 to 5 only. For another number the message falls back
    // to the bare figures instead of failing or inventing a name.
    QTest::newRow("unknown") << 42 << QByteArray("error-status 42, index 1");
}

void TestCli::setRefusedByTheRouterFails() {
    QFETCH(int, errorStatus);
    QFETCH(QByteArray, reason);
    ScriptedAgent agent;
    // Repeats the request's binding and sets the row's error status, so the status is the sole
    // sign of the refusal.
    agent.setHandler([errorStatus](const Message &request, int) {
        const auto &binding = request.bindings.first();
        return ScriptedAgent::response(request, binding.name, binding.tag, binding.content, errorStatus);
    });
    const auto run = runCli(at(agent, {QStringLiteral("set"), QStringLiteral("1.3.6.1.2.1.1.5.0"),
                                       QStringLiteral("4"), QStringLiteral("gateway")}));
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QByteArray());
    QCOMPARE(run.err, "velmora-cli: the router refused the set: " + reason + "\n");
    // A refusal is a final answer: the program does not send the set a second time.
    QCOMPARE(agent.requests().size(), 1);
}

void TestCli::setRefusedByRealAgentsFails_data() {
    QTest::addColumn<bool>("simulator"); // else net-snmp's snmpd
    QTest::addColumn<QString>("community");
    QTest::addColumn<QString>("oid");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("reason");
    // Agents word the same refusal differently. For a read-only community the simulator answers
    // readOnly, while snmpd answers noSuchName in the row further down. The program passes on what
    // it was told, so the expected reason depends on the agent.
    QTest::newRow("simulator, read-only community")
        << true << QStringLiteral("public") << QStringLiteral("1.3.6.1.2.1.1.4.0") << QStringLiteral("4")
        << QStringLiteral("Sam") << QByteArray("readOnly (error-status 4, index 1)");
    QTest::newRow("simulator, object not settable")
        << true << QStringLiteral("qorvent") << QStringLiteral("1.3.6.1.2.1.1.1.0") << QStringLiteral("4")
        << QStringLiteral("x") << QByteArray("noSuchName (error-status 2, index 1)");
    // The type is right and the number fits 32 bits, so the program's own check lets 300 through
    // and it is the router that turns it down.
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

void TestCli::setRefusedByRealAgentsFails() {
    QFETCH(bool, simulator);
    QFETCH(QString, community);
    QFETCH(QString, oid);
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(QByteArray, reason);
    // Declared outside the branches so that the chosen peer lives until the program has finished;
    // inside them it would stop before the run.
    std::unique_ptr<TestSupport::RouterSimPeer> sim;
    std::unique_ptr<TestSupport::SnmpdPeer> snmpd;
    quint16 port = 0;
    if (simulator) {
        sim = std::make_unique<TestSupport::RouterSimPeer>();
        QVERIFY2(sim->start(), qPrintable(sim->error()));
        port = sim->snmpPort();
    } else {
        // QSKIP leaves the current row only, so the simulator rows still count on a machine
        // without snmpd.
        if (!TestSupport::SnmpdPeer::available())
            QSKIP("snmpd is not installed (scripts/install-deps.sh installs it)");
        snmpd = std::make_unique<TestSupport::SnmpdPeer>();
        QVERIFY2(snmpd->start(), qPrintable(snmpd->error()));
        port = snmpd->port();
    }
    const auto run = runCli({QStringLiteral("set"), oid, type, value, QStringLiteral("--community"),
                             community, QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--port"), QString::number(port)});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, "velmora-cli: the router refused the set: " + reason + "\n");
}

void TestCli::failureIsOneLineAndNeverShowsTheCommunity() {
    ScriptedAgent agent;
    // Returning nothing means that no reply is sent, and the command runs into its time-out.
    agent.setHandler([](const Message &, int) { return std::nullopt; });
    for (const QString &command : {QStringLiteral("get"), QStringLiteral("walk")}) {
        const auto run = runCli(at(agent,
                                   {command, QStringLiteral("1.3.6.1.2.1.1.1.0"),
                                    QStringLiteral("--community"), QStringLiteral("TopSecret42")},
                                   QStringLiteral("200")));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err.count('\n'), 1);
        QVERIFY(run.err.startsWith("velmora-cli: "));
        QVERIFY(run.err.contains("no answer"));
        // Both outputs are searched, since an error message that repeats the arguments would give
        // the community away.
        QVERIFY(!run.err.contains("TopSecret42"));
        QVERIFY(!run.out.contains("TopSecret42"));
    }
}

namespace {
// A small router: three interface rows found by discovery, and a UDP listener table.
void smallRouter(ScriptedAgent &agent) {
    // The interface count comes first, then one index and one description per row. The numbers in
    // `descriptions` start at 0 and the rows at 1, hence `row - 1`.
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, Ber::integerContent(3));
    const char *const descriptions[] = {"ethernet", "ppp channel 1", "ppp1"};
    for (int row = 1; row <= 3; ++row) {
        const QByteArray n = QByteArray::number(row);
        agent.set("1.3.6.1.2.1.2.2.1.1." + n, Ber::Integer, Ber::integerContent(row));
        agent.set("1.3.6.1.2.1.2.2.1.2." + n, Ber::OctetString, descriptions[row - 1]);
    }
    // The last byte is not ASCII and not valid UTF-8 on its own. It has to reach the page output
    // unchanged.
    agent.set("1.3.6.1.4.1.171.11.1.1.1.0", Ber::OctetString, "V1.00\xe9");
    // The highest value of a 32-bit counter. Read as a signed number it would print as -1.
    agent.set("1.3.6.1.2.1.7.1.0", Ber::Counter, Ber::integerContent(4294967295));
    agent.set("1.3.6.1.2.1.7.5.1.1.0.0.0.0.67", Ber::IpAddress, QByteArray(4, 0));
    agent.set("1.3.6.1.2.1.7.5.1.2.0.0.0.0.67", Ber::Integer, Ber::integerContent(67));
}
} // namespace

void TestCli::pagePrintsLabelsAndPanes() {
    ScriptedAgent agent;
    smallRouter(agent);
    const auto system = runCli(at(agent, {QStringLiteral("page"), QStringLiteral("system")}));
    QCOMPARE(system.exitCode, 0);
    QCOMPARE(system.err, QByteArray());
    // The agent has no uptime and no description, so those labels are printed with nothing after
    // them. Missing objects are no error: the exit code stays 0 and standard error stays empty.
    QVERIFY(system.out.startsWith("Firmware: V1.00\xe9\nRouter uptime: \nDescription: \n"));

    const auto udp = runCli(at(agent, {QStringLiteral("page"), QStringLiteral("udp")}));
    QCOMPARE(udp.exitCode, 0);
    // Labels come first, then the pane under its name in brackets. Its lines start with a blank
    // and separate the columns with a tab, and the pane ends with a line that holds just the
    // blank.
    QCOMPARE(udp.out, QByteArray("InDatagrams: 4294967295\nOutDatagrams: \nNoPorts: \nInErrors: \n"
                                 "[UDPTable_Memo]\n Address\tPort\n 0.0.0.0\t67\n \n"));
}

void TestCli::pageReportsMissingInterfacesAndSilence() {
    ScriptedAgent agent;
    // A router that answers but has no interfaces. The page is still printed, with dashes and
    // empty fields, and the three missing interfaces are reported on standard error with exit code
    // 0.
    agent.set("1.3.6.1.2.1.2.1.0", Ber::Integer, Ber::integerContent(0));
    const auto run = runCli(at(agent, {QStringLiteral("page"), QStringLiteral("interfaces")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray("velmora-cli: Error: Unable to find LAN interface\n"
                                 "velmora-cli: Error: Unable to find PPP interface\n"
                                 "velmora-cli: Error: Unable to find WAN interface\n"));
    QVERIFY(run.out.startsWith(" Ethernet LAN interface [] \n PPP channel interface [] \n"));
    QVERIFY(run.out.contains("\nStatus: ----\nLast change: \nMTU size: \nIN: \nOUT: \n"));

    // A second agent that does not answer at all. This is a failure, unlike the empty router
    // above: exit code 1, one error line and nothing on standard output.
    ScriptedAgent silent;
    silent.setHandler([](const Message &, int) { return std::nullopt; });
    const auto failed =
        runCli(at(silent, {QStringLiteral("page"), QStringLiteral("tcp")}, QStringLiteral("200")));
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(failed.out, QByteArray());
    QCOMPARE(failed.err, QByteArray("velmora-cli: Error: Check IP address and/or SNMP community name\n"));
}

void TestCli::dumpPrintsTheRawWalk() {
    ScriptedAgent agent;
    smallRouter(agent);
    const auto run = runCli(at(agent, {QStringLiteral("dump"), QStringLiteral("interfaces")}));
    QCOMPARE(run.exitCode, 0);
    // The walk goes column by column. The first "3" is the interface count, the next three lines
    // are the index column and the last three the descriptions.
    QCOMPARE(run.out, QByteArray("Dump of raw Interface table\n \n\"3\"\n\"1\"\n\"2\"\n\"3\"\n"
                                 "\"ethernet\"\n\"ppp channel 1\"\n\"ppp1\"\n"));
    const auto empty = runCli(at(agent, {QStringLiteral("dump"), QStringLiteral("ip")}));
    // This router has no address table. The title and the blank line are still printed, so the
    // output tells an empty table from a missing command.
    QCOMPARE(empty.out, QByteArray("Dump of raw IP address table\n \n"));
}

// No peer runs for these rows. Apart from the fault under test the arguments are complete, with a
// host where one is required, so that another complaint does not come first.
void TestCli::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no command") << QStringList{} << QByteArray("no command");
    QTest::newRow("unknown command") << QStringList{QStringLiteral("fetch"), QStringLiteral("1.3")}
                                     << QByteArray("unknown command");
    QTest::newRow("no host") << QStringList{QStringLiteral("get"), QStringLiteral("1.3.6")}
                             << QByteArray("--host is required");
    QTest::newRow("bad SNMP version") << QStringList{QStringLiteral("get"),
                                                     QStringLiteral("1.3.6"),
                                                     QStringLiteral("--host"),
                                                     QStringLiteral("127.0.0.1"),
                                                     QStringLiteral("--snmp-version"),
                                                     QStringLiteral("3")}
                                      << QByteArray("--snmp-version must be 1 or 2c");
    QTest::newRow("bad profile") << QStringList{QStringLiteral("page"),      QStringLiteral("adsl"),
                                                QStringLiteral("--host"),    QStringLiteral("127.0.0.1"),
                                                QStringLiteral("--profile"), QStringLiteral("dlink")}
                                 << QByteArray("--profile must be auto, maker or standard");
    QTest::newRow("bad type") << QStringList{QStringLiteral("set"),    QStringLiteral("1.3.6"),
                                             QStringLiteral("3"),      QStringLiteral("x"),
                                             QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                              << QByteArray("TYPE must be 2, 4 or 64");
    QTest::newRow("bad port") << QStringList{QStringLiteral("get"),    QStringLiteral("1.3.6"),
                                             QStringLiteral("--host"), QStringLiteral("127.0.0.1"),
                                             QStringLiteral("--port"), QStringLiteral("0")}
                              << QByteArray("--port");
    // Names such as `sysDescr.0` are not looked up; an identifier has to be numeric.
    QTest::newRow("bad oid") << QStringList{QStringLiteral("get"), QStringLiteral("sysDescr.0"),
                                            QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                             << QByteArray("not an object identifier");
    QTest::newRow("unknown page") << QStringList{QStringLiteral("page"), QStringLiteral("quota"),
                                                 QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                                  << QByteArray("unknown page \"quota\"");
    // `tcp` is a page that `page` can print, but `dump` knows the two raw tables only.
    QTest::newRow("unknown dump") << QStringList{QStringLiteral("dump"), QStringLiteral("tcp"),
                                                 QStringLiteral("--host"), QStringLiteral("127.0.0.1")}
                                  << QByteArray("dump takes interfaces or ip");
}

void TestCli::usageErrors() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);
    const auto run = runCli(arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), run.err.constData());
    // One line also means that the usage text is not printed after the message.
    QCOMPARE(run.err.count('\n'), 1);
}

void TestCli::help() {
    // Help that was asked for is a success and goes to standard output. The checks look for
    // fragments, so the wording around them can change without touching this test.
    const auto run = runCli({QStringLiteral("--help")});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.out.contains("get OID"));
    QVERIFY(run.out.contains("set OID TYPE VALUE"));
    QVERIFY(run.out.contains("walk OID"));
    QVERIFY(run.out.contains("page NAME"));
    QVERIFY(run.out.contains("dump interfaces|ip"));
    QVERIFY(run.out.contains("--community"));
    QVERIFY(run.out.contains("mode set dmt|ansi|auto"));
    QVERIFY(run.out.contains("lanip NEW"));
    QVERIFY(run.out.contains("--telnet-port"));
    QVERIFY(run.out.contains("--community-file"));
    QVERIFY(run.out.contains("VELMORA_COMMUNITY"));
}

void TestCli::modeReadsTheDefaultMode_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::newRow("dmt") << QByteArray("dmt");
    QTest::newRow("ansi") << QByteArray("ansi");
    QTest::newRow("auto") << QByteArray("auto");
}

void TestCli::modeReadsTheDefaultMode() {
    QFETCH(QByteArray, mode);
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The mode is set behind the program's back, so the right answer is known. With three
    // different modes an answer that never changes would fail in two of the rows.
    QVERIFY(controlOk(sim, "mode " + mode).startsWith("ok"));
    const auto run = runCli(
        atSim(sim, {QStringLiteral("mode"), QStringLiteral("--community"), QStringLiteral("qorvent")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    // Trimmed before the split, as the final line break would otherwise leave an empty last
    // element and `lines.last()` would miss the mode.
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.first(), QByteArray("Retrieving ADSL mode ..."));
    QVERIFY(lines.contains("Logon succeeded"));
    QCOMPARE(lines.last(), "mode: " + mode);
    // The community is also the telnet password, so it must not show up in the printed session
    // log.
    QVERIFY(!run.out.contains("qorvent"));
}

void TestCli::modeSetIsSaved_data() {
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("dmt") << QByteArray("dmt") << QByteArray("Setting default mode to G.DMT");
    QTest::newRow("ansi") << QByteArray("ansi") << QByteArray("Setting default mode to ANSI");
    QTest::newRow("auto") << QByteArray("auto") << QByteArray("Setting default mode to Auto");
}

void TestCli::modeSetIsSaved() {
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, line);
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The simulator starts in a mode other than the one to be set: dmt for the ansi row, ansi for
    // the other two. Otherwise the status check at the end would hold even if the program did
    // nothing.
    QVERIFY(controlOk(sim, mode == "ansi" ? "mode dmt" : "mode ansi").startsWith("ok"));
    const auto run =
        runCli(atSim(sim, {QStringLiteral("mode"), QStringLiteral("set"), QString::fromLatin1(mode),
                           QStringLiteral("--community"), QStringLiteral("qorvent")}));
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    QVERIFY2(run.out.startsWith("Changing ADSL mode\n"), run.out.constData());
    // The router's answers, not its echo: the mode set, then its save.
    QVERIFY2(run.out.contains("Default mode set to") && run.out.contains(line) &&
                 run.out.contains("\nConfiguration saved\n"),
             run.out.constData());
    // Asked of the simulator itself, so a program that merely prints the right lines does not
    // pass.
    QVERIFY2(sim.control("status").contains("mode=" + mode), run.out.constData());
}

void TestCli::modeFailures_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("lastLine");
    QTest::addColumn<QByteArray>("error");
    // A failed read ends with "mode: unknown", while a failed set ends with the closing of the
    // connection and an error line. For the reads the last column is empty, which leaves standard
    // error unchecked.
    QTest::newRow("wrong password") << QByteArray("refuse-logon") << QStringList{QStringLiteral("mode")}
                                    << QByteArray("mode: unknown") << QByteArray();
    QTest::newRow("router silent") << QByteArray("silent-after-logon") << QStringList{QStringLiteral("mode")}
                                   << QByteArray("mode: unknown") << QByteArray();
    QTest::newRow("set, wrong password")
        << QByteArray("refuse-logon")
        << QStringList{QStringLiteral("mode"), QStringLiteral("set"), QStringLiteral("dmt")}
        << QByteArray("Disconnected.") << QByteArray("velmora-cli: the router did not confirm the mode\n");
    // The logon itself works here and the connection ends before the mode is set. A successful
    // logon alone must not count as confirmation.
    QTest::newRow("set, router closes early")
        << QByteArray("close-after-logon")
        << QStringList{QStringLiteral("mode"), QStringLiteral("set"), QStringLiteral("dmt")}
        << QByteArray("Disconnected.") << QByteArray("velmora-cli: the router did not confirm the mode\n");
}

void TestCli::modeFailures() {
    QFETCH(QByteArray, fault);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, lastLine);
    QFETCH(QByteArray, error);
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // Set before the program starts, so the fault is in place for its first connection.
    QVERIFY(controlOk(sim, "telnet-fault " + fault).startsWith("ok"));
    const auto run =
        runCli(atSim(sim, arguments), {}, {{QStringLiteral("VELMORA_COMMUNITY"), QStringLiteral("qorvent")}});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out.trimmed().split('\n').last(), lastLine);
    if (!error.isEmpty())
        QCOMPARE(run.err, error);
    QVERIFY(!run.out.contains("qorvent") && !run.err.contains("qorvent"));
}

void TestCli::communitySources_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("fileText"); // written to the community file when not empty
    QTest::addColumn<QString>("variable");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("variable") << QStringList() << QByteArray() << QStringLiteral("qorvent") << 0;
    QTest::newRow("file") << QStringList() << QByteArray("qorvent\n") << QString() << 0;
    // Only the first line of the file counts, and neither CR nor LF belongs to the community.
    QTest::newRow("file with CR LF") << QStringList() << QByteArray("qorvent\r\nsecond line\r\n") << QString()
                                     << 0;
    // The rows with two sources give the right community in one and `wrong` in the other, so the
    // logon shows which one was used. The order is option, file, variable and last the default.
    QTest::newRow("file before variable")
        << QStringList() << QByteArray("qorvent\n") << QStringLiteral("wrong") << 0;
    // Here the option holds the wrong one. It still wins over the file, so the logon must fail.
    QTest::newRow("option before file") << QStringList{QStringLiteral("--community"), QStringLiteral("wrong")}
                                        << QByteArray("qorvent\n") << QString() << 1;
    QTest::newRow("option before variable")
        << QStringList{QStringLiteral("--community"), QStringLiteral("qorvent")} << QByteArray()
        << QStringLiteral("wrong") << 0;
    // The simulator does not take the default `public` as its telnet password, so this row fails
    // at the logon.
    QTest::newRow("none: public") << QStringList() << QByteArray() << QString() << 1;
}

void TestCli::communitySources() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, fileText);
    QFETCH(QString, variable);
    QFETCH(int, exitCode);
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QTemporaryDir dir;
    // With no file text neither the file nor its option exists. The file is closed at the end of
    // this block, which flushes it before the program reads it.
    if (!fileText.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("community")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileText);
        arguments << QStringLiteral("--community-file") << file.fileName();
    }
    QList<std::pair<QString, QString>> environment;
    if (!variable.isEmpty())
        environment.append({QStringLiteral("VELMORA_COMMUNITY"), variable});
    const auto run = runCli(atSim(sim, QStringList{QStringLiteral("mode")} + arguments), {}, environment);
    QCOMPARE(run.exitCode, exitCode);
    // The log line is checked along with the exit code, so that a run failing for another reason,
    // such as no connection, does not pass as a refused logon.
    QVERIFY(run.out.contains(exitCode == 0 ? "Logon succeeded" : "Incorrect password ... logon failed!"));
}

void TestCli::passwordFromStandardInput() {
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The new password arrives on standard input and the current one through the environment, so
    // neither appears among the program's arguments. The line break ends the input and is not part
    // of the password.
    const auto run = runCli(atSim(sim, {QStringLiteral("password")}), "fresh-name\n",
                            {{QStringLiteral("VELMORA_COMMUNITY"), QStringLiteral("qorvent")}});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QByteArray());
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    QCOMPARE(lines.first(), QByteArray("Changing password"));
    QVERIFY(lines.contains("Password changed") && lines.contains("Configuration saved"));
    // Both the old and the new password must stay out of the log.
    QVERIFY(!run.out.contains("fresh-name") && !run.out.contains("qorvent"));
    const QByteArray communities = sim.control("communities");
    // The simulator's own list shows the new name as the read-write community, which proves that
    // the change took place and not just that it was reported.
    QVERIFY2(communities.contains("rw=fresh-name"), communities.constData());
    // The new password is the community from now on.
    QCOMPARE(runCli(atSim(sim, {QStringLiteral("mode"), QStringLiteral("--community"),
                                QStringLiteral("fresh-name")}))
                 .exitCode,
             0);
}

void TestCli::passwordNotConfirmed_data() {
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("wrong current password")
        << QByteArray("refuse-logon") << QByteArray("fresh-name\n") << QStringList()
        << QByteArray("the router did not confirm the new password");
    // An empty line is input, and it fails as a password that was not confirmed. The next row
    // sends nothing at all and gets a message of its own.
    QTest::newRow("empty new password") << QByteArray("none") << QByteArray("\n") << QStringList()
                                        << QByteArray("the router did not confirm the new password");
    QTest::newRow("no input") << QByteArray("none") << QByteArray() << QStringList()
                              << QByteArray("no new password on standard input");
    // A password given as an argument is turned down even though the rest of the command is valid.
    QTest::newRow("password as an argument")
        << QByteArray("none") << QByteArray() << QStringList{QStringLiteral("fresh-name")}
        << QByteArray("never from the command line");
}

void TestCli::passwordNotConfirmed() {
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, error);
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QVERIFY(controlOk(sim, "telnet-fault " + fault).startsWith("ok"));
    // Read after the fault is set and compared after the run, so a failed change must leave the
    // communities exactly as they were.
    const QByteArray before = sim.control("communities");
    const auto run = runCli(atSim(sim, QStringList{QStringLiteral("password")} + extra), input,
                            {{QStringLiteral("VELMORA_COMMUNITY"), QStringLiteral("qorvent")}});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(error), run.err.constData());
    QCOMPARE(run.err.count('\n'), 1);
    QCOMPARE(sim.control("communities"), before);
    QVERIFY(!run.out.contains("qorvent") && !run.err.contains("qorvent"));
}

void TestCli::lanipMovesTheRouter() {
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const QString moved = QStringLiteral("127.%1.0.7").arg(QRandomGenerator::global()->bounded(10, 250));
    const auto run = runCli(atSim(
        sim, {QStringLiteral("lanip"), moved, QStringLiteral("--community"), QStringLiteral("qorvent")}));
    QVERIFY2(run.exitCode == 0, run.err.constData());
    QCOMPARE(run.out, "lanip: " + moved.toLatin1() + "\n");
    // The router answers there now, and only there.
    QStringList there = atSim(sim, {QStringLiteral("get"), QStringLiteral("1.3.6.1.4.1.171.11.30.4.1.1.2.1"),
                                    QStringLiteral("--community"), QStringLiteral("qorvent")});
    there[there.indexOf(QStringLiteral("127.0.0.1"))] = moved;
    const auto readBack = runCli(there);
    QCOMPARE(readBack.exitCode, 0);
    QCOMPARE(readBack.out, moved.toLatin1() + "\n");
}

void TestCli::lanipRefusesAnAddressThatIsNotDotted() {
    QuittingSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The first part is over 255, so the text has the shape of an address without being one.
    const auto run = runCli(atSim(sim, {QStringLiteral("lanip"), QStringLiteral("300.1.1.1"),
                                        QStringLiteral("--community"), QStringLiteral("qorvent")}));
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("\"New IP address\" must be a dotted IPv4 address"), run.err.constData());
    // The router's address object still holds the old value: the refusal came before anything was
    // changed.
    QVERIFY(sim.control("get 1.3.6.1.4.1.171.11.30.4.1.1.2.1").contains("127.0.0.1"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
