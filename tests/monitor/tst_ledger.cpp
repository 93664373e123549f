/*
 * Checks how traffic is booked against a quota from the router's byte counters. The first part
 * feeds OctetCounter::take scripted readings and compares its decisions and total; the rest runs
 * Quota::LedgerTick against a scripted SNMP agent or, for 64-bit counters, a router simulator. The
 * computer's clock, the router's uptime and the counters are moved separately, so a test has to
 * keep them in step unless their disagreement is the point. Further tests cover the monthly reset,
 * the stored state between two runs, the MB box, saving and the log text.
 */
#include <QRegularExpression>
#include <QTest>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "fixtures.h"
#include "monitor/quota.h"
#include "support/routersimpeer.h"

using namespace Monitor;
using namespace MonitorTests;
using TestSupport::ScriptedAgent;

namespace {
const QString Loopback = QStringLiteral("127.0.0.1");
// The row number that ends the counter object names in WanRouter::set().
const QByteArray Wan = QByteArrayLiteral("4");
const QLocale English(QLocale::English, QLocale::UnitedKingdom);
// 2^32, the amount a 32-bit counter loses when it wraps.
constexpr double Wrap32 = 4294967296.0;
const QDateTime Start(QDate(2026, 3, 2), QTime(12, 0));

/// One reading in a scripted sequence: seconds on the computer's clock since the start, sysUpTime in
/// seconds, the ifInOctets reading (none: the router does not answer), the sync rate in kbit/s.
struct Step {
    // May run backwards from one step to the next, which stands for a clock that was set back.
    int clockSeconds;
    // Multiplied by 100 to get ticks, so fractions such as 12.96 are allowed.
    double uptimeSeconds;
    // readings() skips a step without a value; wideCounterReadings() reads it unchecked, so its
    // rows must give one.
    std::optional<quint32> in;
    std::optional<double> kbps = std::nullopt;
    /// Seconds on the steady clock (none: not kept, as across two runs of the program).
    std::optional<int> steadySeconds = std::nullopt;
};

/// A router whose WAN counters, uptime and sync rate the test moves.
struct WanRouter {
    // Declared before the client, which takes its port from the agent.
    ScriptedAgent agent;
    // Short, because a silent router costs the test the full time-out.
    Snmp::UdpClient client = clientFor(agent, 400);
    Router router() { return Router{&client, "public", Loopback}; }
    // The uptime is in hundredths of a second. A test that moves the clock by 60 s adds 6000 here,
    // or the ledger may see a restart.
    void set(quint32 in, quint32 out, quint32 uptimeTicks) {
        agent.set("1.3.6.1.2.1.2.2.1.10.4", Snmp::Ber::Counter, unsignedContent(in));
        agent.set("1.3.6.1.2.1.2.2.1.16.4", Snmp::Ber::Counter, unsignedContent(out));
        agent.set("1.3.6.1.2.1.1.3.0", Snmp::Ber::TimeTicks, unsignedContent(uptimeTicks));
    }
    void rates(const QByteArray &down, const QByteArray &up) {
        agent.set("1.3.6.1.4.1.171.11.30.2.3.0", Snmp::Ber::OctetString, down);
        agent.set("1.3.6.1.4.1.171.11.30.2.2.0", Snmp::Ber::OctetString, up);
    }
    // Switching silence off returns the agent to the objects set on it.
    void silent(bool on) {
        if (on)
            agent.setHandler([](const Snmp::Message &, int) { return std::nullopt; });
        else
            agent.setHandler({});
    }
};

// Runs one reading on the usual WAN row to its end, so its result and the model can be checked
// straight away.
LedgerTickResult tick(Quota &quota, WanRouter &r, const QString &gigabytes = QStringLiteral("10")) {
    return QCoro::waitFor(quota.LedgerTick(r.router(), Wan, gigabytes));
}
} // namespace

// Lets Qt's meta-type system carry Step in the data columns. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(Step)

class TestLedger : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readings_data();
    void readings();
    void failedAndGarbledReadingsKeepTheBaseline();
    void anotherRouterStartsANewBaseline();
    void resetDue_data();
    void resetDue();
    void dayChangedAfterAResetWaitsForItsNextOccurrence();
    void closedForDaysOverTheResetDay();
    void calculateWithTheBoxUnchangedKeepsTheCount();
    void storedLedgerCountsTrafficWhileClosed();
    void storedLedgerAfterARestartWhileClosed();
    void readingTimeKeepsItsOffset_data();
    void readingTimeKeepsItsOffset();
    void editedMBUsedWins();
    void saveFallsDueAfterItsInterval();
    void logSaysWhatEachReadingAdded();
    void wideCounterReadings_data();
    void wideCounterReadings();
    void wideCountersFromTheSimulator();
};

