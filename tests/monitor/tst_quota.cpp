/*
 * Tests quota tracking against a scripted SNMP router and a fake clock, from raw 32-bit counter
 * readings up to the labels and bar the user sees. The tests that involve a router follow one
 * path: set the counters, run a calculation to fix the baseline, move counters or clock, then run
 * an update or a timer tick and look at the display and model. Calculation comes first because
 * usage is the amount entered by the user plus the counter growth since that baseline. The
 * remaining tests exercise the wrap arithmetic, reset dates, unit sizes and date texts directly,
 * without a router.
 */
#include <QTest>

#include <qcoro/qcorotask.h>

#include "common/dates.h"
#include "fixtures.h"
#include "monitor/quota.h"

using namespace Monitor;
using namespace MonitorTests;
using TestSupport::ScriptedAgent;

namespace {
const QString Loopback = QStringLiteral("127.0.0.1");
// Interface index as text. It equals the last component of the two octet object identifiers set in
// WanRouter::counters(), so the two must change together.
const QByteArray Wan = QByteArrayLiteral("4");
const QLocale English(QLocale::English, QLocale::UnitedKingdom); // dd/MM/yyyy, "." decimals

/// A router whose WAN counters and uptime the test moves. Once silenced it answers nothing, and
/// reads give up after a short time-out instead of the usual one.
struct WanRouter {
    // Declared ahead of the clients because both are initialised from it, and members are
    // initialised in declaration order.
    ScriptedAgent agent;
    Snmp::UdpClient client = clientFor(agent);
    Snmp::UdpClient silentClient = clientFor(agent, 100);
    bool silent = false;
    // The returned Router is given a pointer to a client held in this struct, so it must not
    // outlive the struct. The client is chosen at the call, so a Router obtained before silence()
    // keeps the one with the usual time-out.
    Router router() { return Router{silent ? &silentClient : &client, "public", Loopback}; }
    void silence() {
        agent.setHandler([](const Snmp::Message &, int) { return std::nullopt; });
        silent = true;
    }
    // Replaces all three values together, as one consistent reading. The uptime is in hundredths
    // of a second, so a step of 100 means one second; a value lower than the previous one
    // simulates a router restart.
    void counters(quint32 in, quint32 out, quint32 uptime) {
        agent.set("1.3.6.1.2.1.2.2.1.10.4", Snmp::Ber::Counter, unsignedContent(in));
        agent.set("1.3.6.1.2.1.2.2.1.16.4", Snmp::Ber::Counter, unsignedContent(out));
        agent.set("1.3.6.1.2.1.1.3.0", Snmp::Ber::TimeTicks, unsignedContent(uptime));
    }
};

// The view of a user looking at the quota page: page active, monitoring timer off, and the chosen
// traffic direction.
QuotaView pageShown(QuotaData data = QuotaData::DownloadOnly) {
    return QuotaView{true, false, data};
}

// Runs the calculation coroutine to its end. waitFor spins an event loop meanwhile, so the UDP
// exchange can proceed, and the temporary Router stays alive until the whole expression is done.
QuotaResult calculate(Quota &quota, WanRouter &r, const QString &gigabytes, const QString &usedMb) {
    return QCoro::waitFor(quota.CalcQuota_ButClick(r.router(), Wan, gigabytes, usedMb));
}

// Runs one display refresh to its end. The defaults stand for a refresh from the page itself with
// the page shown, which is the case where the router is read and the display changes.
QuotaResult update(Quota &quota, WanRouter &r, Refresh::Caller caller = Refresh::Caller::PageControl,
                   QuotaView view = pageShown()) {
    return QCoro::waitFor(quota.QuotaClick(r.router(), Wan, caller, view));
}
} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to get its rows. The names must therefore match exactly, or the test runs without its
// data.
class TestQuota : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void counterFollowsReadings_data();
    void counterFollowsReadings();
    void displayByModel_data();
    void displayByModel();
    void wrapAndRestartKeepTheUsedAmount();
    void barRisesOnlyUnlessUpdateButton();
    void displaySkipped_data();
    void displaySkipped();
    void unknownWanInterfaceWarns();
    void silentRouter();
    void badBoxTextsChangeNothing_data();
    void badBoxTextsChangeNothing();
    void redefineUnits();
    void latestResetDate_data();
    void latestResetDate();
    void resetHappensOnceAndWritesTheDate();
    void missedResetIsMadeUp();
    void noResetWithoutHistoryBeforeTheDay();
    void shortDateRoundTrip_data();
    void shortDateRoundTrip();
    void mbUsedCarriedOver();
};

