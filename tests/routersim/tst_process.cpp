/*
 * Runs the built simulator as a separate process and checks it from outside, through net-snmp's
 * tools, the velmora command line program, TCP sockets and its standard streams. Sim starts it on
 * ports the system picks, and ready() must come first, as it reads the real ports from the first
 * output line. After that a test sends control commands through standard input or the control
 * socket and looks at the effect over SNMP or telnet. Runs that should end by themselves go
 * through run(), which collects exit code and output. Each test starts its own process, so
 * settings do not carry over.
 */
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <unistd.h>

#include "support/freeport.h"

namespace {

// In milliseconds, and an upper limit rather than a delay: waits end as soon as the awaited line,
// connection or exit arrives, so a generous value costs time only on failure.
constexpr int Wait = 15000;
// How soon the simulator must be gone once told to stop.
constexpr int Prompt = 3000;

/// velmora-routersim started on free loopback ports, driven through its standard input (or reading
/// `inputFile` instead).
class Sim {
public:
    // Port 0 lets the system choose free ports, so tests can run side by side; the numbers are
    // known only after ready(). The options in `extra` come after these two.
    explicit Sim(const QStringList &extra = {}, const QString &inputFile = {}) {
        // QProcess takes the input redirection only at start(), so it has to be set first. With a
        // file as input, command() has no pipe to write to.
        if (!inputFile.isEmpty())
            m_process.setStandardInputFile(inputFile);
        m_process.start(QStringLiteral(VELMORA_ROUTERSIM_PATH),
                        QStringList{QStringLiteral("--snmp-port"), QStringLiteral("0"),
                                    QStringLiteral("--telnet-port"), QStringLiteral("0")} +
                            extra);
    }
    ~Sim() {
        if (m_process.state() != QProcess::NotRunning) {
            // End of input is the normal way to stop the simulator. One whose input was a file or
            // /dev/null goes on running, so it is killed once the wait is over.
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(Prompt)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }
    /// Waits for the ready line; false with the reason in `error` otherwise.
    bool ready() {
        // Takes whatever line comes next as the ready line, so call it once and before anything
        // else reads the output.
        const QByteArray line = nextLine();
        // Captures 2 and 3 are the SNMP and telnet ports. The pattern has no end anchor because
        // more may follow, such as the control socket that controlPort() looks for.
        const QRegularExpression form(
            QStringLiteral("^ready snmp=([0-9.]+):(\\d+) telnet=[0-9.]+:(\\d+) tftp-port=\\d+"));
        const auto match = form.match(QString::fromLatin1(line));
        if (!match.hasMatch()) {
            // When the program gives up at start the line is empty, and its standard error holds
            // the reason.
            error = QString::fromLatin1(line + m_process.readAllStandardError());
            return false;
        }
        snmpPort = match.captured(2);
        telnetPort = match.captured(3);
        ready_ = line;
        return true;
    }
    /// One control command and its "ok"/"error:" answer (event lines in between are kept in `events`).
    QByteArray command(const QByteArray &line) {
        m_process.write(line + '\n');
        while (true) {
            const QByteArray answer = nextLine();
            // An empty answer means that the wait ran out or the process ended. It has to leave
            // the loop, which would otherwise go on asking a dead process.
            if (answer.isEmpty() || !answer.startsWith("event "))
                return answer;
            // Once stored here an event is gone from the output, so nextLine() will not return it
            // again.
            events << answer;
        }
    }
    /// The next line of standard output, empty when none comes in time.
    QByteArray nextLine() {
        // One deadline covers the whole loop, since a wake-up may bring only part of a line. The
        // state check ends it early when the process has exited.
        QDeadlineTimer deadline(Wait);
        while (!m_process.canReadLine() && !deadline.hasExpired() &&
               m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        // Asked again after the loop, so a line already buffered is still delivered when the
        // process is gone. Trimming makes a blank line look the same as none.
        return m_process.canReadLine() ? m_process.readLine().trimmed() : QByteArray();
    }

    // Open to the tests, some of which close the input or check the exit themselves.
    QProcess m_process;
    QString snmpPort;
    QString telnetPort;
    QByteArray ready_;
    QByteArrayList events;
    QString error;
};

struct Run {
    // Stays -1 when the program could not be started or did not end in time; run() sets -2 for a
    // crash. Neither can be taken for the 0, 1 or 2 that the tests expect.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts a program without a shell, so arguments arrive exactly as given, quotes included, and
// waits for its end.
Run run(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(Wait)) {
        process.kill();
        // Waits for the killed process to be gone, as a QProcess should not be destroyed while its
        // program runs.
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

/// net-snmp's tool with version 1, numeric names, short waits.
Run snmp(const QString &tool, const QString &community, const QString &target, const QStringList &rest) {
    // One second per try and one retry: an unanswered request ends with the tool's own "Timeout"
    // after about two seconds, well before run() would give up.
    return run(tool, QStringList{QStringLiteral("-v1"), QStringLiteral("-c"), community,
                                 QStringLiteral("-On"), QStringLiteral("-t"), QStringLiteral("1"),
                                 QStringLiteral("-r"), QStringLiteral("1"), target} +
                         rest);
}

/// What the socket has received once `count` whole lines are in (or the wait is over).
QByteArray readLines(QTcpSocket &socket, int count) {
    // May return more than `count` lines, since it takes whatever has arrived, and fewer when the
    // connection closes or time runs out. Callers compare the whole text, so both show up.
    QByteArray received;
    QDeadlineTimer deadline(Wait);
    while (received.count('\n') < count && !deadline.hasExpired()) {
        // waitForReadyRead() waits for new data only. Without the look at bytesAvailable() first,
        // data already buffered could leave it waiting in vain.
        if (!socket.bytesAvailable() && !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        received += socket.readAll();
    }
    return received;
}

/// The port of the control socket that the ready line names, 0 when it names none.
quint16 controlPort(const Sim &sim) {
    // The control address has to be the last thing on the line, which nextLine() has already
    // stripped of its line end. Without a match the capture is empty and converts to 0.
    static const QRegularExpression control(QStringLiteral("control=127\\.0\\.0\\.1:(\\d+)$"));
    return control.match(QString::fromLatin1(sim.ready_)).captured(1).toUShort();
}

// The "address:port" form in which net-snmp's tools take their target.
QString at(const Sim &sim, const QString &address = QStringLiteral("127.0.0.1")) {
    return address + QLatin1Char(':') + sim.snmpPort;
}

// A macro because QSKIP and QVERIFY2 leave the function they stand in; inside a helper they would
// end only the helper and the test would carry on. Tests that do without net-snmp call ready()
// directly, so they still run where it is not installed.
#define START(sim)                                                                                           \
    do {                                                                                                     \
        if (QStandardPaths::findExecutable(QStringLiteral("snmpget")).isEmpty())                             \
            QSKIP("net-snmp's snmpget is not installed (scripts/install-deps.sh installs it)");              \
        QVERIFY2((sim).ready(), qPrintable((sim).error));                                                    \
    } while (false)

} // namespace

class TestProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void netSnmpReadsTheRouter();
    void netSnmpSetsAndIsRefused();
    void endOfViewIsNoSuchNameWithTheIdentifierEchoed();
    void cliWalksTheRouteTable();
    void linkDownAndUp();
    void countersWrap();
    void silentAnswersNothing();
    void lanAddressSetMovesTheAgent();
    void controlSocket();
    void stopsAtEndOfInputOrOnQuit_data();
    void stopsAtEndOfInputOrOnQuit();
    void inputThatEndsAtOnceKeepsItRunning_data();
    void inputThatEndsAtOnceKeepsItRunning();
    void refusesWhatItCannotDo_data();
    void refusesWhatItCannotDo();
    void portInUseIsExplained();
    void helpListsOptionsAndCommands();
    void telnetIdleTimeoutClosesTheSession();
};

void TestProcess::netSnmpReadsTheRouter() {
    Sim sim;
    START(sim);
    const Run get = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim),
                         {QStringLiteral("1.3.6.1.2.1.1.1.0"), QStringLiteral("1.3.6.1.4.1.171.11.1.1.1.0")});
    QCOMPARE(get.exitCode, 0);
    QVERIFY2(
        get.out.contains(".1.3.6.1.2.1.1.1.0 = STRING: \"D-Link DSL-504 ADSL Router (velmora-routersim)\""),
        get.out.constData());
    QVERIFY2(
        get.out.contains(".1.3.6.1.4.1.171.11.1.1.1.0 = STRING: \"V2.01B07T01.EU.20041215 (simulated)\""),
        get.out.constData());

    const Run walk = snmp(QStringLiteral("snmpwalk"), QStringLiteral("public"), at(sim),
                          {QStringLiteral("1.3.6.1.2.1.2.2.1.2")});
    QCOMPARE(walk.exitCode, 0);
    // The whole output is compared, so an extra row, a missing one or another order fails as well.
    // The walk has to stop at the end of this column.
    QCOMPARE(walk.out, QByteArray(".1.3.6.1.2.1.2.2.1.2.1 = STRING: \"loopback\"\n"
                                  ".1.3.6.1.2.1.2.2.1.2.2 = STRING: \"atm\"\n"
                                  ".1.3.6.1.2.1.2.2.1.2.3 = STRING: \"aal5 channel 1\"\n"
                                  ".1.3.6.1.2.1.2.2.1.2.4 = STRING: \"ethernet\"\n"
                                  ".1.3.6.1.2.1.2.2.1.2.5 = STRING: \"ppp1\"\n"
                                  ".1.3.6.1.2.1.2.2.1.2.6 = STRING: \"ppp channel 1\"\n"));
    // The whole view walks to its end and the LAN address is where the simulator listens.
    const Run all =
        snmp(QStringLiteral("snmpwalk"), QStringLiteral("public"), at(sim), {QStringLiteral("1.3")});
    // In version 1 a walk past the last object is answered with noSuchName. snmpwalk takes that as
    // the end of the view, so the exit code is still 0.
    QCOMPARE(all.exitCode, 0);
    QVERIFY2(all.out.contains(".1.3.6.1.4.1.171.11.30.4.1.1.2.1 = IpAddress: 127.0.0.1\n"),
             all.out.right(400).constData());
    QVERIFY(all.out.count('\n') > 300);
}

void TestProcess::netSnmpSetsAndIsRefused() {
    Sim sim;
    START(sim);
    const QString location = QStringLiteral("1.3.6.1.2.1.1.6.0");
    // The quotes are part of the value. They have to be stored, which is why the read below
    // expects them escaped inside the tool's own pair.
    const Run set = snmp(QStringLiteral("snmpset"), QStringLiteral("qorvent"), at(sim),
                         {location, QStringLiteral("s"), QStringLiteral("\"Attic\"")});
    QCOMPARE(set.exitCode, 0);
    // The read community may not write. The later read shows that "Cellar" did not replace the
    // first value.
    const Run refused = snmp(QStringLiteral("snmpset"), QStringLiteral("public"), at(sim),
                             {location, QStringLiteral("s"), QStringLiteral("Cellar")});
    QVERIFY2(refused.err.contains("readOnly"), refused.err.constData());
    // Here the community may write but the object may not be written, which is told apart from the
    // case above by its error.
    const Run notSettable =
        snmp(QStringLiteral("snmpset"), QStringLiteral("qorvent"), at(sim),
             {QStringLiteral("1.3.6.1.2.1.1.1.0"), QStringLiteral("s"), QStringLiteral("x")});
    QVERIFY2(notSettable.err.contains("noSuchName"), notSettable.err.constData());
    // Zero has to be stored like another number, not taken for a missing value; the read below
    // confirms it.
    const Run vpi =
        snmp(QStringLiteral("snmpset"), QStringLiteral("qorvent"), at(sim),
             {QStringLiteral("1.3.6.1.4.1.171.11.30.6.1.1.3.1"), QStringLiteral("i"), QStringLiteral("0")});
    QCOMPARE(vpi.exitCode, 0);
    const Run get = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim),
                         {location, QStringLiteral("1.3.6.1.4.1.171.11.30.6.1.1.3.1")});
    QVERIFY2(get.out.contains(" = STRING: \"\\\"Attic\\\"\"\n"), get.out.constData());
    QVERIFY2(get.out.contains(".1.3.6.1.4.1.171.11.30.6.1.1.3.1 = INTEGER: 0\n"), get.out.constData());
    // An unknown community gets no answer at all rather than an error, so the tool can only time
    // out.
    const Run wrong = snmp(QStringLiteral("snmpget"), QStringLiteral("private"), at(sim), {location});
    QVERIFY2(wrong.exitCode != 0 && wrong.err.contains("Timeout"), wrong.err.constData());
}