// Each row gives the readings, the bytes counted after the last one, and one decision for each
// reading that was answered.
void TestLedger::readings_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<double>("counted");
    QTest::addColumn<QList<LedgerDecision>>("decisions");
    using D = LedgerDecision;

    QTest::newRow("plain growth") << QList<Step>{{0, 1000, 100}, {60, 1060, 5000}, {120, 1120, 90000}}
                                  << 89900.0 << QList<D>{D::Baseline, D::Growth, D::Growth};
    // 967296 bytes up to the wrap and 1000 after it make 968296.
    QTest::newRow("one wrap") << QList<Step>{{0, 1000, 4294000000u}, {60, 1060, 1000}}
                              << (Wrap32 - 4294000000.0 + 1000) << QList<D>{D::Baseline, D::Wrap};
    // 8 Mbit/s for 60 s carries at most 90 MB: a drop of 3.5 GB cannot be a wrap.
    QTest::newRow("wrap impossible at the sync rate")
        << QList<Step>{{0, 1000, 500000000u, 8000}, {60, 1060, 2000, 8000}} << 2000.0
        << QList<D>{D::Baseline, D::Restart};
    // The wrap would be 4967296 + 2000 bytes, well within the 60 MB that 8 Mbit/s carries in a
    // minute.
    QTest::newRow("wrap possible at the sync rate")
        << QList<Step>{{0, 1000, 4290000000u, 8000}, {60, 1060, 2000, 8000}} << (Wrap32 - 4290000000.0 + 2000)
        << QList<D>{D::Baseline, D::Wrap};
    // After a restart the counter began at 0, so the whole new reading counts, not a difference.
    QTest::newRow("restart, uptime back") << QList<Step>{{0, 90000, 3000000000u}, {60, 30, 70000}} << 70000.0
                                          << QList<D>{D::Baseline, D::Restart};
    // Up 10 s at the first reading; restarted within the minute, up 40 s at the next.
    QTest::newRow("restart, uptime forward but behind the clock")
        << QList<Step>{{0, 10, 2000000u}, {60, 40, 300000}} << 300000.0 << QList<D>{D::Baseline, D::Restart};
    // Uptime grew by 15 s while the clock moved 60 s, so the router restarted. The 1000 bytes
    // shown then and the growth of 39000 make 40000.
    QTest::newRow("two restarts in one interval")
        << QList<Step>{{0, 5, 900000u}, {60, 20, 1000}, {120, 80, 40000}} << 40000.0
        << QList<D>{D::Baseline, D::Restart, D::Growth};
    // Uptime is a 32-bit count of hundredths and turns over at 42949672.96 s, so falling from
    // 42949000 to 12.96 is no sign of a restart.
    QTest::newRow("uptime turns over after 497 days: no restart")
        << QList<Step>{{0, 42949000, 3000000000u}, {60, 12.96, 3000500000u}} << 500000.0
        << QList<D>{D::Baseline, D::Growth};
    // Unanswered steps yield no decision, and the next good reading counts from the last good one:
    // 91000 - 1000.
    QTest::newRow("failed readings in between") << QList<Step>{{0, 1000, 1000},
                                                               {60, 1060, std::nullopt},
                                                               {120, 1120, std::nullopt},
                                                               {180, 1180, 91000}}
                                                << 90000.0 << QList<D>{D::Baseline, D::Growth};
    // The clock says minus ten minutes, but uptime and counter both went up, so this is plain
    // growth.
    QTest::newRow("computer clock set back")
        << QList<Step>{{600, 1000, 1000}, {0, 1060, 3000}} << 2000.0 << QList<D>{D::Baseline, D::Growth};
    // The computer's clock steps forward while the program runs: the steady clock says a minute
    // passed, and a router up for days cannot have restarted in it.
    for (const int step : {12, 60, 3600}) {
        QTest::addRow("clock stepped %d s forward while running", step)
            << QList<Step>{{0, 90000, 3000000, 8000, 0}, {60 + step, 90060, 5600000, 8000, 60}} << 2600000.0
            << QList<D>{D::Baseline, D::Growth};
        // With these steps the computer's clock shows 48, 0 and -3540 s passed, while the steady
        // clock shows 60 each time.
        QTest::addRow("clock stepped %d s back while running", step)
            << QList<Step>{{0, 90000, 3000000, 8000, 0}, {60 - step, 90060, 5600000, 8000, 60}} << 2600000.0
            << QList<D>{D::Baseline, D::Growth};
        // Across two runs only the computer's clock tells the time: the router's uptime, longer
        // than the time that seems to have passed, says it did not restart.
        QTest::addRow("clock stepped %d s forward while closed", step)
            << QList<Step>{{0, 90000, 3000000, 8000}, {600 + step, 90600, 3150000, 8000}} << 150000.0
            << QList<D>{D::Baseline, D::Growth};
    }
    // 1 000 000 lower with the uptime running on: no wrap (4 GB in 5 s) and no new count from 0
    // (3 GB in 5 s): nothing the line could carry. Nothing is counted; it is the new baseline.
    QTest::newRow("a lower counter, uptime running on")
        << QList<Step>{{0, 90000, 3000000000u, 8000},
                       {5, 90005, 2999000000u, 8000},
                       {65, 90065, 2999500000u, 8000}}
        << 500000.0 << QList<D>{D::Baseline, D::Unexplained, D::Growth};
    // 8 Mbit/s for 60 s is 60 MB, so a growth of 2 GB is not believed and adds nothing.
    QTest::newRow("more growth than the line carries")
        << QList<Step>{{0, 90000, 1000, 8000}, {60, 90060, 2000000000u, 8000}} << 0.0
        << QList<D>{D::Baseline, D::Unexplained};
    // The uptime does prove a restart, but 2 GB in the 30 s since then is still more than the line
    // carries.
    QTest::newRow("restarted, with more than the line carried since")
        << QList<Step>{{0, 90000, 1000, 8000}, {60, 30, 2000000000u, 8000}} << 0.0
        << QList<D>{D::Baseline, D::Unexplained};
    // Eight hours passed on the clock and in the uptime alike, so a long gap alone does not make
    // the growth doubtful.
    QTest::newRow("computer asleep, router counting on")
        << QList<Step>{{0, 1000, 1000}, {28800, 29800, 4000000000u}} << 3999999000.0
        << QList<D>{D::Baseline, D::Growth};
}