// Each row pairs counter readings with the uptime at the same position, so both lists must have
// equal length. A lower counter with a risen uptime is a wrap; a lower uptime is a restart.
void TestQuota::counterFollowsReadings_data() {
    QTest::addColumn<QList<quint32>>("readings");
    QTest::addColumn<QList<quint32>>("uptimes");
    QTest::addColumn<double>("counted");
    QTest::newRow("growth") << QList<quint32>{100, 250, 1000} << QList<quint32>{10, 20, 30} << 900.0;
    QTest::newRow("no change") << QList<quint32>{500, 500} << QList<quint32>{10, 20} << 0.0;
    // A 32-bit counter wraps at 4294967296, so the growth is 296 up to the wrap plus 200 after it,
    // 496 in total.
    QTest::newRow("wrap") << QList<quint32>{4294967000u, 200} << QList<quint32>{10, 20} << 496.0;
    // Five minutes apart: enough for a line to carry 4 GB.
    QTest::newRow("two wraps") << QList<quint32>{4294967000u, 200, 4294967295u, 5}
                               << QList<quint32>{1000, 31000, 61000, 91000} << 4294967597.0;
    QTest::newRow("restart, lower") << QList<quint32>{5000, 300} << QList<quint32>{900, 50} << 300.0;
    // The counter alone looks like plain growth of 2000, but the uptime fell from 900 to 50. The
    // counter began again at zero, so the whole 7000 is new traffic.
    QTest::newRow("restart, higher") << QList<quint32>{5000, 7000} << QList<quint32>{900, 50} << 7000.0;
    // 296 + 100 for the wrap, then 40 since the restart: 436.
    QTest::newRow("wrap then restart")
        << QList<quint32>{4294967000u, 100, 40} << QList<quint32>{10, 20, 5} << 436.0;
}

void TestQuota::counterFollowsReadings() {
    QFETCH(QList<quint32>, readings);
    QFETCH(QList<quint32>, uptimes);
    QFETCH(double, counted);
    OctetCounter counter;
    for (qsizetype i = 0; i < readings.size(); ++i) {
        const double before = counter.Counted;
        counter.take(readings[i], uptimes[i]);
        // Neither a wrap nor a restart may lower the total, or used quota would be handed back to
        // the user.
        QVERIFY(counter.Counted >= before);
    }
    QCOMPARE(counter.Counted, counted);
    // Base stays at the first reading and Now is the last raw one, even across wraps and restarts.
    // Now minus Base is therefore not the traffic; only Counted is.
    QCOMPARE(counter.Base, double(readings.first()));
    QCOMPARE(counter.Now, double(readings.last()));
}