void TestProcess::endOfViewIsNoSuchNameWithTheIdentifierEchoed() {
    Sim sim;
    START(sim);
    // This is the last instance of the view, so nothing follows it. Version 1 has no end marker
    // and reports an error instead, with the requested identifier sent back unchanged.
    const Run next = snmp(QStringLiteral("snmpgetnext"), QStringLiteral("public"), at(sim),
                          {QStringLiteral("1.3.6.1.4.1.171.11.30.6.1.1.8.1")});
    QVERIFY2(next.err.contains("(noSuchName)"), next.err.constData());
    QVERIFY2(next.err.contains("Failed object: .1.3.6.1.4.1.171.11.30.6.1.1.8.1\n"), next.err.constData());
}

void TestProcess::cliWalksTheRouteTable() {
    Sim sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error));
    const Run walk = run(QStringLiteral(VELMORA_CLI_PATH),
                         {QStringLiteral("walk"), QStringLiteral("1.3.6.1.2.1.4.21"),
                          QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                          sim.snmpPort, QStringLiteral("--timeout"), QStringLiteral("2000")});
    QCOMPARE(walk.exitCode, 0);
    const QByteArrayList rows = walk.out.trimmed().split('\n');
    // 13 columns of 4 routes, column by column.
    QCOMPARE(rows.size(), 13 * 4);
    // With four rows, column n starts at line (n - 1) * 4. The first four lines are therefore
    // column 1, the destinations.
    QCOMPARE(rows.mid(0, 4),
             (QByteArrayList{"\"0.0.0.0\"", "\"127.0.0.0\"", "\"192.168.0.0\"", "\"203.0.113.1\""}));
    QCOMPARE(rows.mid(7 * 4, 4), (QByteArrayList{"\"4\"", "\"3\"", "\"3\"", "\"3\""}));
    QCOMPARE(rows.last(), QByteArray("\"0.0\""));
}