// Works on the counter alone, with no agent, clock or Quota, so a failing row points at the
// booking rules.
void TestLedger::readings() {
    QFETCH(QList<Step>, steps);
    QFETCH(double, counted);
    QFETCH(QList<LedgerDecision>, decisions);

    OctetCounter counter;
    QList<LedgerDecision> seen;
    for (const Step &step : steps) {
        if (!step.in)
            continue; // a failed reading books nothing
        const double before = counter.Counted;
        const auto booked =
            counter.take(*step.in, ReadingTime{static_cast<std::uint64_t>(step.uptimeSeconds * 100),
                                               Start.addSecs(step.clockSeconds), step.kbps,
                                               step.steadySeconds
                                                   ? std::optional<std::int64_t>(*step.steadySeconds * 1000LL)
                                                   : std::nullopt});
        // Whatever the decision, a reading may not lower the total.
        QVERIFY(counter.Counted >= before);
        seen.append(booked.decision);
    }
    QCOMPARE(seen, decisions);
    // QCOMPARE allows doubles a tiny relative difference, which is far below one byte at these
    // sizes.
    QCOMPARE(counter.Counted, counted);
}

void TestLedger::failedAndGarbledReadingsKeepTheBaseline() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Quota quota(clock, English);
    r.set(1000, 500, 100000);
    // The first good reading sets the baseline that the later failures must not disturb.
    QVERIFY(tick(quota, r).read);

    r.silent(true);
    clock.set(Start.addSecs(60));
    auto result = tick(quota, r);
    QVERIFY(!result.read);
    // No answer leaves the last good counter value in place.
    QCOMPARE(quota.model().In.Now, 1000.0);

    r.silent(false);
    // Here the router answers, but with text instead of counters. That must fail like silence, and
    // the log has to say why.
    r.agent.set("1.3.6.1.2.1.2.2.1.10.4", Snmp::Ber::OctetString, "lots");
    r.agent.set("1.3.6.1.2.1.2.2.1.16.4", Snmp::Ber::OctetString, "");
    clock.set(Start.addSecs(120));
    result = tick(quota, r);
    QVERIFY(!result.read);
    QCOMPARE(quota.model().In.Now, 1000.0);
    QVERIFY(quota.ledgerLogText().contains(QStringLiteral("no byte counts")));

    // The uptime moves 18000 ticks, the 180 s since the baseline, so the ledger sees no restart.
    r.set(6000, 700, 100000 + 18000);
    clock.set(Start.addSecs(180));
    result = tick(quota, r);
    QVERIFY(result.read);
    // 5000 bytes in and 200 out, all since the first reading: the two failed ones lost nothing.
    QCOMPARE(result.added, 5200.0);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadUpload), 5200.0);
}

