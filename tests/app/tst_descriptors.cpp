/*
 * Tests how the program copes with the limit on open descriptors: raising it, sharing it between
 * routers and the metrics endpoint, and telling a shortage on this computer from a router that
 * does not answer. The endpoint rows are plain arithmetic, while the other tests change the limit
 * of the test process itself and have to put it back. Exhaustion does so by scope: the table is
 * full inside its block and usable again after it. The last test drives a RouterWatch against a
 * simulated router through a good reading, a shortage, a recovery and a real silence.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <vector>

#include <qcoro/qcorotask.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/descriptors.h"
#include "app/routerwatch.h"
#include "metrics/endpoint.h"
#include "monitor/clock.h"
#include "monitor/httpfetcher.h"
#include "snmp/udpclient.h"
#include "support/routersimpeer.h"

namespace {

// Takes every descriptor this process may open, as a flood of clients would, and gives them back
// (and the limit as it was) when it goes.
class Exhaustion {
public:
    Exhaustion() {
        ::getrlimit(RLIMIT_NOFILE, &m_before);
        // Only the soft limit is lowered. The hard one stays, since a process without privileges
        // could not raise it again.
        rlimit lowered = m_before;
        // Leaves about 32 free places, so that filling the table takes few calls: with 20
        // descriptors open the limit becomes 52. If the count is not available, 64 stands in for
        // it and the limit is 96.
        lowered.rlim_cur = static_cast<rlim_t>(App::openDescriptors().value_or(64) + 32);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        // Normally ends at the first open that fails; the count only bounds the loop should the
        // lowered limit not take effect.
        for (int i = 0; i < 4096; ++i) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                break;
            m_held.push_back(fd);
        }
    }
    ~Exhaustion() {
        for (const int fd : m_held)
            ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &m_before);
    }
    // A copy would close the same descriptor numbers a second time, when they may already belong
    // to something else.
    Q_DISABLE_COPY_MOVE(Exhaustion)

private:
    rlimit m_before{};
    std::vector<int> m_held;
};

bool writeSettings(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Both hosts and the router are on loopback and telnet on startup is off.
    file.write("[System Info Settings]\r\nIP=127.0.0.1\r\nCommunity=qorvent\r\n"
               "[Options]\r\nTelnet on startup=Disabled\r\n"
               "[Quota]\r\nGBQuota=4\r\nMBUsed=0\r\n"
               "[Advanced]\r\nUpdateHost=127.0.0.1:9\r\nProbeHost=127.0.0.1:9\r\n");
    return file.error() == QFile::NoError;
}

} // namespace

class TestDescriptors : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void softLimitRisesToTheHardOne();
    void endpointGetsWhatTheReserveLeaves_data();
    void endpointGetsWhatTheReserveLeaves();
    void shortageIsSeenWhileTheTableIsFull();
    void readingThatFailsHereIsNoSilenceOfTheRouter();
};

void TestDescriptors::softLimitRisesToTheHardOne() {
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    // A soft limit may not exceed the hard one, so 256 is used only where the hard limit allows
    // it.
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // The old limit is put back before the checks, because a failing QCOMPARE returns at once and
    // would leave the changed limit to the tests that follow.
    const App::DescriptorLimit raised = App::raiseDescriptorLimit();
    ::setrlimit(RLIMIT_NOFILE, &before);
    QCOMPARE(raised.soft, raised.hard);
    QCOMPARE(raised.hard, static_cast<std::uint64_t>(before.rlim_max));
}

void TestDescriptors::endpointGetsWhatTheReserveLeaves_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("routers");
    QTest::addColumn<int>("connections"); // 0: refused with a reason
    // The rows are built from the program's own reserves, so they stay right when those change.
    // With 20 open, a limit of 20 + reserve1 + server + 5 leaves exactly 5 connections.
    const int reserve1 = App::reservedDescriptors(1);
    const int server = Metrics::DescriptorsBesideConnections;
    QTest::newRow("systemd's 1024, one router") << 1024 << 20 << 1 << 16;
    QTest::newRow("1024, thirty routers") << 1024 << 60 << 30 << 16;
    QTest::newRow("just enough for all") << 20 + reserve1 + server + 16 << 20 << 1 << 16;
    QTest::newRow("room for five") << 20 + reserve1 + server + 5 << 20 << 1 << 5;
    QTest::newRow("no room") << 20 + reserve1 + server << 20 << 1 << 0;
    QTest::newRow("many routers on a small limit") << 256 << 20 << 20 << 0;
}

void TestDescriptors::endpointGetsWhatTheReserveLeaves() {
    QFETCH(int, limit);
    QFETCH(int, open);
    QFETCH(int, routers);
    QFETCH(int, connections);
    // The 16 is the number asked for and also the ceiling: a limit of 1024 with one router still
    // gives 16.
    const auto allowance = App::endpointAllowance(
        {static_cast<std::uint64_t>(limit), static_cast<std::uint64_t>(limit)}, open, routers, 16);
    QCOMPARE(allowance.connections, connections);
    // A problem is reported exactly when no connection is left; five instead of sixteen passes
    // without one.
    QCOMPARE(allowance.problem.isEmpty(), connections > 0);
    if (connections == 0)
        QVERIFY2(allowance.problem.contains(QString::number(limit)), qPrintable(allowance.problem));
}

void TestDescriptors::shortageIsSeenWhileTheTableIsFull() {
    QCOMPARE(App::localShortage(), QString());
    {
        // The inner block ends the shortage before the last check, and a check failing inside it
        // still runs the destructor.
        Exhaustion full;
        QCOMPARE(App::localShortage(), QString::fromLocal8Bit(std::strerror(EMFILE)));
    }
    QCOMPARE(App::localShortage(), QString());
}

// With no descriptor left the collector cannot ask the router: that reading counts as a failure here,
// never as the router's silence, and the identity read before stays. A real silence still counts.
void TestDescriptors::readingThatFailsHereIsNoSilenceOfTheRouter() {
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("velmora.ini"));
    QVERIFY(writeSettings(settings));
    TestSupport::RouterSimPeer sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    Snmp::UdpClientOptions options;
    options.port = sim.snmpPort();
    options.timeout = std::chrono::milliseconds(500);
    Snmp::UdpClient client(options);
    Monitor::SystemClock clock;
    Monitor::NetworkHttpFetcher http;
    App::RouterWatch watch({QStringLiteral("home"), settings, QStringLiteral("127.0.0.1")}, client, clock,
                           http);
    QVERIFY(watch.load().isEmpty());
    QStringList lines;
    connect(&watch, &App::RouterWatch::logLine, this, [&lines](const QString &line) { lines.append(line); });

    // A good reading comes first, so the failures below are measured against a watch that was
    // working.
    QCoro::waitFor(watch.tick());
    auto figures = watch.snapshot(QDateTime::currentDateTime());
    QVERIFY(figures.lastReadingOk);
    QVERIFY(figures.identity);
    QCOMPARE(figures.identity->profile, QStringLiteral("maker"));
    QVERIFY2(figures.identity->firmware.startsWith(QLatin1String("V2.01")),
             qPrintable(figures.identity->firmware));

    {
        // Two readings under the same shortage add 2 to the local failures and nothing to the
        // router's, but the log gets a single line, so a lasting shortage does not repeat it.
        Exhaustion full;
        QCoro::waitFor(watch.tick());
        QCoro::waitFor(watch.tick());
    }
    figures = watch.snapshot(QDateTime::currentDateTime());
    QCOMPARE(figures.localFailuresTotal, 2.0);
    QCOMPARE(figures.readFailuresTotal, 0.0);
    QVERIFY(!figures.lastReadingOk);
    QCOMPARE(lines.filter(QStringLiteral("reading failed on this computer, not at the router: ")).size(), 1);

    // The descriptors are back, so the same watch must recover without being loaded again.
    QCoro::waitFor(watch.tick());
    QVERIFY(watch.snapshot(QDateTime::currentDateTime()).lastReadingOk);
    // Now the router itself stays silent. Its counter goes from 0 to 1 while the local one stays
    // at 2, which shows that the two causes are kept apart.
    QVERIFY(sim.control("silent snmp on").startsWith("ok"));
    QCoro::waitFor(watch.tick());
    figures = watch.snapshot(QDateTime::currentDateTime());
    QCOMPARE(figures.readFailuresTotal, 1.0);
    QCOMPARE(figures.localFailuresTotal, 2.0);
    sim.control("quit");
}

QTEST_GUILESS_MAIN(TestDescriptors)
#include "tst_descriptors.moc"