void TestProcess::linkDownAndUp() {
    Sim sim;
    START(sim);
    // Rows 6 and 5 are the PPP and WAN interfaces: the operating status of both, then the time of
    // PPP's last change.
    const QStringList status{QStringLiteral("1.3.6.1.2.1.2.2.1.8.6"), QStringLiteral("1.3.6.1.2.1.2.2.1.8.5"),
                             QStringLiteral("1.3.6.1.2.1.2.2.1.9.6")};
    const QByteArray down = sim.command("link down");
    QVERIFY2(down.startsWith("ok ifOperStatus 2 ifLastChange "), down.constData());
    // The last word of the answer is the time of the change. Since it has to equal what SNMP
    // reports for row 6, the answer and the table cannot drift apart.
    const QByteArray stamp = down.mid(down.lastIndexOf(' ') + 1);
    Run get = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), status);
    QVERIFY2(get.out.contains(".1.3.6.1.2.1.2.2.1.8.6 = INTEGER: 2\n"), get.out.constData());
    // Without an interface name the command takes the WAN row down along with PPP.
    QVERIFY2(get.out.contains(".1.3.6.1.2.1.2.2.1.8.5 = INTEGER: 2\n"), get.out.constData());
    QVERIFY2(get.out.contains(".1.3.6.1.2.1.2.2.1.9.6 = Timeticks: (" + stamp + ")"), get.out.constData());

    QVERIFY(sim.command("link ppp up").startsWith("ok ifOperStatus 1"));
    get = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), status);
    QVERIFY2(get.out.contains(".1.3.6.1.2.1.2.2.1.8.6 = INTEGER: 1\n"), get.out.constData());
    // Naming one interface must leave the other alone: PPP is up again while WAN stays down.
    QVERIFY2(get.out.contains(".1.3.6.1.2.1.2.2.1.8.5 = INTEGER: 2\n"), get.out.constData());
    QVERIFY(sim.command("link wan testing").startsWith("ok ifOperStatus 3"));
    get = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), status);
    QVERIFY2(get.out.contains(".1.3.6.1.2.1.2.2.1.8.5 = INTEGER: 3\n"), get.out.constData());
}

