/*
 * Checks the metrics text that exposition() renders from a Snapshot. Each test builds a snapshot,
 * usually from fullRouter(), renders it, and then either hands the text to promtool through
 * TestSupport::PromtoolProblems or looks for exact sample lines in it. The dashboard test goes the
 * other way: it pulls metric names and direction values out of the shipped dashboard's queries and
 * requires the rendered text to offer them.
 */
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "metrics/exposition.h"
#include "support/dashboardqueries.h"
#include "support/programrun.h"

using namespace Metrics;

namespace {
// The figures within each direction differ from one another, so a mixed-up pair shows in the
// output. Their order is rate, noise margin, attenuation and output power, as directionIsALabel()
// expects them.
RouterSnapshot fullRouter(const QString &name) {
    RouterSnapshot r;
    r.router = name;
    r.identity = RouterIdentity{QStringLiteral("maker"), QStringLiteral("V2.03")};
    r.downstream = {1016000, 11, 32, 19};
    r.upstream = {104000, 14.5, 18, 12};
    r.adslShowtime = true;
    // False, not unset: a link known to be down has to be served as 0, which
    // samplesCarryTheRouterLabel() checks.
    r.pppUp = false;
    // This is 5 * 1073741824, past 2^32, so a figure cut to 32 bits or printed with an exponent
    // would fail the sample check.
    r.wanReceiveBytesTotal = 5368709120.0;
    r.wanTransmitBytesTotal = 12;
    r.quotaUsedBytes = 1234;
    r.quotaAllowanceBytes = 1073741824.0 * 50;
    r.pppDropsTotal = 2;
    r.readFailuresTotal = 1;
    r.localFailuresTotal = 3;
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
    // Qt Test runs a slot ending in _data first and then calls the slot of the same name once per
    // row.
    void promtoolAcceptsIt_data();
    void promtoolAcceptsIt();
    void samplesCarryTheRouterLabel();
    void directionIsALabel();
    void buildAndRouterInfo_data();
    void buildAndRouterInfo();
    void unknownValuesAreLeftOut();
    void labelValuesAreEscaped();
    void dashboardAsksForServedSeries();
};

void TestExposition::promtoolAcceptsIt_data() {
    QTest::addColumn<int>("routers");
    // With no routers the text must still be valid, though no sample has a router to belong to.
    QTest::newRow("none") << 0;
    QTest::newRow("one") << 1;
    QTest::newRow("three") << 3;
}

// An empty string from PromtoolProblems counts as acceptance; anything else becomes the failure
// message.
void TestExposition::promtoolAcceptsIt() {
    QFETCH(int, routers);
    Snapshot snapshot;
    snapshot.startTimeSeconds = 1765800000;
    for (int i = 0; i < routers; ++i)
        snapshot.routers.append(fullRouter(QStringLiteral("router-%1").arg(i)));
    // Only the row with three routers has an index 2 to replace. It mixes two full routers with
    // one that has counts but no line figures.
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
    // The newlines at both ends pin a whole line, so 11 cannot match the start of 110.
    QVERIFY(
        text.contains("\nvelmora_line_snr_margin_decibels{router=\"home\",direction=\"downstream\"} 11\n"));
    QVERIFY(
        text.contains("\nvelmora_line_snr_margin_decibels{router=\"office\",direction=\"upstream\"} 14.5\n"));
    QVERIFY(text.contains("\nvelmora_wan_receive_bytes_total{router=\"home\"} 5368709120\n"));
    QVERIFY(text.contains("\nvelmora_drops_total{router=\"office\",kind=\"router_silent\"} 1\n"));
    QVERIFY(text.contains("\nvelmora_ppp_up{router=\"home\"} 0\n"));
    QVERIFY(text.contains("\nvelmora_local_failures_total{router=\"home\"} 3\n"));
    QVERIFY(text.contains("# TYPE velmora_wan_transmit_bytes_total counter\n"));
    // Two routers share the family, yet its TYPE line may appear just once: the samples are
    // grouped by family, not by router.
    QCOMPARE(text.count("# TYPE velmora_drops_total counter\n"), 1);
}

// Each line figure is one family with both directions under it, not a family per direction.
void TestExposition::directionIsALabel() {
    Snapshot snapshot;
    snapshot.routers = {fullRouter(QStringLiteral("home"))};
    const QByteArray text = exposition(snapshot);
    QVERIFY(!text.contains("velmora_downstream_"));
    QVERIFY(!text.contains("velmora_upstream_"));
    // The values are kept as the text expected in the output, so 14.5 and 11 also check how
    // numbers are printed.
    const struct {
        const char *family;
        const char *down;
        const char *up;
    } expected[] = {
        {"velmora_line_rate_bytes_per_second", "1016000", "104000"},
        {"velmora_line_snr_margin_decibels", "11", "14.5"},
        {"velmora_line_attenuation_decibels", "32", "18"},
        {"velmora_line_output_power_dbm", "19", "12"},
    };
    for (const auto &family : expected) {
        // A QByteArray is needed here because two plain C strings cannot be joined with +.
        const QByteArray name(family.family);
        QCOMPARE(text.count("# TYPE " + name + " gauge\n"), 1);
        const QByteArray down = name + "{router=\"home\",direction=\"downstream\"} " + family.down + '\n';
        const QByteArray up = name + "{router=\"home\",direction=\"upstream\"} " + family.up + '\n';
        QVERIFY2(text.contains(down), down.constData());
        QVERIFY2(text.contains(up), up.constData());
        // Both directions follow their one HELP and TYPE.
        QVERIFY(text.indexOf(down) > text.indexOf("# TYPE " + name + ' '));
        // Together with the check before it this fixes the order TYPE, downstream, upstream.
        QVERIFY(text.indexOf(up) > text.indexOf(down));
    }
}

void TestExposition::buildAndRouterInfo_data() {
    QTest::addColumn<QString>("profile");
    QTest::addColumn<QString>("firmware");
    QTest::addColumn<QByteArray>("sample");
    QTest::newRow("maker")
        << QStringLiteral("maker") << QStringLiteral("V2.03")
        << QByteArray("velmora_router_info{router=\"home\",profile=\"maker\",firmware=\"V2.03\"} 1");
    // A missing firmware gives an empty label value; the sample itself is still served.
    QTest::newRow("standard without firmware")
        << QStringLiteral("standard") << QString()
        << QByteArray("velmora_router_info{router=\"home\",profile=\"standard\",firmware=\"\"} 1");
    // Without the C++ escapes the firmware reads v1 "beta"\2, and the label must carry v1
    // \"beta\"\\2.
    QTest::newRow("firmware to escape")
        << QStringLiteral("maker") << QStringLiteral("v1 \"beta\"\\2")
        << QByteArray(
               "velmora_router_info{router=\"home\",profile=\"maker\",firmware=\"v1 \\\"beta\\\"\\\\2\"} 1");
}

void TestExposition::buildAndRouterInfo() {
    QFETCH(QString, profile);
    QFETCH(QString, firmware);
    QFETCH(QByteArray, sample);
    Snapshot snapshot;
    snapshot.routers = {fullRouter(QStringLiteral("home"))};
    // Replaces the identity from fullRouter(), so only the profile and firmware vary between rows.
    snapshot.routers[0].identity = RouterIdentity{profile, firmware};
    const QByteArray text = exposition(snapshot);
    QVERIFY2(text.contains('\n' + sample + '\n'), text.constData());
    QVERIFY(text.contains("# TYPE velmora_router_info gauge\n"));
    // The version comes from a macro set at build time, while qVersion() names the Qt library
    // loaded at run time.
    const QByteArray build = "velmora_build_info{version=\"" + QByteArray(VELMORA_VERSION) + "\",qt=\"" +
                             QByteArray(qVersion()) + "\"} 1\n";
    // The build family has to open the text; a failure prints just the first 300 bytes.
    QVERIFY2(text.startsWith("# HELP velmora_build_info ") && text.contains(build),
             text.left(300).constData());
    const QString problems = TestSupport::PromtoolProblems(text);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

void TestExposition::unknownValuesAreLeftOut() {
    Snapshot snapshot;
    RouterSnapshot r;
    r.router = QStringLiteral("new");
    snapshot.routers = {r};
    // Guards the premise: a default RouterSnapshot has no identity, so leaving out the info sample
    // below is the right result.
    QVERIFY(!r.identity);
    const QByteArray text = exposition(snapshot);
    // The brace limits the check to samples; a HELP or TYPE line for the family would not fail it.
    QVERIFY(!text.contains("velmora_line_snr_margin_decibels{"));
    QVERIFY(!text.contains("velmora_router_info{"));
    QVERIFY(!text.contains("velmora_quota_allowance_bytes{"));
    // Counts start at a known 0 and are served, unlike figures that have never been read.
    QVERIFY(text.contains("\nvelmora_readings_total{router=\"new\"} 0\n"));
    QVERIFY(text.contains("\nvelmora_last_reading_success{router=\"new\"} 0\n"));
}

void TestExposition::labelValuesAreEscaped() {
    // A quote, a backslash and a line feed each become two characters, the line feed turning into
    // a backslash and an n.
    QCOMPARE(labelValue(QStringLiteral("a\"b\\c\nd")), QByteArray("a\\\"b\\\\c\\nd"));
    Snapshot snapshot;
    snapshot.routers = {fullRouter(QStringLiteral("odd \"name\"\\\n"))};
    const QString problems = TestSupport::PromtoolProblems(exposition(snapshot));
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// Every metric the Grafana dashboard queries is a family the collector serves, and a direction it
// asks for is one the line families carry.
void TestExposition::dashboardAsksForServedSeries() {
    const QStringList queries = TestSupport::DashboardQueries(TestSupport::ShippedDashboardPath());
    // Without a lower limit, an empty list of queries would let the loops below pass without
    // checking anything.
    QVERIFY(queries.size() > 10);

    Snapshot snapshot;
    RouterSnapshot full = fullRouter(QStringLiteral("home"));
    // fullRouter() does not set these four, and a figure that is not known may be left out, so
    // they get a 0 here.
    full.adslLossesTotal = full.pppLossesTotal = full.routerRestartsTotal = full.noAnswersTotal = 0;
    snapshot.routers = {full};
    const QString served = QString::fromUtf8(exposition(snapshot));
    const QRegularExpression name(QStringLiteral("velmora_[a-z_]+"));
    // Accepts = and =~, with the quote plain or preceded by a backslash. The capture ends at the
    // next quote or backslash, so direction=\"upstream\" yields upstream.
    const QRegularExpression direction(QStringLiteral("direction\\s*=~?\\s*\\\\?\"([^\"\\\\]*)"));
    int names = 0;
    for (const QString &query : std::as_const(queries)) {
        // The loop step counts each name found, for the check at the end.
        for (auto it = name.globalMatch(query); it.hasNext(); ++names) {
            const QString family = it.next().captured();
            // The space after the name stops a shorter name from passing as the prefix of a served
            // family.
            QVERIFY2(served.contains(QStringLiteral("\n# TYPE ") + family + QLatin1Char(' ')),
                     qPrintable(family + QStringLiteral(" in ") + query));
        }
        for (auto it = direction.globalMatch(query); it.hasNext();) {
            const QString value = it.next().captured(1);
            QVERIFY2(value == QLatin1String("downstream") || value == QLatin1String("upstream"),
                     qPrintable(query));
        }
    }
    // Shows that the name pattern really matched something in the queries.
    QVERIFY(names > 10);
}

QTEST_GUILESS_MAIN(TestExposition)
#include "tst_exposition.moc"