void TestLedger::anotherRouterStartsANewBaseline() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Quota quota(clock, English);
    r.set(1000, 0, 100000);
    tick(quota, r);
    // The WAN interface is found at another row (another router at the same address).
    r.agent.set("1.3.6.1.2.1.2.2.1.10.5", Snmp::Ber::Counter, unsignedContent(10));
    // Both counters of the new row have to exist for the reading to succeed.
    r.agent.set("1.3.6.1.2.1.2.2.1.16.5", Snmp::Ber::Counter, unsignedContent(0));
    clock.set(Start.addSecs(60));
    const auto result = QCoro::waitFor(quota.LedgerTick(r.router(), "5", QStringLiteral("10")));
    QVERIFY(result.read);
    // 10 is below the old 1000. Judged against the old row it would look like a wrap or a restart
    // and add bytes; a new row starts over instead.
    QCOMPARE(result.added, 0.0);
    QCOMPARE(quota.model().In.Now, 10.0);
}

void TestLedger::resetDue_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<QDateTime>("lastCheck");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("due");
    // The hour defaults to noon, so rows name it only where the time of day matters.
    const auto at = [](int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0)); };

    QTest::newRow("day 0 never") << 0 << at(2026, 1, 31) << at(2026, 3, 2) << false;
    // An hour after a check at 23:00 the day begins, and the reset is due from midnight on.
    QTest::newRow("on the day, first check") << 15 << at(2026, 6, 14, 23) << at(2026, 6, 15, 0) << true;
    QTest::newRow("on the day, checked already") << 15 << at(2026, 6, 15, 1) << at(2026, 6, 15, 9) << false;
    QTest::newRow("the day after, missed") << 15 << at(2026, 6, 14) << at(2026, 6, 16) << true;
    // A reset day the month does not have falls on the month's last day.
    QTest::newRow("29 in a common February: the 28th") << 29 << at(2027, 2, 27) << at(2027, 2, 28) << true;
    QTest::newRow("29 in a leap February") << 29 << at(2028, 2, 28) << at(2028, 2, 29) << true;
    QTest::newRow("29 in a leap February, not on the 28th")
        << 29 << at(2028, 2, 27) << at(2028, 2, 28) << false;
    QTest::newRow("30 in a common February") << 30 << at(2027, 2, 27) << at(2027, 2, 28) << true;
    QTest::newRow("30 in a leap February: the 29th") << 30 << at(2028, 2, 28) << at(2028, 2, 29, 1) << true;
    QTest::newRow("31 in a common February") << 31 << at(2027, 2, 27) << at(2027, 2, 28) << true;
    QTest::newRow("31 in a leap February: not the 28th") << 31 << at(2028, 2, 27) << at(2028, 2, 28) << false;
    QTest::newRow("31 in April: the 30th") << 31 << at(2026, 4, 29) << at(2026, 4, 30) << true;
    // The check on 30 April already covered day 31 for that month; the next occurrence is 31 May.
    QTest::newRow("31 in April, then May 1") << 31 << at(2026, 4, 30, 1) << at(2026, 5, 1) << false;
    QTest::newRow("30 in June") << 30 << at(2026, 6, 29) << at(2026, 6, 30) << true;
    // 1 January lies between the two checks, so the search has to cross the year.
    QTest::newRow("across the year") << 1 << at(2026, 12, 20) << at(2027, 1, 3) << true;
    QTest::newRow("new year's eve, day 31") << 31 << at(2026, 12, 30) << at(2026, 12, 31, 0) << true;
    QTest::newRow("closed from the 14th to the 17th") << 15 << at(2026, 7, 14) << at(2026, 7, 17) << true;
    // 15 June passed in between; 15 July has not come yet.
    QTest::newRow("closed for two months") << 15 << at(2026, 5, 20) << at(2026, 7, 10) << true;
    // Day 2 passed before the last check, so choosing it afterwards must not bring on a reset.
    QTest::newRow("day stepped to an earlier day")
        << 2 << at(2026, 6, 15, 10) << at(2026, 6, 15, 10) << false;
    QTest::newRow("day stepped to today") << 15 << at(2026, 6, 15, 10) << at(2026, 6, 15, 11) << false;
}

// A reset is due when the reset day, fitted to its month, falls after the date of the last check
// and not after now.
void TestLedger::resetDue() {
    QFETCH(int, day);
    QFETCH(QDateTime, lastCheck);
    QFETCH(QDateTime, now);
    QFETCH(bool, due);
    WanRouter r;
    r.set(0, 0, 100);
    FakeClock clock;
    clock.set(lastCheck);
    Quota quota(clock, English);
    quota.setResetDay(day);
    Settings::Ledger stored;
    // The last check reaches the quota as stored text, the way it would come from an earlier run.
    stored.lastCheck = lastCheck.toString(Qt::ISODateWithMs);
    quota.restoreLedger(stored, QStringLiteral("0"), QuotaData::DownloadOnly);
    QCOMPARE(quota.ResetDue(now), due);
}