void TestProcess::countersWrap() {
    Sim sim;
    START(sim);
    // Stops the traffic on this interface first. Octets counted between the steps below would
    // spoil the exact figures.
    QVERIFY(sim.command("rate wan 0 0").startsWith("ok in "));
    QCOMPARE(sim.command("counter wan 4294967295 4294967290"), QByteArray("ok in 4294967295 out 4294967290"));
    // Counters are 32 bits wide and start again at 0: 4294967295 + 10 - 4294967296 = 9 in, and
    // 4294967290 + 10 - 4294967296 = 4 out.
    QCOMPARE(sim.command("traffic wan 10 10"), QByteArray("ok in 9 out 4"));
    const QStringList octets{QStringLiteral("1.3.6.1.2.1.2.2.1.10.5"),
                             QStringLiteral("1.3.6.1.2.1.2.2.1.16.5")};
    Run get = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), octets);
    QCOMPARE(get.out,
             QByteArray(".1.3.6.1.2.1.2.2.1.10.5 = Counter32: 9\n.1.3.6.1.2.1.2.2.1.16.5 = Counter32: 4\n"));
    // Puts both counters the given number of octets before the wrap: 4294967296 - 5 = 4294967291.
    QCOMPARE(sim.command("wrap wan 5"), QByteArray("ok in 4294967291 out 4294967291"));
    get = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), octets);
    QCOMPARE(get.out, QByteArray(".1.3.6.1.2.1.2.2.1.10.5 = Counter32: 4294967291\n"
                                 ".1.3.6.1.2.1.2.2.1.16.5 = Counter32: 4294967291\n"));
}

