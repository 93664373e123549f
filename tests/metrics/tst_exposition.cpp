#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "metrics/exposition.h"
#include "support/programrun.h"

using namespace Metrics;

namespace {
RouterSnapshot fullRouter(const QString &name) {
    RouterSnapshot r;
    r.router = name;
    r.downstream = {1016000, 11, 32, 19};
    r.upstream = {104000, 14.5, 18, 12};
    r.adslShowtime = true;
    r.pppUp = false;
    r.wanReceiveBytesTotal = 5368709120.0;
    r.wanTransmitBytesTotal = 12;
    r.quotaUsedBytes = 1234;
    r.quotaAllowanceBytes = 1073741824.0 * 50;
    r.pppDropsTotal = 2;
    r.readFailuresTotal = 1;
    r.lastReadingAgeSeconds = 0.25;
    r.readingsTotal = 40;
    r.lastReadingOk = true;
    r.lastReadingDurationSeconds = 0.004;
    return r;
}

} // namespace

class TestExposition : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void promtoolAcceptsIt_data();
    void promtoolAcceptsIt();
    void samplesCarryTheRouterLabel();
    void unknownValuesAreLeftOut();
    void labelValuesAreEscaped();
    void dashboardAsksForServedSeries();
};

void TestExposition::promtoolAcceptsIt_data() {
    QTest::addColumn<int>("routers");
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

void TestExposition::promtoolAcceptsIt() {
    QFETCH(int, routers);
    Snapshot snapshot;
    snapshot.startTimeSeconds = 1765800000;
    for (int i = 0; i < routers; ++i)
        snapshot.routers.append(fullRouter(QStringLiteral("router-%1").arg(i)));
    if (routers == 3) {
        RouterSnapshot silent; // never answered: no figures at all
        silent.router = QStringLiteral("silent");
        silent.readFailuresTotal = 7;
        silent.readingsTotal = 7;
        snapshot.routers[2] = silent;
    }
    const QString problems = TestSupport::PromtoolProblems(exposition(snapshot));
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestExposition::samplesCarryTheRouterLabel() {
    Snapshot snapshot;
    snapshot.routers = {fullRouter(QStringLiteral("home")), fullRouter(QStringLiteral("office"))};
    const QByteArray text = exposition(snapshot);
    QVERIFY(text.contains("\nvelmora_downstream_snr_margin_decibels{router=\"home\"} 11\n"));
    QVERIFY(text.contains("\nvelmora_upstream_snr_margin_decibels{router=\"office\"} 14.5\n"));
    QVERIFY(text.contains("\nvelmora_wan_receive_bytes_total{router=\"home\"} 5368709120\n"));
    QVERIFY(text.contains("\nvelmora_drops_total{router=\"office\",kind=\"router_silent\"} 1\n"));
    QVERIFY(text.contains("\nvelmora_ppp_up{router=\"home\"} 0\n"));
    QVERIFY(text.contains("# TYPE velmora_wan_transmit_bytes_total counter\n"));
    QCOMPARE(text.count("# TYPE velmora_drops_total counter\n"), 1);
}

void TestExposition::unknownValuesAreLeftOut() {
    Snapshot snapshot;
    RouterSnapshot r;
    r.router = QStringLiteral("new");
    snapshot.routers = {r};
    const QByteArray text = exposition(snapshot);
    QVERIFY(!text.contains("velmora_downstream_snr_margin_decibels{"));
    QVERIFY(!text.contains("velmora_quota_allowance_bytes{"));
    QVERIFY(text.contains("\nvelmora_readings_total{router=\"new\"} 0\n"));
    QVERIFY(text.contains("\nvelmora_last_reading_success{router=\"new\"} 0\n"));
}

void TestExposition::labelValuesAreEscaped() {
    QCOMPARE(labelValue(QStringLiteral("a\"b\\c\nd")), QByteArray("a\\\"b\\\\c\\nd"));
    Snapshot snapshot;
    snapshot.routers = {fullRouter(QStringLiteral("odd \"name\"\\\n"))};
    const QString problems = TestSupport::PromtoolProblems(exposition(snapshot));
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Every series the Grafana dashboard queries is one the collector serves.
void TestExposition::dashboardAsksForServedSeries() {
    QFile file(qEnvironmentVariable("VELMORA_SOURCE_DIR") +
               QStringLiteral("/packaging/velmora-grafana.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString dashboard = QString::fromUtf8(file.readAll());
    Snapshot snapshot;
    snapshot.routers = {fullRouter(QStringLiteral("home"))};
    const QString served = QString::fromUtf8(exposition(snapshot));
    const QRegularExpression name(QStringLiteral("velmora_[a-z_]+"));
    int names = 0;
    for (auto it = name.globalMatch(dashboard); it.hasNext(); ++names) {
        const QString series = it.next().captured();
        QVERIFY2(served.contains(QLatin1Char('\n') + series + QLatin1Char('{')) ||
                     served.contains(QLatin1Char('\n') + series + QLatin1Char(' ')),
                 qPrintable(series));
    }
    QVERIFY(names > 10);
}

QTEST_GUILESS_MAIN(TestExposition)
#include "tst_exposition.moc"