void TestLedger::dayChangedAfterAResetWaitsForItsNextOccurrence() {
    WanRouter r;
    FakeClock clock;
    clock.set(QDateTime(QDate(2026, 6, 1), QTime(0, 0, 10)));
    Quota quota(clock, English);
    quota.setResetDay(1);
    Settings::Ledger stored;
    // One minute before the reset day begins, so the first tick on 1 June has a reset to do.
    stored.lastCheck = QDateTime(QDate(2026, 5, 31), QTime(23, 59)).toString(Qt::ISODateWithMs);
    quota.restoreLedger(stored, QStringLiteral("2048"), QuotaData::DownloadOnly);
    quint32 uptime = 100000;
    r.set(1000, 0, uptime);
    // Clears the 2048 MB restored above; what is counted from here on starts at 0.
    QVERIFY(tick(quota, r).reset);
    // The router's uptime moves with the clock.
    const auto moveTo = [&](const QDateTime &when, quint32 in) {
        // The elapsed time has to be taken before the clock is set, or it would always be 0.
        uptime += static_cast<quint32>(clock.now().secsTo(when) * 100);
        clock.set(when);
        r.set(in, 0, uptime);
    };

    // Traffic after the reset, then the day is stepped up and down on the 15th.
    moveTo(QDateTime(QDate(2026, 6, 15), QTime(10, 0)), 1000 + 300000000);
    tick(quota, r);
    const double used = quota.model().UsedBytes(QuotaData::DownloadOnly);
    QCOMPARE(used, 300000000.0);
    // On the 15th this tries days already past, today and tomorrow. None may reset, since the last
    // check was made the same day.
    for (const int day : {2, 15, 16, 1, 14}) {
        quota.setResetDay(day);
        // The counter stays where it was, so any change in the used bytes would come from the
        // reset logic.
        moveTo(clock.now().addSecs(60), 1000 + 300000000);
        QVERIFY2(!tick(quota, r).reset, qPrintable(QString::number(day)));
        QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), used);
    }
    quota.setResetDay(16);
    // The first minute of the 16th is the chosen day's next real occurrence.
    moveTo(QDateTime(QDate(2026, 6, 16), QTime(0, 1)), 1000 + 300000000);
    QVERIFY(tick(quota, r).reset);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 0.0);
}

void TestLedger::closedForDaysOverTheResetDay() {
    WanRouter r;
    FakeClock clock;
    clock.set(QDateTime(QDate(2026, 9, 17), QTime(8, 0)));
    Quota quota(clock, English);
    quota.setResetDay(15);
    Settings::Ledger stored;
    // Four days before now, with the 15th in between.
    stored.lastCheck = QDateTime(QDate(2026, 9, 13), QTime(22, 0)).toString(Qt::ISODateWithMs);
    quota.restoreLedger(stored, QStringLiteral("9000"), QuotaData::DownloadOnly);
    QStringList written;
    // Collects each date the quota asks to have stored, so a second write would show.
    quota.setLastResetDateWriter([&written](const QString &date) { written.append(date); });
    r.set(5000, 0, 100000);
    const auto result = tick(quota, r);
    QVERIFY(result.reset);
    // A reset also hands back the new text for the MB box.
    QCOMPARE(result.MBUsed_Edit.value_or(QString()), QStringLiteral("0"));
    // The date stored is the day the reset was carried out, the 17th, not the 15th it was due.
    QCOMPARE(written, QStringList{QStringLiteral("17/09/2026")});
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 0.0);
    clock.set(clock.now().addSecs(60));
    r.set(5000, 0, 106000);
    // The reset recorded the check, so the same missed day does not count twice.
    QVERIFY(!tick(quota, r).reset);
}

void TestLedger::calculateWithTheBoxUnchangedKeepsTheCount() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Quota quota(clock, English);
    r.set(1000, 0, 100000);
    // Starts at 100 MB used and takes the first reading as the baseline, so the 1000 already on
    // the counter is not counted.
    QCoro::waitFor(quota.CalcQuota_ButClick(r.router(), Wan, QStringLiteral("10"), QStringLiteral("100")));
    r.set(1000 + 1234567, 0, 106000);
    clock.set(Start.addSecs(60));
    tick(quota, r);
    const QString shown = quota.MBUsedText(QuotaData::DownloadOnly);
    // Tells the quota which text the box shows; the same text at the next Calculate then means the
    // user did not edit it.
    quota.setShownMBUsed(shown, QuotaData::DownloadOnly);
    // More traffic comes in before the user presses "Calculate" with the box as it is.
    r.set(1000 + 1234567 + 7654321, 0, 112000);
    clock.set(Start.addSecs(120));
    QCoro::waitFor(quota.CalcQuota_ButClick(r.router(), Wan, QStringLiteral("10"), shown));
    // A megabyte is 1048576 bytes here. 104857600 + 1234567 + 7654321 gives 113746488, so the late
    // traffic is kept too.
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 100 * 1048576.0 + 1234567 + 7654321);

    // A figure the user typed replaces the count.
    QCoro::waitFor(quota.CalcQuota_ButClick(r.router(), Wan, QStringLiteral("10"), QStringLiteral("50")));
    // An edited box wins over the count, and the traffic booked before is dropped.
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 50 * 1048576.0);
}