void TestProcess::silentAnswersNothing() {
    Sim sim;
    START(sim);
    const QStringList uptime{QStringLiteral("1.3.6.1.2.1.1.3.0")};
    // Only SNMP goes quiet. The control commands keep working, or the simulator could not be told
    // to answer again.
    QCOMPARE(sim.command("silent on"), QByteArray("ok snmp silent"));
    const Run silent = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), uptime);
    QVERIFY2(silent.exitCode != 0 && silent.err.contains("Timeout"), silent.err.constData());
    QCOMPARE(sim.command("silent off"), QByteArray("ok snmp answering"));
    const Run back = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), uptime);
    QCOMPARE(back.exitCode, 0);
}

void TestProcess::lanAddressSetMovesTheAgent() {
    Sim sim;
    START(sim);
    const QString lan = QStringLiteral("1.3.6.1.4.1.171.11.30.4.1.1.2.1");
    const Run set = snmp(QStringLiteral("snmpset"), QStringLiteral("qorvent"), at(sim),
                         {lan, QStringLiteral("a"), QStringLiteral("127.0.0.2")});
    // Success means that the answer still reached the client that had asked at the old address,
    // although the request itself moves the agent.
    QCOMPARE(set.exitCode, 0);
    QVERIFY2(set.out.contains("IpAddress: 127.0.0.2"), set.out.constData());
    // Read with nextLine(), because command() would file the event away while looking for an
    // answer. The address changes but both ports stay the same.
    QCOMPARE(sim.nextLine(), "event moved snmp=127.0.0.2:" + sim.snmpPort.toLatin1() +
                                 " telnet=127.0.0.2:" + sim.telnetPort.toLatin1());
    const Run there = snmp(QStringLiteral("snmpget"), QStringLiteral("public"),
                           at(sim, QStringLiteral("127.0.0.2")), {lan});
    QVERIFY2(there.out.contains("IpAddress: 127.0.0.2"), there.err.constData());
    // The agent moves rather than listening in both places, so the old address must no longer
    // answer.
    const Run old = snmp(QStringLiteral("snmpget"), QStringLiteral("public"), at(sim), {lan});
    QVERIFY(old.exitCode != 0);
}

