/*
 * Drives ConnectionMonitor one poll at a time against a scripted SNMP agent and checks the log
 * lines, status texts and link state that follow. PppRouter holds the agent and sets the PPP
 * status, while Watch holds the monitor with a settable clock and spies on its signals. A test
 * sets a status, waits for Connect_TimerTimer to finish and then reads the result. The reconnect
 * tests also point the probe at a local HTTP server or at a port where nothing listens.
 */
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "fixtures.h"
#include "monitor/connectionmonitor.h"
#include "support/freeport.h"
#include "support/httpserverpeer.h"

using namespace Monitor;
using namespace MonitorTests;
using TestSupport::HttpServerPeer;
using TestSupport::ScriptedAgent;

namespace {
const QString Loopback = QStringLiteral("127.0.0.1");
// The row number that ends the ifTable object names set in PppRouter; the two have to agree.
const QByteArray Ppp = QByteArrayLiteral("3");
// A fixed locale, so the expected dates do not depend on the machine running the tests.
const QLocale English(QLocale::English, QLocale::UnitedKingdom);
// The leading space belongs to the text, which is compared in full.
const QString RouterError = QStringLiteral(" Error: Check IP address and/or SNMP community name");

/// A router whose PPP link status the test sets; the link changed 1 minute 5 seconds before now.
struct PppRouter {
    // The agent must be declared before the client, since members are built in this order and
    // clientFor() asks the agent for its port.
    ScriptedAgent agent;
    Snmp::UdpClient client = clientFor(agent);
    PppRouter() {
        // TimeTicks are hundredths of a second: 6500 ticks between the last change and now make
        // the 00:00:01:05 in the log lines.
        agent.set("1.3.6.1.2.1.1.3.0", Snmp::Ber::TimeTicks, unsignedContent(1000000));
        agent.set("1.3.6.1.2.1.2.2.1.9.3", Snmp::Ber::TimeTicks, unsignedContent(1000000 - 6500));
        status("1");
    }
    // The result points at this object's client, so the PppRouter must outlive any poll that uses
    // it.
    Router router() { return Router{&client, "public", Loopback}; }
    // The values are those of ifOperStatus: 1 up, 2 down, 3 testing. An empty value gives the
    // object empty content.
    void status(const QByteArray &value) {
        agent.set("1.3.6.1.2.1.2.2.1.8.3", Snmp::Ber::Integer,
                  value.isEmpty() ? QByteArray() : Snmp::Ber::integerContent(value.toInt()));
    }
};

// The order of members matters: the monitor is built from the fetcher and the clock, and the spies
// need a finished monitor to connect to.
struct Watch {
    FakeClock clock;
    NetworkHttpFetcher http;
    ConnectionMonitor monitor{http, clock};
    QSignalSpy lines{&monitor, &ConnectionMonitor::lineAdded};
    QSignalSpy status{&monitor, &ConnectionMonitor::statusText};
    Watch() { monitor.setLocale(English); }
    QStringList logged() const {
        QStringList out;
        for (const auto &args : lines)
            out.append(args.at(0).toString());
        return out;
    }
};
} // namespace

class TestConnectionMonitor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void oneLinePerChange_data();
    void oneLinePerChange();
    void lineTexts();
    void silentRouterLogsNothing();
    void noAttemptsWithoutAutoReconnect();
    void unknownPppRowLogsNothing();
    void attemptsWhileDownUntilUp();
    void probeFollowsRedirects();
    void probeFailsSilently();
    void logDateTimeHasNoZone();
};

// Each row lists the statuses polled in turn and the start of each line they should log, in order.
void TestConnectionMonitor::oneLinePerChange_data() {
    QTest::addColumn<QByteArrayList>("statuses");
    QTest::addColumn<QByteArrayList>("prefixes");
    QTest::newRow("down three times")
        << QByteArrayList{"1", "2", "2", "2"} << QByteArrayList{"Disconnected: "};
    // The monitor takes the link as up before its first poll, so down at once is already a change.
    QTest::newRow("down at the first poll") << QByteArrayList{"2"} << QByteArrayList{"Disconnected: "};
    // Testing counts as neither up nor down: it logs nothing and leaves the remembered state
    // alone.
    QTest::newRow("testing changes nothing") << QByteArrayList{"1", "3", "3", "1"} << QByteArrayList{};
    QTest::newRow("testing while down") << QByteArrayList{"2", "3", "2"} << QByteArrayList{"Disconnected: "};
    QTest::newRow("down, testing, up")
        << QByteArrayList{"2", "3", "1", "1"} << QByteArrayList{"Disconnected: ", "Reconnected: "};
    QTest::newRow("flapping") << QByteArrayList{"2", "1", "2", "1"}
                              << QByteArrayList{
                                     "Disconnected: ", "Reconnected: ", "Disconnected: ", "Reconnected: "};
}