void TestLedger::storedLedgerCountsTrafficWhileClosed() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Settings::Ledger stored;
    QString mbUsed;
    {
        // Lives in its own scope, so that only the stored state and the box text reach the second
        // Quota, as after closing the program.
        Quota quota(clock, English);
        r.set(1000, 2000, 100000);
        QCoro::waitFor(
            quota.CalcQuota_ButClick(r.router(), Wan, QStringLiteral("10"), QStringLiteral("100")));
        r.set(1000 + 5000000, 2000, 106000);
        clock.set(Start.addSecs(60));
        tick(quota, r);
        stored = quota.ledgerState(QuotaData::DownloadOnly);
        mbUsed = quota.MBUsedText(QuotaData::DownloadOnly);
    }
    // The stored baseline is tied to the router's address and WAN row, so it is not applied to
    // another interface.
    QCOMPARE(stored.router, QStringLiteral("127.0.0.1 4"));
    // Closed for an hour while 40 MB came in.
    clock.set(Start.addSecs(3660));
    // 360000 ticks are the 3600 s the program was closed, which tells the ledger the router ran
    // on.
    r.set(1000 + 5000000 + 40000000, 2000, 106000 + 360000);
    Quota quota(clock, English);
    quota.restoreLedger(stored, mbUsed, QuotaData::DownloadOnly);
    // Restoring brings back the total before any reading is taken.
    QCOMPARE(quota.model().PriorUsedBytes, 100 * 1048576.0 + 5000000);
    const auto result = tick(quota, r);
    // The stored counter serves as the baseline, so the hour's traffic is the plain difference.
    QCOMPARE(result.added, 40000000.0);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 100 * 1048576.0 + 45000000);
}

void TestLedger::storedLedgerAfterARestartWhileClosed() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Settings::Ledger stored;
    // 1000 * 1048576 bytes, the same amount as the box text below, so the stored count is taken as
    // unedited.
    stored.usedBytes = QStringLiteral("1048576000");
    stored.router = QStringLiteral("127.0.0.1 4");
    stored.inOctets = QStringLiteral("3000000000");
    stored.outOctets = QStringLiteral("10");
    // 500000 s of uptime two hours ago, against 3600 s at the next reading, can only mean a
    // restart.
    stored.uptime = QStringLiteral("50000000");
    stored.readingTime = Start.addSecs(-7200).toString(Qt::ISODateWithMs);
    Quota quota(clock, English);
    quota.restoreLedger(stored, QStringLiteral("1000.0000"), QuotaData::DownloadOnly);
    r.set(20000, 30, 360000); // up for an hour: restarted while the program was closed
    const auto result = tick(quota, r);
    // The tick reports both directions, 20000 + 30, while the quota below counts downloads only.
    QCOMPARE(result.added, 20000.0 + 30.0);
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 1048576000.0 + 20000);
}

void TestLedger::readingTimeKeepsItsOffset_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<double>("added");
    // The last reading at 12:00 UTC; the program starts again at 12:10 UTC, 150 kB later. A router up
    // for 20 minutes restarted in the last hour if the stored time were an hour further back.
    QTest::newRow("UTC") << QStringLiteral("2026-03-02T12:00:00.000Z") << 150000.0;
    // The three rows name the same instant, so all must count the same 150000 bytes.
    QTest::newRow("Berlin, an hour ahead") << QStringLiteral("2026-03-02T13:00:00.000+01:00") << 150000.0;
    QTest::newRow("an hour behind") << QStringLiteral("2026-03-02T11:00:00.000-01:00") << 150000.0;
}