void TestProcess::controlSocket() {
    Sim sim({QStringLiteral("--control-port"), QStringLiteral("0"), QStringLiteral("--community"),
             QStringLiteral("s3cret")});
    QVERIFY2(sim.ready(), qPrintable(sim.error));
    const quint16 port = controlPort(sim);
    QVERIFY2(port != 0, sim.ready_.constData());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(socket.waitForConnected(Wait));
    // Two commands in one write: they have to be split at the line ends and answered in order. The
    // first answer also shows that --community sets the write community and leaves the read one
    // alone.
    socket.write("communities\nmode auto\n");
    QCOMPARE(readLines(socket, 2), QByteArray("ok ro=public rw=s3cret\nok\n"));
}

void TestProcess::stopsAtEndOfInputOrOnQuit_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("closeInput");
    QTest::addColumn<QByteArray>("output"); // after the ready line

    QTest::newRow("end of input") << QByteArray() << true << QByteArray();
    QTest::newRow("commands, then end of input")
        << QByteArray("communities\nmode auto\n") << true << QByteArray("ok ro=public rw=qorvent\nok\n");
    // The end of input completes an unfinished line, so the command is still carried out before
    // the program stops.
    QTest::newRow("last line without its line end")
        << QByteArray("communities") << true << QByteArray("ok ro=public rw=qorvent\n");
    // The input stays open here, so only the command itself can end the program.
    QTest::newRow("quit, input left open") << QByteArray("quit\n") << false << QByteArray("ok bye\n");
}

void TestProcess::stopsAtEndOfInputOrOnQuit() {
    QFETCH(QByteArray, input);
    QFETCH(bool, closeInput);
    QFETCH(QByteArray, output);
    Sim sim;
    QVERIFY2(sim.ready(), qPrintable(sim.error));
    sim.m_process.write(input);
    if (closeInput)
        sim.m_process.closeWriteChannel();
    // Waiting for the exit first means that the output read below is complete.
    QVERIFY2(sim.m_process.waitForFinished(Prompt), "the simulator is still running");
    QCOMPARE(sim.m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.m_process.exitCode(), 0);
    QCOMPARE(sim.m_process.readAllStandardOutput(), output);
    QCOMPARE(sim.m_process.readAllStandardError(), QByteArray());
}