// Growth is in bytes on top of the starting counters, and the default units are binary: 1 Gb is
// 1073741824 bytes and 1 Mb is 1048576. The bar shows the part used, while the text shows the part
// left.
void TestQuota::displayByModel_data() {
    QTest::addColumn<bool>("upload");
    QTest::addColumn<QString>("gigabytes");
    QTest::addColumn<QString>("usedMb");
    QTest::addColumn<quint32>("inGrowth");
    QTest::addColumn<quint32>("outGrowth");
    QTest::addColumn<int>("bar");
    QTest::addColumn<QString>("left");
    QTest::addColumn<BarColour>("colour");

    QTest::newRow("half, download only")
        << false << "4"
        << "0" << 2147483648u << 0u << 50 << "2.0000 Gb (50%)" << BarColour::Green;
    // The same download as the row before. Were the 1000000 uploaded bytes counted, the remaining
    // amount would drop below 2.0000 Gb.
    QTest::newRow("uploads not counted")
        << false << "4"
        << "0" << 2147483648u << 1000000u << 50 << "2.0000 Gb (50%)" << BarColour::Green;
    // Without any traffic the amount typed in still counts: 5120 Mb is 5 Gb, half of 10.
    QTest::newRow("used before counts") << false << "10"
                                        << "5120" << 0u << 0u << 50 << "5.0000 Gb (50%)" << BarColour::Green;
    // 64 % of 1073741824 is 687194767.36, so 687194768 is the first whole byte count to reach it.
    // What is left is 36 % of 1024 Mb, or 368.64. This row and the next pin the step from green to
    // yellow between 64 and 65.
    QTest::newRow("64 green") << false << "1"
                              << "0" << 687194768u << 0u << 64 << "368.6400 Mb (36%)" << BarColour::Green;
    QTest::newRow("65 yellow") << false << "1"
                               << "0" << 697932186u << 0u << 65 << "358.4000 Mb (35%)" << BarColour::Yellow;
    QTest::newRow("85 red") << false << "1"
                            << "0" << 912680551u << 0u << 85 << "153.6000 Mb (15%)" << BarColour::Red;
    // 1536 Mb used of 1024 leaves -512. The amount is shown with its sign, whereas the bar stops
    // at 100 and the percentage left at 0.
    QTest::newRow("over quota") << false << "1"
                                << "1536" << 0u << 0u << 100 << "-512.0000 Mb (0%)" << BarColour::Red;
    // 1 Gb each way makes 2 of 4 Gb. In this mode the remaining text carries no percentage.
    QTest::newRow("download and upload")
        << true << "4"
        << "0" << 1073741824u << 1073741824u << 50 << "2.0000 Gb" << BarColour::Green;
}

void TestQuota::displayByModel() {
    QFETCH(bool, upload);
    QFETCH(QString, gigabytes);
    QFETCH(QString, usedMb);
    QFETCH(quint32, inGrowth);
    QFETCH(quint32, outGrowth);
    QFETCH(int, bar);
    QFETCH(QString, left);
    QFETCH(BarColour, colour);

    WanRouter r;
    // Non-zero and unequal starting values show that growth is measured from the baseline, and
    // that the two directions keep separate baselines.
    r.counters(1000, 2000, 100);
    FakeClock clock;
    Quota quota(clock, English);
    const auto calc = calculate(quota, r, gigabytes, usedMb);
    QCOMPARE(calc.status, QStringLiteral(" Ready"));
    QVERIFY(!calc.message);
    QCOMPARE(quota.display().PercentUsed_Label, QStringLiteral("------")); // the calculation shows nothing

    // An hour later: time enough for the line to carry every row's traffic.
    r.counters(1000 + inGrowth, 2000 + outGrowth, 100 + 360000);
    const auto shown = update(quota, r, Refresh::Caller::PageControl,
                              pageShown(upload ? QuotaData::DownloadUpload : QuotaData::DownloadOnly));
    QCOMPARE(shown.status, QStringLiteral(" Ready"));
    QCOMPARE(shown.helpContext, std::optional<int>(120));
    QVERIFY(!shown.warning);
    QCOMPARE(quota.display().In_ProgressBar, bar);
    QCOMPARE(quota.display().PercentUsed_Label, QString::number(bar) + QLatin1Char('%'));
    QCOMPARE(quota.display().QuotaRemaining_Label, left);
    QCOMPARE(quota.display().barColour(), colour);
}