// The stored reading time carries its offset from UTC: a change of time zone between two runs
// moves no reading, so the router's uptime is judged against the time that really passed.
void TestLedger::readingTimeKeepsItsOffset() {
    QFETCH(QString, stored);
    QFETCH(double, added);
    WanRouter r;
    FakeClock clock;
    // The computer's clock gives local time, as the system's does.
    clock.set(QDateTime(QDate(2026, 3, 2), QTime(12, 10), QTimeZone::utc()).toLocalTime());
    Settings::Ledger state;
    state.usedBytes = QStringLiteral("1048576000");
    state.router = QStringLiteral("127.0.0.1 4");
    state.inOctets = QStringLiteral("3000000");
    state.outOctets = QStringLiteral("10");
    state.uptime = QStringLiteral("60000"); // up 10 minutes then, 20 now
    state.readingTime = stored;
    Quota quota(clock, English);
    quota.restoreLedger(state, QStringLiteral("1000.0000"), QuotaData::DownloadOnly);
    // The counter rises by 150000 and the uptime by 60000 ticks, the ten minutes between the two
    // readings.
    r.set(3000000 + 150000, 10, 120000);
    const auto result = tick(quota, r);
    // Read without its offset, a stored time could seem 70 minutes old. An uptime of 20 minutes
    // would then look like a restart and book the whole counter.
    QCOMPARE(result.added, added);
    QVERIFY2(!quota.ledgerLogText().contains(QStringLiteral("restarted")), qPrintable(quota.ledgerLogText()));
    // Written back with its offset (RFC 3339), whatever the local zone.
    const QString written = quota.ledgerState(QuotaData::DownloadOnly).readingTime;
    // Accepts Z or a signed hh:mm at the very end of the text.
    static const QRegularExpression offset(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$"));
    QVERIFY2(offset.match(written).hasMatch(), qPrintable(written));
    // QDateTime compares instants, so the check holds in whatever zone the test runs.
    QCOMPARE(QDateTime::fromString(written, Qt::ISODateWithMs), clock.now());
}

void TestLedger::editedMBUsedWins() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Settings::Ledger stored;
    // These are 1000 MB, while the box text passed to restoreLedger says 300: the user changed it
    // in between.
    stored.usedBytes = QStringLiteral("1048576000");
    stored.router = QStringLiteral("127.0.0.1 4");
    stored.inOctets = QStringLiteral("1000");
    stored.uptime = QStringLiteral("100000");
    stored.readingTime = Start.addSecs(-60).toString(Qt::ISODateWithMs);
    Quota quota(clock, English);
    quota.restoreLedger(stored, QStringLiteral("300"), QuotaData::DownloadOnly);
    // The box wins, giving 314572800 bytes instead of the stored count.
    QCOMPARE(quota.model().PriorUsedBytes, 300 * 1048576.0);
    r.set(9000, 0, 106000);
    const auto result = tick(quota, r);
    QCOMPARE(result.added, 0.0); // a fresh baseline
    // The 8000 bytes since the stored reading are not added, because the edited figure replaces
    // that baseline as well.
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadOnly), 300 * 1048576.0);
}

void TestLedger::saveFallsDueAfterItsInterval() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Quota quota(clock, English);
    // Seconds, so five of the one-minute ticks below.
    quota.setSaveInterval(300);
    r.set(1000, 0, 100000);
    QVERIFY(!tick(quota, r).saveDue); // a baseline counts nothing
    quint32 in = 1000;
    // Minus one stands for no save yet.
    int savedAt = -1;
    for (int minute = 1; minute <= 12; ++minute) {
        clock.set(Start.addSecs(60 * minute));
        in += 1000000;
        r.set(in, 0, 100000 + 6000 * minute);
        if (tick(quota, r).saveDue) {
            QVERIFY(savedAt < 0 || minute - savedAt >= 5);
            savedAt = minute;
            // Tells the quota that the caller has stored its state; the interval and the unsaved
            // traffic are judged from here.
            quota.markSaved();
        }
    }
    // A first save at minute 1 would lead to 6 and 11. Ending at 10 fits saves at 5 and 10, so the
    // interval holds before the first save too.
    QCOMPARE(savedAt, 10);
    quota.markSaved();
    // Nothing counted: nothing to save.
    clock.set(Start.addSecs(60 * 20));
    r.set(in, 0, 100000 + 6000 * 20);
    // Ten minutes have passed, but the counter did not move since the last reading.
    QVERIFY(!tick(quota, r).saveDue);
}

void TestLedger::logSaysWhatEachReadingAdded() {
    WanRouter r;
    FakeClock clock;
    clock.set(Start);
    Quota quota(clock, English);
    r.set(4294967000u, 0, 100000);
    tick(quota, r);
    clock.set(Start.addSecs(60));
    r.set(704, 0, 106000);
    tick(quota, r);
    const QString log = quota.ledgerLogText();
    QVERIFY2(log.contains(QStringLiteral("in 4294967000 (baseline, +0 bytes)")), qPrintable(log));
    // 296 bytes up to 2^32 plus 704 after it make 1000.
    QVERIFY2(log.contains(QStringLiteral("in 704 (wrap, +1000 bytes)")), qPrintable(log));
    // The log writes its time in this fixed form, although the quota was given a British locale.
    QVERIFY2(log.contains(QStringLiteral("2026-03-02 12:01:00")), qPrintable(log));
}