// The counterpart of the test before: input that is a file or /dev/null is at its end almost at
// once, and this must not stop the simulator.
void TestProcess::inputThatEndsAtOnceKeepsItRunning_data() {
    QTest::addColumn<QByteArray>("commands"); // a file of them as standard input; none: /dev/null
    QTest::addColumn<QByteArray>("output");   // after the ready line
    QTest::newRow("/dev/null") << QByteArray() << QByteArray();
    QTest::newRow("a file of commands")
        << QByteArray("communities\n") << QByteArray("ok ro=public rw=qorvent\n");
}

void TestProcess::inputThatEndsAtOnceKeepsItRunning() {
    QFETCH(QByteArray, commands);
    QFETCH(QByteArray, output);
    // Declared before the simulator, so the directory is removed only after the process that reads
    // from it is gone.
    QTemporaryDir dir;
    QString inputFile = QProcess::nullDevice();
    if (!commands.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("commands")));
        // The file object goes out of scope with this block, which flushes and closes it. The
        // simulator starts afterwards and finds the commands complete.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(commands) == commands.size());
        inputFile = file.fileName();
    }
    Sim sim({QStringLiteral("--control-port"), QStringLiteral("0")}, inputFile);
    QVERIFY2(sim.ready(), qPrintable(sim.error));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, controlPort(sim));
    QVERIFY(socket.waitForConnected(Wait));
    socket.write("status\n");
    const QByteArray status = readLines(socket, 1);
    QVERIFY2(status.startsWith("ok lan="), status.constData());
    // The answer just received came after the input had run out, so the process is alive for good
    // and not merely slow to stop.
    QCOMPARE(sim.m_process.state(), QProcess::Running);

    // With standard input used up, the control socket is the way left to end it properly.
    socket.write("quit\n");
    QCOMPARE(readLines(socket, 1), QByteArray("ok bye\n"));
    QVERIFY2(sim.m_process.waitForFinished(Prompt), "the simulator is still running");
    QCOMPARE(sim.m_process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.m_process.exitCode(), 0);
    // Only the answers to the file's commands appear here; those to "status" and "quit" went to
    // the socket that asked.
    QCOMPARE(sim.m_process.readAllStandardOutput(), output);
}

// Bad arguments end with code 2, while a port that cannot be opened gives 1, as
// portInUseIsExplained() checks.
void TestProcess::refusesWhatItCannotDo_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    QTest::newRow("address outside loopback")
        << QStringList{QStringLiteral("--address"), QStringLiteral("192.168.0.1")} << 2
        << QStringLiteral("refusing --address 192.168.0.1: the simulator only listens on loopback");
    // Only numeric addresses are taken, so even a name that normally means loopback is refused.
    QTest::newRow("a name") << QStringList{QStringLiteral("--address"), QStringLiteral("localhost")} << 2
                            << QStringLiteral("is not a numeric IP address");
    QTest::newRow("bad port") << QStringList{QStringLiteral("--snmp-port"), QStringLiteral("70000")} << 2
                              << QStringLiteral("--snmp-port must be a port number from 0 to 65535");
    QTest::newRow("missing data file")
        << QStringList{QStringLiteral("--data"), QStringLiteral("/nonexistent/router.txt")} << 2
        << QStringLiteral("cannot read /nonexistent/router.txt");
    // Zero is no time-out, yet fractions are allowed: telnetIdleTimeoutClosesTheSession() uses
    // 0.2.
    QTest::newRow("idle time-out of zero")
        << QStringList{QStringLiteral("--telnet-idle-timeout"), QStringLiteral("0")} << 2
        << QStringLiteral("--telnet-idle-timeout must be a number of seconds");
    // A number with a unit must be refused as a whole, not read as 5.
    QTest::newRow("idle time-out not a number")
        << QStringList{QStringLiteral("--telnet-idle-timeout"), QStringLiteral("5m")} << 2
        << QStringLiteral("--telnet-idle-timeout must be a number of seconds");
    // The read community is "public" by default, so giving the write community the same name would
    // leave no way to tell them apart.
    QTest::newRow("same communities") << QStringList{QStringLiteral("--community"), QStringLiteral("public")}
                                      << 2 << QStringLiteral("must differ");
}