void TestQuota::wrapAndRestartKeepTheUsedAmount() {
    WanRouter r;
    r.counters(4294000000u, 10, 1000);
    FakeClock clock;
    Quota quota(clock, English);
    calculate(quota, r, QStringLiteral("4"), QStringLiteral("1024")); // 1 GiB used before
    const double before = 1073741824.0;

    r.counters(1000000, 20, 2000); // wrapped: 967296 + 1000000 bytes more
    update(quota, r);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), before + 1967296);

    r.counters(5000, 30, 50); // restarted: 5000 bytes since
    update(quota, r);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), before + 1972296);
    // The upload counter went 10, 20, then 30 after the restart, which gives 10 for the first step
    // and the full 30 for the second. Both directions have to notice the restart, though only the
    // download reading fell.
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadUpload), before + 1972296 + 10 + 30);

    // The uptime grew by only 10 ticks, so a wrap would mean 4294966296 bytes in a tenth of a
    // second. The uptime alone does not reveal this restart; the impossible rate does, and just
    // the 4000 bytes are added.
    r.counters(4000, 40, 60); // lower again, a wrap no line carries in 0.1 s: a restart after all
    update(quota, r);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), before + 1972296 + 4000);

    // 60040 ticks are about 600 seconds, long enough for a full counter round: 4294967296 - 4000 +
    // 1000 = 4294964296 bytes.
    r.counters(1000, 50, 60100); // lower after 10 minutes: a wrap
    update(quota, r);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), before + 1972296 + 4000 + 4294964296.0);
}

void TestQuota::barRisesOnlyUnlessUpdateButton() {
    WanRouter r;
    r.counters(0, 0, 100);
    FakeClock clock;
    Quota quota(clock, English);
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("0"));
    r.counters(536870912, 0, 100 + 360000); // 50 %, an hour later
    update(quota, r);
    QCOMPARE(quota.display().In_ProgressBar, 50);

    // The user re-calculates with less used: automatic updates keep the bar, Update lowers it.
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("0"));
    update(quota, r, Refresh::Caller::Timer, QuotaView{false, true, QuotaData::DownloadOnly});
    QCOMPARE(quota.display().In_ProgressBar, 50);
    // The amount left follows the model at once, a full 1024 Mb, but the percentage beside it goes
    // with the held bar: 100 - 50.
    QCOMPARE(quota.display().QuotaRemaining_Label, QStringLiteral("1024.0000 Mb (50%)"));
    const auto pressed = update(quota, r, Refresh::Caller::UpdateButton);
    QCOMPARE(pressed.helpContext, std::optional<int>(120));
    QCOMPARE(quota.display().In_ProgressBar, 0);
    QCOMPARE(quota.display().PercentUsed_Label, QStringLiteral("0%"));
}

// The last column tells whether the refresh asks the router at all. A hidden page is read only for
// the timer with monitoring on, and a quota of 0 stops the read even when the page is shown.
void TestQuota::displaySkipped_data() {
    QTest::addColumn<Refresh::Caller>("caller");
    QTest::addColumn<bool>("pageActive");
    QTest::addColumn<bool>("timerEnabled");
    QTest::addColumn<QString>("gigabytes");
    QTest::addColumn<bool>("reads");
    QTest::newRow("page hidden, window") << Refresh::Caller::Window << false << true << "1" << false;
    QTest::newRow("page hidden, tray timer, monitoring off")
        << Refresh::Caller::Timer << false << false << "1" << false;
    QTest::newRow("page hidden, timer, monitoring on")
        << Refresh::Caller::Timer << false << true << "1" << true;
    QTest::newRow("page shown, no quota") << Refresh::Caller::PageControl << true << false << "0" << false;
    QTest::newRow("page shown") << Refresh::Caller::Window << true << false << "1" << true;
}