void TestConnectionMonitor::oneLinePerChange() {
    QFETCH(QByteArrayList, statuses);
    QFETCH(QByteArrayList, prefixes);
    PppRouter r;
    Watch w;
    for (const auto &value : statuses) {
        r.status(value);
        // waitFor runs the event loop until the poll has finished, so the next status cannot
        // overtake it. The false turns automatic reconnecting off.
        QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false));
    }
    const auto lines = w.logged();
    QCOMPARE(lines.size(), prefixes.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].startsWith(QString::fromLatin1(prefixes[i])), qPrintable(lines[i]));
    // The flag is set exactly when a line was logged.
    QCOMPARE(w.monitor.LinkLogChanged(), !prefixes.isEmpty());
    QCOMPARE(w.status.size(), 0);
}

void TestConnectionMonitor::lineTexts() {
    PppRouter r;
    Watch w;
    QSignalSpy scrolls(&w.monitor, &ConnectionMonitor::scrollToEnd);
    r.status("2");
    QCOMPARE(QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false)), PollOutcome::Down);
    QVERIFY(!w.monitor.LinkUp());
    // Only the computer's clock moves on; the agent's uptime stays put, so both lines show the
    // same duration.
    w.clock.set(QDateTime(QDate(2025, 3, 14), QTime(15, 10, 0)));
    r.status("1");
    QCOMPARE(QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false)), PollOutcome::Up);
    QCOMPARE(w.logged(), (QStringList{QStringLiteral("Disconnected: 14/03/2025 15:04:05  (00:00:01:05)"),
                                      QStringLiteral("Reconnected: 14/03/2025 15:10:00  (00:00:01:05)")}));
    // One request to scroll for each line logged.
    QCOMPARE(scrolls.size(), 2);

    // Saving or clearing the log clears the flag; an unchanged state adds nothing.
    w.monitor.setLinkLogChanged(false);
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false));
    QVERIFY(!w.monitor.LinkLogChanged());
}

void TestConnectionMonitor::silentRouterLogsNothing() {
    PppRouter r;
    Watch w;
    r.status("1");
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false));
    r.status("2");
    // Logs the one Disconnected line this test expects.
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false));
    // A handler that returns nothing keeps the agent silent, so the poll runs into the client's
    // time-out.
    r.agent.setHandler([](const Snmp::Message &, int) { return std::nullopt; });
    QCOMPARE(QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false)), PollOutcome::Failed);
    QCOMPARE(w.status.size(), 1);
    QCOMPARE(w.status.first().at(0).toString(), RouterError);
    // An empty handler brings back the scripted values, status 2 among them.
    r.agent.setHandler({});
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false));
    // The failed poll did not clear the state, so finding the link still down is no new change.
    QCOMPARE(w.logged().size(), 1);
    QVERIFY(!w.monitor.LinkUp());
}

void TestConnectionMonitor::noAttemptsWithoutAutoReconnect() {
    PppRouter r;
    Watch w;
    r.status("2");
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, false));
    // The link is down, but the poll was told not to reconnect, so no timer may run.
    QVERIFY(!w.monitor.reconnectTimerActive());
}

void TestConnectionMonitor::unknownPppRowLogsNothing() {
    // PppIndex "0": the agent has no such object and the read gives an empty value.
    PppRouter r;
    Watch w;
    r.status("2");
    for (int i = 0; i < 2; ++i)
        QCOMPARE(QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), "0", true)), PollOutcome::Other);
    QCOMPARE(w.logged().size(), 0);
    // Row 3 says down, yet row 0 was asked for, so the link keeps its initial state.
    QVERIFY(w.monitor.LinkUp());
}