void TestProcess::refusesWhatItCannotDo() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // If the arguments were accepted the simulator would keep running, and run() would return -1
    // after its wait.
    const Run r = run(QStringLiteral(VELMORA_ROUTERSIM_PATH), arguments);
    QCOMPARE(r.exitCode, exitCode);
    QVERIFY2(r.err.startsWith("velmora-routersim: ") && QString::fromLocal8Bit(r.err).contains(message),
             r.err.constData());
    // Nothing on standard output means no ready line, which a script could otherwise take for a
    // start.
    QVERIFY(r.out.isEmpty());
}

void TestProcess::portInUseIsExplained() {
    // Has to stay bound while the simulator runs, since it is what occupies the port.
    QUdpSocket taken;
    QVERIFY(taken.bind(QHostAddress::LocalHost, 0));
    const Run r = run(QStringLiteral(VELMORA_ROUTERSIM_PATH),
                      {QStringLiteral("--snmp-port"), QString::number(taken.localPort()),
                       QStringLiteral("--telnet-port"), QStringLiteral("0"), QStringLiteral("--no-stdin")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("cannot listen for SNMP (UDP) on 127.0.0.1 port " +
                            QByteArray::number(taken.localPort())),
             r.err.constData());
    QVERIFY2(r.err.contains("choose another port with --snmp-port"), r.err.constData());

    // Below 1024 without root the message says why and what to do instead.
    if (geteuid() != 0) {
        const Run low = run(QStringLiteral(VELMORA_ROUTERSIM_PATH),
                            {QStringLiteral("--telnet-port"), QStringLiteral("0")});
        QCOMPARE(low.exitCode, 1);
        QVERIFY2(low.err.contains("ports below 1024 need root"), low.err.constData());
    }
}

void TestProcess::helpListsOptionsAndCommands() {
    const Run r = run(QStringLiteral(VELMORA_ROUTERSIM_PATH), {QStringLiteral("--help")});
    QCOMPARE(r.exitCode, 0);
    for (const char *text :
         {"--address", "--snmp-port", "--telnet-port", "--tftp-port", "--community", "--data",
          "--control-port", "--telnet-idle-timeout SECONDS", "link [ppp|wan|lan|both]", "wrap lan|ppp|wan",
          "silent [snmp|telnet|all]", "tftp put //isfs/eventlog NAME", "OID TYPE VALUE", "  quit ",
          "its end (the writer closes it, or Ctrl-D) stops the simulator"}) {
        QVERIFY2(r.out.contains(text), text);
    }
}

void TestProcess::telnetIdleTimeoutClosesTheSession() {
    // A fifth of a second keeps the test short. Nothing is sent, so the session is still at the
    // password prompt when the time runs out.
    Sim sim({QStringLiteral("--telnet-idle-timeout"), QStringLiteral("0.2")});
    QVERIFY2(sim.ready(), qPrintable(sim.error));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, sim.telnetPort.toUShort());
    QByteArray received;
    QDeadlineTimer deadline(Wait);
    // Runs until the simulator closes the connection; the deadline only guards against one that
    // never does.
    while (socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        received += socket.readAll();
    }
    // Picks up what arrived together with the close, so that the farewell text is complete before
    // it is compared.
    received += socket.readAll();
    QCOMPARE(socket.state(), QAbstractSocket::UnconnectedState);
    QVERIFY2(received.contains("Password: ") && received.endsWith("Idle time-out: closing the session.\r\n"),
             received.constData());
    // The time-out is also reported as an event on standard output, as the first line after the
    // ready line.
    QCOMPARE(sim.nextLine(), QByteArray("event telnet idle time-out"));
}

QTEST_GUILESS_MAIN(TestProcess)
#include "tst_process.moc"