void TestQuota::displaySkipped() {
    QFETCH(Refresh::Caller, caller);
    QFETCH(bool, pageActive);
    QFETCH(bool, timerEnabled);
    QFETCH(QString, gigabytes);
    QFETCH(bool, reads);
    WanRouter r;
    r.counters(0, 0, 100);
    FakeClock clock;
    Quota quota(clock, English);
    calculate(quota, r, gigabytes, QStringLiteral("0"));
    // The calculation has sent requests of its own, so the count is taken after it and only growth
    // beyond it belongs to the refresh.
    const auto asked = r.agent.requests().size();
    const auto result =
        update(quota, r, caller, QuotaView{pageActive, timerEnabled, QuotaData::DownloadOnly});
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    // A refresh by the timer must leave the help context unset, since the user did not ask for it;
    // other callers get one even when the read is skipped.
    QCOMPARE(result.helpContext.has_value(), caller != Refresh::Caller::Timer);
    QCOMPARE(r.agent.requests().size() > asked, reads);
}

// An answer that holds no number is not a failed read: the status stays ready, a warning is given
// and the labels keep their initial dashes.
void TestQuota::unknownWanInterfaceWarns() {
    WanRouter r;
    r.counters(0, 0, 100);
    FakeClock clock;
    Quota quota(clock, English);
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("0"));
    // WanIndex "0": the agent has no such row and answers with an empty value.
    const auto result =
        QCoro::waitFor(quota.QuotaClick(r.router(), "0", Refresh::Caller::PageControl, pageShown()));
    QCOMPARE(result.warning, std::optional<QString>(QStringLiteral("Value is not an integer error!")));
    QCOMPARE(result.status, QStringLiteral(" Ready"));
    QCOMPARE(quota.display().PercentUsed_Label, QStringLiteral("------"));

    // The calculation does not take an empty reading as a baseline.
    const auto calc =
        QCoro::waitFor(quota.CalcQuota_ButClick(r.router(), "0", QStringLiteral("2"), QStringLiteral("0")));
    QVERIFY(calc.message);
    // Still the first calculation's 1 Gb, not the 2 Gb just entered: the model is replaced only
    // once a usable reading has arrived.
    QCOMPARE(quota.model().QuotaBytes, 1073741824.0);
}

// No answer gives the same error status on both paths, but only the calculation, which the user
// started, beeps. The quota stays at 1 Gb although 5 was entered.
void TestQuota::silentRouter() {
    WanRouter r;
    r.counters(0, 0, 100);
    FakeClock clock;
    Quota quota(clock, English);
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("0"));
    r.silence();
    const auto shown = update(quota, r);
    QCOMPARE(shown.status, QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    QVERIFY(!shown.beep);
    const auto calc = calculate(quota, r, QStringLiteral("5"), QStringLiteral("0"));
    QCOMPARE(calc.status, QStringLiteral(" Error: Check IP address and/or SNMP community name"));
    QVERIFY(calc.beep);
    QCOMPARE(quota.model().QuotaBytes, 1073741824.0);
}

void TestQuota::badBoxTextsChangeNothing_data() {
    QTest::addColumn<QString>("gigabytes");
    QTest::addColumn<QString>("usedMb");
    QTest::addColumn<QString>("box");
    QTest::newRow("quota not a number") << "ten"
                                        << "0"
                                        << "Your full quota in gigabytes:";
    QTest::newRow("quota empty") << ""
                                 << "0"
                                 << "Your full quota in gigabytes:";
    QTest::newRow("quota negative") << "-1"
                                    << "0"
                                    << "Your full quota in gigabytes:";
    // The decimal separator here is a point, so a comma is refused rather than read as 15 or 1.5.
    QTest::newRow("quota with comma") << "1,5"
                                      << "0"
                                      << "Your full quota in gigabytes:";
    QTest::newRow("used not a number") << "10"
                                       << "12MB"
                                       << "Current used quota in megabytes:";
    QTest::newRow("used negative") << "10"
                                   << "-5"
                                   << "Current used quota in megabytes:";
}