void TestLedger::wideCounterReadings_data() {
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<double>("counted");
    QTest::addColumn<QList<LedgerDecision>>("decisions");
    using D = LedgerDecision;
    // What would be a wrap of a 32-bit counter is, at 64 bits, a restart: the counter began again.
    QTest::newRow("lower reading, uptime on") << QList<Step>{{0, 1000, 4294000000u}, {60, 1060, 1000}}
                                              << 1000.0 << QList<D>{D::Baseline, D::Restart};
    // The uptime went back as well, and the result is the same: the new reading counts from 0.
    QTest::newRow("lower reading, uptime back")
        << QList<Step>{{0, 90000, 3000000}, {60, 30, 7000}} << 7000.0 << QList<D>{D::Baseline, D::Restart};
    QTest::newRow("growth") << QList<Step>{{0, 1000, 100}, {60, 1060, 5000}} << 4900.0
                            << QList<D>{D::Baseline, D::Growth};
}

void TestLedger::wideCounterReadings() {
    QFETCH(QList<Step>, steps);
    QFETCH(double, counted);
    QFETCH(QList<LedgerDecision>, decisions);
    OctetCounter counter;
    // Has to be set before the first reading, since it decides whether a lower value may be a
    // wrap.
    counter.width = CounterWidth::Bits64;
    QList<LedgerDecision> seen;
    for (const Step &step : steps) {
        // No steady clock is given, so time is judged by the computer's clock and the uptime.
        seen.append(counter
                        .take(*step.in, ReadingTime{static_cast<std::uint64_t>(step.uptimeSeconds * 100),
                                                    Start.addSecs(step.clockSeconds), step.kbps})
                        .decision);
    }
    QCOMPARE(seen, decisions);
    QCOMPARE(counter.Counted, counted);
}

void TestLedger::wideCountersFromTheSimulator() {
    // The standard data's WAN row (ppp1) is 5; its traffic stops so that only the test moves it.
    TestSupport::RouterSimPeer sim({QStringLiteral("--data"), QStringLiteral("standard")});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // With its own traffic running, the simulator would move the counter and the exact sums below
    // would fail.
    QVERIFY(sim.control("rate wan 0 0").startsWith("ok"));
    Snmp::UdpClientOptions options{sim.snmpPort(), std::chrono::milliseconds(2000)};
    // 64-bit counters do not exist in SNMP version 1, so the client has to use v2c.
    options.version = Snmp::Version::V2c;
    Snmp::UdpClient client(options);
    const Router router{&client, "public", Loopback};
    FakeClock clock;
    clock.set(Start);
    Quota quota(clock, English);
    // The simulator's WAN row is 5, so the tick() helper with its fixed row does not fit.
    const auto ledgerTick = [&] {
        return QCoro::waitFor(quota.LedgerTick(router, "5", QStringLiteral("100")));
    };

    QVERIFY(ledgerTick().read);
    // Shows that the ledger picked the 64-bit counter by itself.
    QCOMPARE(quota.model().In.width, CounterWidth::Bits64);
    // The simulator's starting value is not fixed here, so later checks are made relative to it.
    const double before = quota.model().In.Now;
    // 5 GB in one interval: past 2^32 at once, which the 32-bit counters could not tell from a wrap.
    QVERIFY(sim.control("traffic wan 5000000000 0").startsWith("ok"));
    clock.set(Start.addSecs(3600)); // an hour: time enough for the line to carry 5 GB
    auto result = ledgerTick();
    QVERIFY(result.read);
    // Cut to 32 bits, the same growth would show as 705032704.
    QCOMPARE(result.added, 5000000000.0);
    QCOMPARE(quota.model().In.Now, before + 5000000000.0);
    QVERIFY(!quota.ledgerLogText().contains(QStringLiteral("wrap")));

    // The counters begin again (a restart): what they show now is what came since.
    QVERIFY(sim.control("counter wan 1000 0").startsWith("ok"));
    clock.set(Start.addSecs(3660));
    result = ledgerTick();
    QVERIFY(result.read);
    // Lower than before, and a 64-bit counter is not taken to wrap, so all 1000 bytes are new.
    QCOMPARE(result.added, 1000.0);
    QVERIFY(quota.ledgerLogText().contains(QStringLiteral("router restarted")));
    // Both bookings add up; the restart did not touch what was counted before it.
    QCOMPARE(quota.model().UsedBytes(QuotaData::DownloadUpload), 5000001000.0);
    // The stored state says the readings were 64-bit, so the next run takes them up as such.
    const auto state = quota.ledgerState(QuotaData::DownloadUpload);
    // The mark is part of the stored router text, which for 32-bit counters ends at the row
    // number.
    QVERIFY(state.router.endsWith(QStringLiteral(" 64-bit")));
}

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
