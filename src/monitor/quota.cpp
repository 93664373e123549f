/*
 * Counts the bytes a router's WAN interface carried and sets them against a data quota. The read
 * routines fetch octet counters and then sysUpTime over SNMP; book hands them to
 * OctetCounter::take, where classify decides how much each reading adds. A calculation folds the
 * counted bytes into PriorUsedBytes and rebases both counters, so the used amount stays prior plus
 * counted. The routines suspend while the router answers, so they test a weak pointer to m_alive
 * before touching members again. m_generation tells a slow display or ledger reading that a newer
 * booking or a reset overtook it. ledgerState and restoreLedger carry the count from one run to
 * the next.
 */
#include "quota.h"

#include <algorithm>
#include <cmath>

#include "common/dates.h"
#include "common/status.h"
#include "snmp/client.h"
#include "snmp/counters.h"
#include "snmp/mib.h"

namespace Monitor {

namespace {

const QString Ready = Status::ready();
const QString RouterError = Status::routerError();
const QByteArray SysUpTime(Snmp::Mib::sysUpTime);
// 2^32 as a double, which is exact: a double holds whole numbers exactly up to 2^53.
constexpr double Wrap = 4294967296.0;
constexpr double FallbackKbps = 100000;
constexpr double RateMargin = 1.5;
constexpr double SlackBytes = 1048576;
// Both tolerances are added to the router's uptime before it counts as shorter than the time
// between readings. Over 3600 s they come to 10 + 72 = 82 s: a router up 3500 s is taken as
// restarted, one up 3520 s is not.
constexpr double ClockToleranceSeconds = 10;
constexpr double ClockToleranceShare = 0.02;
constexpr std::size_t LogLimit = 200;
constexpr std::uint64_t UptimeWrap = 4294967296ull;
constexpr std::uint64_t UptimeWrapWindow = 8640000; // a day in ticks
const QByteArray DownSpeed(Snmp::Mib::adslDownstreamRate);
const QByteArray UpSpeed(Snmp::Mib::adslUpstreamRate);

const char *decisionText(LedgerDecision decision) {
    switch (decision) {
    case LedgerDecision::Baseline:
        return "baseline";
    case LedgerDecision::Growth:
        return "growth";
    case LedgerDecision::Wrap:
        return "wrap";
    case LedgerDecision::Unexplained:
        return "more than the line could carry: nothing counted, a new baseline";
    case LedgerDecision::Restart:
        // Leaves the switch so that the return below ends the function on every path.
        break;
    }
    return "router restarted, counted from 0";
}

// A sync rate as the ADSL page shows it: digits, perhaps quoted.
std::optional<double> kbpsOf(const Snmp::GetResult &result) {
    // A failed get, a text that is no number and a rate of 0 all end as "no rate", for which
    // MaxBytesIn uses its fallback.
    if (!result.ok)
        return std::nullopt;
    QByteArray text = result.value;
    // The quotes must go before the conversion, which would refuse them: "8128" in quotes becomes
    // 8128.
    text.replace('"', QByteArray());
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && value > 0 ? std::optional<double>(value) : std::nullopt;
}

QByteArray inOctets(const QByteArray &wanIndex) {
    return Snmp::Mib::instance(Snmp::Mib::ifInOctets, wanIndex);
}

QByteArray outOctets(const QByteArray &wanIndex) {
    return Snmp::Mib::instance(Snmp::Mib::ifOutOctets, wanIndex);
}

QString notUsable(const QString &caption, const QString &text, const QString &what) {
    // The three texts go in with one arg call, which replaces all the places in a single pass.
    // With chained calls, a "%3" typed into the box would itself be replaced.
    return QStringLiteral("The box \"%1\" holds \"%2\", which is not %3. Nothing was changed.")
        .arg(caption, text, what);
}

} // namespace

BarColour BarColourFor(int position) {
    return Palette::quotaColour(position);
}

// At 8000 kbit/s, 100 s give 100,000,000 bytes, times 1.5 plus the slack 151,048,576. Negative
// seconds count as 0, so the limit never falls below SlackBytes.
double MaxBytesIn(double seconds, std::optional<double> kbps) {
    // With no rate from the router, a line ten times faster than any ADSL line.
    const double bitsPerSecond = (kbps && *kbps > 0 ? *kbps : FallbackKbps) * 1000.0;
    return std::max(seconds, 0.0) * bitsPerSecond / 8.0 * RateMargin + SlackBytes;
}

// Only decides; take applies the result. Whether the router restarted is settled before the
// reading is compared with Now, because a higher reading after a restart is not a plain
// difference: with Now at 1000 and a new reading of 5000, a restart adds 5000, not 4000.
CounterStep OctetCounter::classify(std::uint64_t reading, const ReadingTime &time) const {
    const auto value = static_cast<double>(reading);
    if (!known)
        return {LedgerDecision::Baseline, 0};
    bool restarted = false;
    // When the uptime went back this unsigned difference is meaningless, but it is never used
    // then: the block below either replaces it or marks a restart, for which upSeconds is 0.
    std::uint64_t upTicks = time.uptimeTicks - uptime;
    // A lower uptime is a turn only if the last one lay within a day of 2^32 and the new one is
    // less than a day. From 4294960000 to 5000 that gives 5000 + 7296 = 12296 ticks, or 122.96 s;
    // from 1000000 to 5000 it is a restart.
    if (time.uptimeTicks < uptime) {
        // sysUpTime itself is 32 bits and turns over after 497 days: that is no restart.
        if (uptime < UptimeWrap - UptimeWrapWindow || time.uptimeTicks >= UptimeWrapWindow)
            restarted = true;
        else
            upTicks = time.uptimeTicks + UptimeWrap - uptime;
    }
    const double upSeconds = restarted ? 0 : static_cast<double>(upTicks) / 100.0;
    // How long the router has been up: past its uptime's own turn, the last uptime and the growth.
    const double upNow = restarted ? static_cast<double>(time.uptimeTicks) / 100.0
                                   : static_cast<double>(uptime) / 100.0 + upSeconds;
    // The time between the readings: by the steady clock within one run; by the computer's clock
    // (an absolute time: it carries its offset from UTC) across runs; unknown when that went back.
    std::optional<double> elapsed;
    // Both readings need a steady time. restoreLedger sets none, so the first reading after
    // start-up is timed by the computer's clock.
    if (steadyMs && time.steadyMs)
        elapsed = static_cast<double>(*time.steadyMs - *steadyMs) / 1000.0;
    else if (at.isValid() && time.at.isValid())
        elapsed = static_cast<double>(at.msecsTo(time.at)) / 1000.0;
    // A clock that was set back tells nothing about the interval. The comparison with the uptime
    // is then skipped, and the limit rests on the uptime's growth alone.
    if (elapsed && *elapsed < 0)
        elapsed.reset();
    // Two restarts between readings leave the uptime ahead of the last one; but a router that has
    // been up for less than the time that passed restarted in it, and one up longer did not.
    if (!restarted && elapsed && upNow + ClockToleranceSeconds + *elapsed * ClockToleranceShare < *elapsed)
        restarted = true;
    // The limit here is worked out from the uptime, not from the time between readings, since the
    // counter can hold only what came after the restart.
    if (restarted) {
        // The counter began again at the restart: it holds what came since.
        if (value <= MaxBytesIn(std::max(upNow, 1.0), time.kbps))
            return {LedgerDecision::Restart, value};
        // Nothing is added, yet take still stores this reading as the last one, so the next
        // reading is measured from here.
        return {LedgerDecision::Unexplained, 0};
    }
    // Agents update uptime and counters in steps of up to a second.
    const double most = MaxBytesIn(std::max({upSeconds, elapsed.value_or(0.0), 1.0}), time.kbps);
    // Only a drop needs explaining as a wrap or a new start. An equal reading goes past this block
    // and is booked as Growth of 0.
    if (value < Now) {
        // 2^64 octets take centuries on any line: a 64-bit counter never wraps.
        const double wrapped = value + Wrap - Now;
        // The wrap is tried first. From 4294967000 to 1000 it means 1296 bytes, which fits. From
        // 5000000 to 4000000 it would mean 4293967296 bytes, far above the 91,048,576 that 60 s at
        // 8000 kbit/s allow, so the reading falls through and counts as a new start that adds
        // 4000000.
        if (width == CounterWidth::Bits32 && wrapped <= most)
            return {LedgerDecision::Wrap, wrapped};
        // A counter that began again within the interval (a new PPP link, a reset interface).
        if (value <= most)
            return {LedgerDecision::Restart, value};
        return {LedgerDecision::Unexplained, 0};
    }
    // The same limit holds for a rise, so a counter that jumps further than the line could carry
    // adds nothing.
    if (value - Now <= most)
        return {LedgerDecision::Growth, value - Now};
    return {LedgerDecision::Unexplained, 0};
}

CounterStep OctetCounter::take(std::uint64_t reading, const ReadingTime &time) {
    // Must come first: classify compares the reading with the fields that the lines below
    // overwrite.
    const CounterStep step = classify(reading, time);
    const auto value = static_cast<double>(reading);
    // Only a reading that starts a new baseline sets Base. Counted is left alone, so bytes booked
    // before a change of router stay in the used amount.
    if (!known)
        Base = value;
    Counted += step.added;
    known = true;
    Now = value;
    uptime = time.uptimeTicks;
    at = time.at;
    steadyMs = time.steadyMs;
    return step;
}

// Drops Counted, so a caller that wants to keep those bytes must take them into PriorUsedBytes
// first. Now stays, and the next reading is still measured from it.
void OctetCounter::rebase() {
    Base = Now;
    Counted = 0;
}

// The choice of data affects only the bytes counted since the last calculation; PriorUsedBytes is
// one figure for both. The out counter is booked under either choice, so switching shows its bytes
// at once.
double QuotaModel::UsedBytes(QuotaData data) const {
    double used = PriorUsedBytes + In.Counted;
    if (data == QuotaData::DownloadUpload)
        used += Out.Counted;
    return used;
}

// The clock is held by reference and by pointer, so it must outlive this object.
Quota::Quota(Clock &clock, QLocale locale)
    : m_clock(clock)
    , m_readingClock(&clock)
    , m_locale(locale) {}

// Gives the shortest digits that read back as the same number, without group separators. The
// options are set on a copy, so m_locale keeps its own.
QString Quota::numberText(double value) const {
    QLocale plain = m_locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> Quota::parseBox(const QString &text) const {
    return Units::ParseNumber(text, m_locale);
}

std::optional<QString> Quota::ReDefGB_ButClick(const QString &Gbytes_Edit) {
    const auto value = parseBox(Gbytes_Edit);
    // Written as a negation so that a NaN is refused as well.
    if (!value || !(*value > 0)) {
        return notUsable(QStringLiteral("ISP defines one gigabyte as"), Gbytes_Edit,
                         QStringLiteral("a number of bytes above 0 (such as 1073741824 or 1000000000)"));
    }
    // The quota and the used amount are kept in bytes and do not change here. The new unit applies
    // to texts formatted from now on and to the next calculation.
    m_units.BytesPerGigabyte = *value;
    return std::nullopt;
}

std::optional<QString> Quota::ReDefMB_ButClick(const QString &MBytes_Edit) {
    const auto value = parseBox(MBytes_Edit);
    if (!value || !(*value > 0)) {
        return notUsable(QStringLiteral("ISP defines one megabyte as"), MBytes_Edit,
                         QStringLiteral("a number of bytes above 0 (such as 1048576 or 1000000)"));
    }
    m_units.BytesPerMegabyte = *value;
    return std::nullopt;
}

// The router and the row are taken by value, because the coroutine outlives the call that started
// it and needs its own copies while it waits.
QCoro::Task<Quota::Readings> Quota::read(Router router, QByteArray wanIndex, bool withRates) {
    const std::weak_ptr<const bool> alive = m_alive;
    Readings r;
    // With v2c the 64-bit counters come first; a router without them (an empty or non-numeric
    // answer) is read through the 32-bit ones, as version 1 always is.
    if (router.client->version() == Snmp::Version::V2c) {
        const auto hcIn = co_await router.client->SnmpGet(
            Snmp::Mib::instance(Snmp::Mib::ifHCInOctets, wanIndex), router.community, router.host);
        // A failed get ends the reading instead of trying the 32-bit counters. Changing width
        // changes the source text, and book would then start a new baseline after a single lost
        // answer.
        if (!hcIn.ok || alive.expired())
            co_return r;
        if (Snmp::CounterValue(hcIn.value)) {
            const auto hcOut = co_await router.client->SnmpGet(
                Snmp::Mib::instance(Snmp::Mib::ifHCOutOctets, wanIndex), router.community, router.host);
            if (alive.expired())
                co_return r;
            co_return co_await finishRead(router, hcIn, hcOut, CounterWidth::Bits64, withRates);
        }
    }
    const auto in = co_await router.client->SnmpGet(inOctets(wanIndex), router.community, router.host);
    if (!in.ok || alive.expired())
        co_return r;
    // A failure here does not end the reading: finishRead leaves the out count empty and book
    // notes it as not read.
    const auto out = co_await router.client->SnmpGet(outOctets(wanIndex), router.community, router.host);
    if (alive.expired())
        co_return r;
    co_return co_await finishRead(router, in, out, CounterWidth::Bits32, withRates);
}

// The suffix is also read back: restoreLedger takes the width from the end of the stored text, so
// both places must use the same wording.
QString Quota::sourceOf(const Router &router, const QByteArray &wanIndex, CounterWidth width) {
    QString source = router.host + QLatin1Char(' ') + QString::fromLatin1(wanIndex);
    if (width == CounterWidth::Bits64)
        source += QStringLiteral(" 64-bit");
    return source;
}

QCoro::Task<Quota::Readings> Quota::finishRead(Router router, Snmp::GetResult in, Snmp::GetResult out,
                                               CounterWidth width, bool withRates) {
    const std::weak_ptr<const bool> alive = m_alive;
    Readings r;
    r.width = width;
    const auto up = co_await router.client->SnmpGet(SysUpTime, router.community, router.host);
    if (alive.expired())
        co_return r;
    // Stamped before the sync rates are fetched, so slow answers to those do not lengthen the
    // interval between readings.
    r.at = m_readingClock->now();
    r.steadyMs = m_readingClock->steadyMs();
    r.uptime = up.ok ? Snmp::CounterValue(up.value) : std::nullopt;
    // Without an uptime, restarts cannot be told from wraps, so the whole reading is given up. In
    // exchange, book may rely on an uptime whenever ok is set.
    if (!r.uptime)
        co_return r;
    r.ok = true;
    const auto counter = width == CounterWidth::Bits64 ? &Snmp::Counter64Value : &Snmp::CounterValue;
    // No check of in.ok is needed, since read has already returned when that get failed.
    r.in = counter(in.value);
    // A failed get leaves the count empty without setting notNumber, which is kept for an answer
    // that came but is no count.
    if (out.ok) {
        r.out = counter(out.value);
        r.notNumber = !r.out;
    }
    r.notNumber = r.notNumber || !r.in;
    // The rates go into members rather than into the reading, so later readings without rates are
    // still judged by the last ones fetched. A rate that cannot be read clears the old one.
    if (withRates) {
        const auto down = co_await router.client->SnmpGet(DownSpeed, router.community, router.host);
        if (alive.expired())
            co_return Readings{};
        m_downKbps = kbpsOf(down);
        const auto upRate = co_await router.client->SnmpGet(UpSpeed, router.community, router.host);
        if (alive.expired())
            co_return Readings{};
        m_upKbps = kbpsOf(upRate);
    }
    co_return r;
}

// Needs a reading with ok set, because the uptime is used without a test. Both counters are booked
// whatever the radio choice, and the sum of both is returned.
double Quota::book(const Readings &readings, const QString &source) {
    if (source != m_source) {
        // Another router or WAN row: its counters say nothing about the last ones.
        if (m_model.In.known || m_model.Out.known)
            log(QStringLiteral("readings from %1 instead of %2: a new baseline").arg(source, m_source));
        // Clearing known makes the next take a Baseline that adds 0. This also covers a change
        // between 32 and 64 bits, whose values cannot be subtracted from each other.
        m_model.In.known = false;
        m_model.Out.known = false;
        m_source = source;
    }
    QStringList parts;
    double added = 0;
    m_lastDecision.reset();
    const auto take = [&](OctetCounter &counter, std::optional<std::uint64_t> value,
                          std::optional<double> kbps, const char *name) {
        // The counter keeps its last value and its last time, so the next reading that does arrive
        // covers the whole gap.
        if (!value) {
            parts.append(QStringLiteral("%1 not read").arg(QLatin1String(name)));
            return;
        }
        // A counter read at the other width is a new baseline (the source said so already).
        counter.width = readings.width;
        const CounterStep step =
            counter.take(*value, ReadingTime{*readings.uptime, readings.at, kbps, readings.steadyMs});
        // The in counter is booked first, so its decision is the one kept; the out counter's is
        // kept only when in was not read.
        if (!m_lastDecision)
            m_lastDecision = step.decision;
        added += step.added;
        parts.append(QStringLiteral("%1 %2 (%3, +%4 bytes)")
                         .arg(QLatin1String(name), QString::number(*value),
                              QLatin1String(decisionText(step.decision)),
                              QString::number(step.added, 'f', 0)));
    };
    take(m_model.In, readings.in, m_downKbps, "in");
    take(m_model.Out, readings.out, m_upKbps, "out");
    parts.append(
        QStringLiteral("uptime %1").arg(Snmp::FormatUptime(static_cast<std::int64_t>(*readings.uptime))));
    log(parts.join(QStringLiteral(", ")));
    if (added > 0)
        m_unsaved = true;
    // Counts up even when nothing was added, because the baseline moved. QuotaClick and LedgerTick
    // drop a reading they began before this point.
    ++m_generation;
    return added;
}

void Quota::log(const QString &text) {
    m_log.push_back(LedgerEntry{m_readingClock->now(), text});
    while (m_log.size() > LogLimit)
        m_log.pop_front();
}

QString Quota::ledgerLogText() const {
    QStringList lines;
    for (const auto &entry : m_log)
        lines.append(entry.at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") +
                     entry.text);
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<QuotaResult> Quota::CalcQuota_ButClick(Router router, QByteArray wanIndex, QString GBQuota_Edit,
                                                   QString MBUsed_Edit) {
    QuotaResult result;
    // Turns away a second call while the first waits for the router. The flag is set only after
    // both boxes have passed, so a refused text cannot leave it set.
    if (m_calculating) {
        result.ran = false;
        co_return result;
    }
    const auto gigabytes = parseBox(GBQuota_Edit);
    // A quota of 0 is accepted; QuotaClick then returns without reading the router.
    if (!gigabytes || *gigabytes < 0) {
        result.status = Ready;
        result.message = notUsable(QStringLiteral("Your full quota in gigabytes:"), GBQuota_Edit,
                                   QStringLiteral("a number of gigabytes of 0 or more (such as 10 or %1)")
                                       .arg(m_locale.toString(2.5)));
        co_return result;
    }
    const auto megabytes = parseBox(MBUsed_Edit);
    if (!megabytes || *megabytes < 0) {
        result.status = Ready;
        result.message = notUsable(QStringLiteral("Current used quota in megabytes:"), MBUsed_Edit,
                                   QStringLiteral("a number of megabytes of 0 or more (such as 0 or 1500)"));
        co_return result;
    }

    m_calculating = true;
    const std::weak_ptr<const bool> alive = m_alive;
    const Readings r = co_await read(router, wanIndex, false);
    if (alive.expired()) {
        result.ran = false;
        co_return result;
    }
    // Cleared ahead of the returns below, so a failed reading does not block the next calculation.
    m_calculating = false;
    if (!r.ok) {
        result.status = RouterError;
        result.beep = true;
        co_return result;
    }
    if (!r.in) {
        result.status = Ready;
        result.message = QStringLiteral("The router gave no byte count for its WAN interface (the interface "
                                        "was not found), so the quota was not calculated.");
        co_return result;
    }
    // Booked before the used amount is worked out, so that traffic up to this reading is part of
    // it and the counters are rebased at this same point.
    book(r, sourceOf(router, wanIndex, r.width));
    // The box still shows what the ledger counted: keep the exact amount, including what came since.
    const bool unchanged = !m_shownMBUsed.isEmpty() && MBUsed_Edit == m_shownMBUsed;
    // Has to come before the rebase, which sets Counted to 0. For a changed box, 1500 at 1048576
    // bytes per megabyte gives 1,572,864,000 bytes; otherwise the amount is taken under the radio
    // choice the text was shown with.
    const double prior = unchanged ? m_model.UsedBytes(m_shownData) : *megabytes * m_units.BytesPerMegabyte;
    m_model.In.rebase();
    m_model.Out.rebase();
    m_model.QuotaBytes = *gigabytes * m_units.BytesPerGigabyte;
    m_model.PriorUsedBytes = prior;
    log(QStringLiteral("calculation: used %1 bytes from here on").arg(QString::number(prior, 'f', 0)));
    // Set even if no bytes came in, because the used amount and its baseline have changed.
    m_unsaved = true;
    result.status = Ready;
    co_return result;
}

QCoro::Task<> Quota::updateDisplay(Refresh::Caller caller) {
    if (!m_displayUpdate)
        co_return;
    // A copy: the task runs on its own and must not depend on this object once it is under way.
    const auto update = m_displayUpdate;
    co_await update(caller);
}

QCoro::Task<QuotaResult> Quota::QuotaClick(Router router, QByteArray wanIndex, Refresh::Caller caller,
                                           QuotaView view) {
    QuotaResult result;
    result.status = Ready;
    if (caller != Refresh::Caller::Timer)
        result.helpContext = 120;
    // The timer may update a page that is not in front; other callers need the Quota page to be
    // active.
    const bool go = view.quotaPageActive || (caller == Refresh::Caller::Timer && view.quotaTimerEnabled);
    // The test for a quota above 0 also keeps the division below from dividing by 0.
    if (!go || !(m_model.QuotaBytes > 0))
        co_return result;

    // Noted before the wait, to be compared with the count after it.
    const auto generation = m_generation;
    const std::weak_ptr<const bool> alive = m_alive;
    const Readings r = co_await read(router, wanIndex, false);
    if (alive.expired()) {
        result.ran = false;
        co_return result;
    }
    if (!r.ok) {
        result.status = RouterError;
        co_return result;
    }
    if (r.notNumber) {
        result.warning = QStringLiteral("Value is not an integer error!");
        co_return result;
    }
    // A calculation or another reading that came in meanwhile is newer: keep that one.
    if (generation == m_generation)
        book(r, sourceOf(router, wanIndex, r.width));

    // Taken from the model whether or not this reading was booked, so the display shows the newest
    // figure either way.
    const double used = m_model.UsedBytes(view.data);
    const double percentage = used / m_model.QuotaBytes * 100;
    const auto left = Units::FormatGbMb(numberText(m_model.QuotaBytes - used), m_units, m_locale);
    // Checks the range before the cast below, as converting a double that does not fit an int is
    // undefined in C++.
    if (!std::isfinite(percentage) || std::fabs(percentage) >= 2147483648.0 || !left) {
        result.warning = QStringLiteral("Division by zero error!");
        co_return result;
    }
    const int percent = static_cast<int>(std::trunc(percentage));
    // The bar only rises, unless the update button asked. At 40, a new figure of 39 leaves it at
    // 40 for the timer, while the button sets 39. A use of 130 percent shows as 100%.
    if (percent > m_display.In_ProgressBar || caller == Refresh::Caller::UpdateButton) {
        m_display.In_ProgressBar = std::clamp(percent, 0, 100);
        m_display.PercentUsed_Label = QString::number(m_display.In_ProgressBar) + QLatin1Char('%');
    }
    QString remaining = *left;
    // Worked out from the bar rather than from the new percentage, so the two texts agree: a bar
    // at 40 gives "(60%)".
    if (view.data == QuotaData::DownloadOnly)
        remaining +=
            QStringLiteral(" (") + QString::number(100 - m_display.In_ProgressBar) + QStringLiteral("%)");
    m_display.QuotaRemaining_Label = remaining;
    co_return result;
}

std::optional<QDate> Quota::LatestResetDate(const QDate &today, int resetDay) {
    if (resetDay <= 0 || !today.isValid())
        return std::nullopt;
    // A day past the month's end becomes its last day: 31 gives 30 April.
    const QDate thisMonth(today.year(), today.month(), std::min(resetDay, today.daysInMonth()));
    if (thisMonth <= today)
        return thisMonth;
    // The reset day is applied again to the earlier month. For day 31 on 10 March 2023, 31 March
    // is still ahead, so the result is 28 February.
    const QDate previous = today.addMonths(-1);
    return QDate(previous.year(), previous.month(), std::min(resetDay, previous.daysInMonth()));
}

void Quota::setLastResetDate(const QString &text) {
    m_display.LastResetDate_Label = text;
    m_lastReset = Dates::ParseShortDate(text, m_locale);
}

bool Quota::QuotaResetDone() const {
    const auto due = LatestResetDate(m_clock.now().date(), m_resetDay);
    // With reset day 0 there is no due date, and the answer is false.
    return due && m_lastReset && *m_lastReset >= *due;
}

bool Quota::ResetDue(const QDateTime &now) const {
    const auto due = LatestResetDate(now.date(), m_resetDay);
    if (!due)
        return false;
    // Without a last check (a settings file from before the ledger), the end of the last reset day
    // stands for it, so a reset missed while the program was closed is still made up.
    QDateTime since;
    if (m_lastCheck)
        since = *m_lastCheck;
    else if (m_lastReset)
        since = QDateTime(*m_lastReset, QTime(23, 59, 59, 999));
    else
        return false;
    // The start is excluded and the end included, so each reset moment is found once. With day 1,
    // a check at 23:59 on 31 May and the next at 00:01 on 1 June finds it; the check after that
    // starts from 00:01 and does not.
    return QDateTime(*due, QTime(0, 0)) > since && QDateTime(*due, QTime(0, 0)) <= now;
}

bool Quota::checkReset() {
    const QDateTime now = m_clock.now();
    const bool due = ResetDue(now);
    // Moved on even when nothing is due, and only after ResetDue has used the old value. The two
    // timers share it, so whichever ticks first does the reset and the other finds none.
    m_lastCheck = now;
    if (!due)
        return false;
    const QDate today = now.date();
    // The day the reset was carried out, not the day it fell due: a reset due on the 1st and made
    // up on the 5th shows the 5th.
    m_lastReset = today;
    m_display.LastResetDate_Label = Dates::ShortDateText(today, m_locale);
    m_model.PriorUsedBytes = 0;
    // The new period starts from the latest readings even when the calculation cannot reach the router.
    m_model.In.rebase();
    m_model.Out.rebase();
    // Makes QuotaClick and LedgerTick drop a reading that began in the old period.
    ++m_generation;
    m_display.PercentUsed_Label = QStringLiteral("0%");
    m_display.In_ProgressBar = 0;
    // The reset's calculation takes "0" from the box, not what the reading under way adds.
    m_shownMBUsed.clear();
    m_unsaved = true;
    log(QStringLiteral("reset day: a new quota period begins at 0"));
    return true;
}

QCoro::Task<QuotaTickResult> Quota::Quota_TimerTimer(Router router, QByteArray wanIndex, QString GBQuota_Edit,
                                                     QuotaView view) {
    QuotaTickResult tick;
    if (m_ticking) {
        tick.display.ran = false;
        co_return tick;
    }
    m_ticking = true;
    const std::weak_ptr<const bool> alive = m_alive;
    // The reset goes before the display update so that the update already shows the new period.
    // checkReset has emptied the model by itself, so the period begins even if the calculation
    // fails.
    if (checkReset()) {
        tick.reset = true;
        tick.MBUsed_Edit = QStringLiteral("0");
        tick.calculation = co_await CalcQuota_ButClick(router, wanIndex, GBQuota_Edit, QStringLiteral("0"));
        if (alive.expired())
            co_return QuotaTickResult{};
        if (m_writeResetDate)
            m_writeResetDate(m_display.LastResetDate_Label);
    }
    tick.display = co_await QuotaClick(router, wanIndex, Refresh::Caller::Timer, view);
    if (alive.expired())
        co_return QuotaTickResult{};
    // Stays set through the calculation and the display update, so a tick that comes during either
    // is turned away.
    m_ticking = false;
    co_return tick;
}

QCoro::Task<LedgerTickResult> Quota::LedgerTick(Router router, QByteArray wanIndex, QString GBQuota_Edit) {
    LedgerTickResult tick;
    if (m_ledgerReading) {
        tick.ran = false;
        co_return tick;
    }
    m_ledgerReading = true;
    const std::weak_ptr<const bool> alive = m_alive;
    if (checkReset()) {
        tick.reset = true;
        tick.MBUsed_Edit = QStringLiteral("0");
        tick.calculation = co_await CalcQuota_ButClick(router, wanIndex, GBQuota_Edit, QStringLiteral("0"));
        if (alive.expired())
            co_return LedgerTickResult{};
        if (m_writeResetDate)
            m_writeResetDate(m_display.LastResetDate_Label);
    }
    // Without a usable row the reading is skipped, but the reset above and the save check below
    // still take place.
    if (wanIndex != "0" && !wanIndex.isEmpty()) {
        // Noted after the reset's calculation, which books a reading and counts the generation up
        // itself. Noted any earlier, it would make this tick drop its own reading.
        const auto generation = m_generation;
        const Readings r = co_await read(router, wanIndex, true);
        if (alive.expired())
            co_return LedgerTickResult{};
        if (!r.ok) {
            log(QStringLiteral("no answer from the router: nothing booked"));
        } else if (!r.in && !r.out) {
            log(QStringLiteral("the router gave no byte counts: nothing booked"));
        } else if (generation == m_generation) {
            tick.read = true;
            tick.added = book(r, sourceOf(router, wanIndex, r.width));
            if (m_ledgerObserver)
                m_ledgerObserver(LedgerBooking{
                    r.at, r.in, r.out, m_lastDecision.value_or(LedgerDecision::Baseline), tick.added});
        }
    }
    const QDateTime now = m_readingClock->now();
    // The first tick only starts the waiting time, so a save falls due a full interval later and
    // not at once.
    if (!m_lastSave.isValid())
        m_lastSave = now;
    // m_unsaved is not cleared here: saveDue comes again with each tick until markSaved is called.
    // The LL makes the product 64 bits wide.
    tick.saveDue = m_unsaved && (!m_lastSave.isValid() || m_lastSave.msecsTo(now) >= m_saveSeconds * 1000LL);
    m_ledgerReading = false;
    co_return tick;
}

// restoreLedger formats the stored bytes in the same way and compares the result with this text,
// so the two must change together.
QString Quota::MBUsedText(QuotaData data) const {
    return Units::FormatMb(numberText(m_model.UsedBytes(data)), m_units, m_locale)
        .value_or(QStringLiteral("0"));
}

Settings::Ledger Quota::ledgerState(QuotaData data) const {
    Settings::Ledger state;
    state.saveSeconds = m_saveSeconds;
    const bool known = m_model.In.known;
    // Left empty until the in counter has been read; restoreLedger then falls back on the rounded
    // megabytes.
    state.usedBytes = known ? QString::number(m_model.UsedBytes(data), 'f', 0) : QString();
    if (known) {
        state.router = m_source;
        // Written as plain digits without an exponent, because restoreLedger reads them back as a
        // whole number.
        state.inOctets = QString::number(m_model.In.Now, 'f', 0);
        state.outOctets = m_model.Out.known ? QString::number(m_model.Out.Now, 'f', 0) : QString();
        // Uptime and time are stored once, from the in counter, and restoreLedger gives them to
        // the out counter too.
        state.uptime = QString::number(m_model.In.uptime);
        // With its offset from UTC (RFC 3339), so that a change of time zone moves no reading.
        const QDateTime at = m_model.In.at;
        state.readingTime = at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
    }
    if (m_lastCheck)
        state.lastCheck = m_lastCheck->toString(Qt::ISODateWithMs);
    return state;
}

// Works from the roughest figure to the most exact, and each early return keeps what was taken so
// far. The units must be set before this call, as they are used both to convert the megabytes and
// to compare the texts.
void Quota::restoreLedger(const Settings::Ledger &state, const QString &MBUsed, QuotaData data) {
    m_saveSeconds = state.saveSeconds;
    const QDateTime check = QDateTime::fromString(state.lastCheck, Qt::ISODateWithMs);
    if (check.isValid())
        m_lastCheck = check;
    m_shownMBUsed = MBUsed;
    m_shownData = data;
    if (const auto megabytes = parseBox(MBUsed); megabytes && *megabytes >= 0)
        m_model.PriorUsedBytes = *megabytes * m_units.BytesPerMegabyte;
    bool ok = false;
    const double used = state.usedBytes.toDouble(&ok);
    // "MBUsed" edited by hand since (or the units changed): the file's figure wins, from a new baseline.
    if (!ok || used < 0 || Units::FormatMb(numberText(used), m_units, m_locale) != MBUsed)
        return;
    m_model.PriorUsedBytes = used;
    if (state.router.isEmpty())
        return;
    const CounterWidth width =
        state.router.endsWith(QStringLiteral(" 64-bit")) ? CounterWidth::Bits64 : CounterWidth::Bits32;
    // A 32-bit value above 4294967295 is refused, since no such counter could have given it.
    const auto number = [width](const QString &text) -> std::optional<std::uint64_t> {
        bool valid = false;
        const qulonglong value = text.toULongLong(&valid);
        return valid && (width == CounterWidth::Bits64 || value <= 0xFFFFFFFFull)
                   ? std::optional<std::uint64_t>(value)
                   : std::nullopt;
    };
    const auto in = number(state.inOctets);
    const auto uptime = number(state.uptime);
    const QDateTime at = QDateTime::fromString(state.readingTime, Qt::ISODateWithMs);
    // The used amount stands without these, and the next reading just becomes a baseline.
    if (!in || !uptime || !at.isValid())
        return;
    // steadyMs stays empty, since a steady time from another run means nothing here. Traffic from
    // while the program was closed is counted by the first reading: 1000 stored and 5000 read add
    // 4000 if the line could carry it.
    const auto restore = [&](OctetCounter &counter, std::uint64_t value) {
        counter.known = true;
        counter.Now = counter.Base = static_cast<double>(value);
        counter.Counted = 0;
        counter.uptime = *uptime;
        counter.at = at;
        counter.width = width;
    };
    restore(m_model.In, *in);
    if (const auto out = number(state.outOctets))
        restore(m_model.Out, *out);
    // Must equal what sourceOf builds for the same router, row and width; otherwise book drops the
    // counters restored here and starts a new baseline.
    m_source = state.router;
    log(QStringLiteral("taken up where the last run stopped: in %1, out %2, %3 bytes used")
            .arg(state.inOctets, state.outOctets, state.usedBytes));
}

} // namespace Monitor