void TestConnectionMonitor::attemptsWhileDownUntilUp() {
    HttpServerPeer server;
    QVERIFY(server.addFile(QStringLiteral("/index.html"), "<html>hello</html>"));
    QVERIFY2(server.start(), qPrintable(server.error()));
    PppRouter r;
    Watch w;
    w.monitor.setProbeHost(HttpEndpoint{Loopback, server.port()});
    // A short interval, set before the poll that starts the timer, lets several attempts happen
    // quickly.
    w.monitor.setReconnectInterval(std::chrono::milliseconds(20));

    r.status("2");
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, true));
    QVERIFY(w.monitor.reconnectTimerActive());
    // The waiting macro runs the event loop, which is what lets the timer tick.
    QTRY_VERIFY_WITH_TIMEOUT(server.gets(QStringLiteral("/")) >= 3, 20000);

    r.status("1");
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, true));
    QVERIFY(w.monitor.LinkUp());
    // An attempt still running when the link came back re-arms the timer once; its tick then stops.
    QTRY_VERIFY_WITH_TIMEOUT(!w.monitor.reconnectTimerActive(), 20000);
    const auto lines = w.logged();
    const auto attempts = lines.filter(QStringLiteral("Reconnect attempted: ")).size();
    QVERIFY(attempts >= 3);
    // Each logged attempt is one GET of the root page. The last may still be on its way, hence the
    // wait.
    QTRY_COMPARE_WITH_TIMEOUT(server.gets(QStringLiteral("/")), int(attempts), 10000);
    QVERIFY(lines.first().startsWith(QStringLiteral("Disconnected: ")));
    // No attempt may be logged once the link is known to be up again.
    QVERIFY(lines.last().startsWith(QStringLiteral("Reconnected: ")));
    QCOMPARE(lines.filter(QStringLiteral("Reconnected: ")).size(), 1);
    QVERIFY(lines.contains(QStringLiteral("Reconnect attempted: 14/03/2025 15:04:05")));
}

void TestConnectionMonitor::probeFollowsRedirects() {
    HttpServerPeer server(true);
    QVERIFY(server.addFile(QStringLiteral("/landing.html"), "landed"));
    QVERIFY2(server.start(), qPrintable(server.error()));
    NetworkHttpFetcher http;
    QCoro::waitFor(ReconnectProbe(http, HttpEndpoint{Loopback, server.port()}));
    // One GET of each page shows that the probe followed the redirect and did so once.
    QTRY_COMPARE_WITH_TIMEOUT(server.gets(QStringLiteral("/landing.html")), 1, 10000);
    QCOMPARE(server.gets(QStringLiteral("/")), 1);
}

void TestConnectionMonitor::probeFailsSilently() {
    // Nothing listens on this port: the attempt is logged, nothing else happens, the next is armed.
    PppRouter r;
    Watch w;
    w.monitor.setProbeHost(HttpEndpoint{Loopback, TestSupport::freeTcpPort()});
    r.status("2");
    QCoro::waitFor(w.monitor.Connect_TimerTimer(r.router(), Ppp, true));
    // Calls the tick directly instead of waiting for the timer's own interval.
    QCoro::waitFor(w.monitor.AutoReconnect_TimerTimer());
    // The Disconnected line and the one attempt; the refused connection adds none.
    QCOMPARE(w.logged().size(), 2);
    QVERIFY(w.monitor.reconnectTimerActive());
    QCOMPARE(w.status.size(), 0);
    w.monitor.stopReconnect();
    QVERIFY(!w.monitor.reconnectTimerActive());
}

void TestConnectionMonitor::logDateTimeHasNoZone() {
    const QDateTime when(QDate(2025, 1, 2), QTime(3, 4, 5));
    QCOMPARE(LogDateTime(when, English), QStringLiteral("02/01/2025 03:04:05"));
    const QString us = LogDateTime(when, QLocale(QLocale::English, QLocale::UnitedStates));
    // Only the two ends are compared, because locale data may put a narrow no-break space before
    // AM.
    QVERIFY2(us.startsWith(QStringLiteral("1/2/25 3:04:05")) && us.endsWith(QStringLiteral("AM")),
             qPrintable(us));
}

QTEST_GUILESS_MAIN(TestConnectionMonitor)
#include "tst_connectionmonitor.moc"