void TestQuota::badBoxTextsChangeNothing() {
    QFETCH(QString, gigabytes);
    QFETCH(QString, usedMb);
    QFETCH(QString, box);
    WanRouter r;
    r.counters(100, 200, 100);
    FakeClock clock;
    Quota quota(clock, English);
    calculate(quota, r, QStringLiteral("3"), QStringLiteral("7"));
    const auto model = quota.model();
    const auto asked = r.agent.requests().size();
    // Moves the counters away from the first baseline of 100, so that a baseline taken by mistake
    // would show up as a changed In.Base.
    r.counters(900, 900, 200);

    const auto result = calculate(quota, r, gigabytes, usedMb);
    QVERIFY(result.message);
    QVERIFY2(result.message->contains(QLatin1Char('"') + box + QLatin1Char('"')),
             qPrintable(*result.message));
    QVERIFY(result.message->contains(QStringLiteral("Nothing was changed")));
    QCOMPARE(r.agent.requests().size(), asked); // checked before the router is asked
    QCOMPARE(quota.model().QuotaBytes, model.QuotaBytes);
    QCOMPARE(quota.model().PriorUsedBytes, model.PriorUsedBytes);
    QCOMPARE(quota.model().In.Base, model.In.Base);
}

void TestQuota::redefineUnits() {
    FakeClock clock;
    Quota quota(clock, English);
    QVERIFY(!quota.ReDefGB_ButClick(QStringLiteral("1000000000")));
    QCOMPARE(quota.units().BytesPerGigabyte, 1e9);
    // Covers empty, zero, negative, a valid number with trailing text, and plain words. Each
    // refusal must name the box and leave the earlier 1e9 in force.
    for (const auto *bad : {"", "0", "-1", "1e9x", "lots"}) {
        const auto message = quota.ReDefGB_ButClick(QLatin1String(bad));
        QVERIFY2(message && message->contains(QStringLiteral("\"ISP defines one gigabyte as\"")), bad);
        QCOMPARE(quota.units().BytesPerGigabyte, 1e9);
    }
    QVERIFY(!quota.ReDefMB_ButClick(QStringLiteral("1000000")));
    QCOMPARE(quota.units().BytesPerMegabyte, 1e6);
    const auto message = quota.ReDefMB_ButClick(QStringLiteral("x"));
    QVERIFY(message && message->contains(QStringLiteral("\"ISP defines one megabyte as\"")));
    QCOMPARE(quota.units().BytesPerMegabyte, 1e6);
}

// The reset day is cut to the length of the month in question. On 2 March with day 31 the March
// date is still ahead, so the latest one is February's, cut to the 28th. Day 0 means that no reset
// takes place.
void TestQuota::latestResetDate_data() {
    QTest::addColumn<QDate>("today");
    QTest::addColumn<int>("day");
    QTest::addColumn<QDate>("expected");
    QTest::newRow("never") << QDate(2025, 4, 10) << 0 << QDate();
    QTest::newRow("on the day") << QDate(2025, 4, 10) << 10 << QDate(2025, 4, 10);
    QTest::newRow("after the day") << QDate(2025, 4, 20) << 10 << QDate(2025, 4, 10);
    QTest::newRow("before the day") << QDate(2025, 4, 5) << 10 << QDate(2025, 3, 10);
    QTest::newRow("31 in April") << QDate(2025, 4, 30) << 31 << QDate(2025, 4, 30);
    QTest::newRow("31 before April's end") << QDate(2025, 4, 29) << 31 << QDate(2025, 3, 31);
    QTest::newRow("30 in February") << QDate(2025, 2, 28) << 30 << QDate(2025, 2, 28);
    QTest::newRow("29 in a leap February") << QDate(2024, 2, 29) << 29 << QDate(2024, 2, 29);
    QTest::newRow("31 in early March") << QDate(2025, 3, 2) << 31 << QDate(2025, 2, 28);
    QTest::newRow("across the year") << QDate(2025, 1, 3) << 15 << QDate(2024, 12, 15);
}

void TestQuota::latestResetDate() {
    QFETCH(QDate, today);
    QFETCH(int, day);
    QFETCH(QDate, expected);
    const auto due = Quota::LatestResetDate(today, day);
    // No date at all becomes a null QDate, which lets the "never" row use the same comparison as
    // the others.
    QCOMPARE(due.value_or(QDate()), expected);
}

void TestQuota::resetHappensOnceAndWritesTheDate() {
    WanRouter r;
    r.counters(1000, 0, 100);
    FakeClock clock;
    clock.set(QDateTime(QDate(2025, 4, 9), QTime(23, 0)));
    Quota quota(clock, English);
    quota.setResetDay(10);
    // The latest date due on 9 April is 10 March, the same as this one, so the first tick below
    // finds nothing to do.
    quota.setLastResetDate(QStringLiteral("10/03/2025"));
    QStringList written;
    quota.setLastResetDateWriter([&written](const QString &date) { written.append(date); });
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("512"));
    const QuotaView monitoring{false, true, QuotaData::DownloadOnly};

    auto tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"), monitoring));
    QVERIFY(!tick.reset);
    QCOMPARE(quota.display().In_ProgressBar, 50);
    QVERIFY(quota.QuotaResetDone());

    clock.set(QDateTime(QDate(2025, 4, 10), QTime(0, 1)));
    // Only the clock has moved, yet the answer changes: 10 April is now due and later than the
    // stored 10 March.
    QVERIFY(!quota.QuotaResetDone());
    r.counters(2000, 0, 200);
    tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"), monitoring));
    QVERIFY(tick.reset);
    QCOMPARE(tick.MBUsed_Edit, std::optional<QString>(QStringLiteral("0")));
    QVERIFY(tick.calculation && tick.calculation->status == QStringLiteral(" Ready"));
    QCOMPARE(written, QStringList{QStringLiteral("10/04/2025")});
    QCOMPARE(quota.display().LastResetDate_Label, QStringLiteral("10/04/2025"));
    // The bar drops from 50 to 0 although a timer tick caused it. A reset is an exception to the
    // rule that automatic refreshes only raise the bar.
    QCOMPARE(quota.display().In_ProgressBar, 0);
    QCOMPARE(quota.display().PercentUsed_Label, QStringLiteral("0%"));
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 0.0);
    QVERIFY(quota.QuotaResetDone());

    // Later ticks on the same day find the stored date equal to the one due. Without storing it,
    // every tick of that day would clear the usage again.
    for (int minute = 2; minute < 5; ++minute) {
        clock.set(QDateTime(QDate(2025, 4, 10), QTime(0, minute)));
        tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"), monitoring));
        QVERIFY(!tick.reset);
    }
    clock.set(QDateTime(QDate(2025, 4, 11), QTime(9, 0)));
    tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"), monitoring));
    QVERIFY(!tick.reset);
    QCOMPARE(written.size(), 1);
}

void TestQuota::missedResetIsMadeUp() {
    WanRouter r;
    r.counters(1000, 0, 100);
    FakeClock clock;
    clock.set(QDateTime(QDate(2025, 5, 3), QTime(8, 0))); // the program was off on April 30
    Quota quota(clock, English);
    quota.setResetDay(31);
    quota.setLastResetDate(QStringLiteral("31/03/2025"));
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("100"));
    auto tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"),
                                                      QuotaView{false, true, QuotaData::DownloadOnly}));
    QVERIFY(tick.reset);
    // The date of the actual reset is stored, not the missed 30 April. It is later than the date
    // due, which is what keeps the next tick from resetting again.
    QCOMPARE(quota.display().LastResetDate_Label, QStringLiteral("03/05/2025"));
    tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"),
                                                 QuotaView{false, true, QuotaData::DownloadOnly}));
    QVERIFY(!tick.reset);

    // The reset's calculation cannot reach the router: the new period still starts at 0.
    clock.set(QDateTime(QDate(2025, 5, 31), QTime(8, 0)));
    r.counters(900000, 0, 200);
    update(quota, r);
    QVERIFY(quota.model().UsedBytes(QuotaData::DownloadOnly) > 0);
    // Silenced only after usage has been seen above 0, so that the 0 checked below can come only
    // from the reset itself and not from a fresh baseline.
    r.silence();
    tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"),
                                                 QuotaView{false, true, QuotaData::DownloadOnly}));
    QVERIFY(tick.reset);
    QVERIFY(tick.calculation && tick.calculation->beep);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 0.0);
}

void TestQuota::noResetWithoutHistoryBeforeTheDay() {
    WanRouter r;
    r.counters(1000, 0, 100);
    FakeClock clock;
    clock.set(QDateTime(QDate(2025, 6, 20), QTime(8, 0)));
    Quota quota(clock, English);
    quota.setResetDay(15);
    // This text is not a date, so there is no earlier reset to compare with. 15 June has already
    // passed on the 20th, but the 300 Mb just entered must survive the tick.
    quota.setLastResetDate(QStringLiteral("------"));
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("300"));
    auto tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"),
                                                      QuotaView{false, true, QuotaData::DownloadOnly}));
    QVERIFY(!tick.reset);
    QCOMPARE(quota.model().PriorUsedBytes, 300.0 * 1048576);

    // With resets turned off, the tick on 15 July passes without one, even though the day matches
    // the earlier setting.
    quota.setResetDay(0);
    clock.set(QDateTime(QDate(2025, 7, 15), QTime(8, 0)));
    tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"),
                                                 QuotaView{false, true, QuotaData::DownloadOnly}));
    QVERIFY(!tick.reset);

    // Setting the day back on the day itself does not reset; its next occurrence does.
    quota.setResetDay(15);
    tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"),
                                                 QuotaView{false, true, QuotaData::DownloadOnly}));
    QVERIFY(!tick.reset);
    // Thirty seconds into the next 15th is enough; the reset depends on the date and not on a time
    // of day.
    clock.set(QDateTime(QDate(2025, 8, 15), QTime(0, 0, 30)));
    tick = QCoro::waitFor(quota.Quota_TimerTimer(r.router(), Wan, QStringLiteral("1"),
                                                 QuotaView{false, true, QuotaData::DownloadOnly}));
    QVERIFY(tick.reset);
}

void TestQuota::shortDateRoundTrip_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("en_GB") << QLocale(QLocale::English, QLocale::UnitedKingdom);
    QTest::newRow("en_US two-digit year") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

void TestQuota::shortDateRoundTrip() {
    QFETCH(QLocale, locale);
    // A day above 12 cannot pass for a month, so mixing up the two orders would fail here. The
    // year must also come back as 2026 from a two-digit text.
    const QDate date(2026, 1, 31);
    QCOMPARE(Dates::ParseShortDate(Dates::ShortDateText(date, locale), locale).value_or(QDate()), date);
    QVERIFY(!Dates::ParseShortDate(QStringLiteral("------"), locale));
}

void TestQuota::mbUsedCarriedOver() {
    WanRouter r;
    r.counters(0, 0, 100);
    FakeClock clock;
    Quota quota(clock, English);
    // Before any calculation there is no usage, and the text is a bare 0 without decimals.
    QCOMPARE(quota.MBUsedText(QuotaData::DownloadOnly), QStringLiteral("0"));
    calculate(quota, r, QStringLiteral("1"), QStringLiteral("1.5"));
    // 524288 bytes down are half a megabyte and 1048576 up are one, so the 1.5 entered becomes 2.0
    // for downloads alone and 3.0 for both directions.
    r.counters(524288, 1048576, 200);
    update(quota, r);
    QCOMPARE(quota.MBUsedText(QuotaData::DownloadOnly), QStringLiteral("2.0000"));
    QCOMPARE(quota.MBUsedText(QuotaData::DownloadUpload), QStringLiteral("3.0000"));
}

// Starts a core application without a GUI, so no display is needed, while the event loop that
// waitFor relies on is available. The moc include after it is required because the Q_OBJECT class
// is defined in a source file.
QTEST_GUILESS_MAIN(TestQuota)
#include "tst_quota.moc"
