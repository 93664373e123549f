/*
 * Turns the text of SNMP counters and tick stamps into numbers, and tick counts into readable
 * durations. The formatters share one split into days, hours, minutes and seconds, and differ only
 * in layout. ElapsedSince joins both halves: it reads the agent's uptime, parses it and the stamp
 * as 32-bit values, and formats the distance between them.
 */
#include "counters.h"

#include <charconv>

#include "snmp/client.h"
#include "snmp/codec/ber.h"
#include "snmp/mib.h"

namespace Snmp {

namespace {

// Two is a minimum width: 7 gives "07", but 120 days stay "120".
QString twoDigits(std::int64_t n) {
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<std::uint64_t> CounterValue(QByteArrayView text) {
    const auto value = Ber::parseWhole(text);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint64_t>(*value) & 0xFFFFFFFFu;
}

std::optional<std::uint64_t> Counter64Value(QByteArrayView text) {
    text = text.trimmed();
    std::uint64_t value = 0;
    const auto *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "12x" is caught only by comparing
    // the end pointer. A minus sign is no match for an unsigned type.
    if (text.isEmpty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

TickSplit SplitTicks(std::int64_t ticks) {
    const std::int64_t s = ticks / 100;
    TickSplit t;
    // Each unit subtracts the larger ones found before it, so the order matters. 12345678 ticks
    // are 123456 s: 1 day, 34 - 24 = 10 hours, 2057 - 1440 - 600 = 17 minutes, 36 seconds.
    t.days = s / 86400;
    t.hours = s / 3600 - 24 * t.days;
    t.mins = s / 60 - 1440 * t.days - 60 * t.hours;
    t.secs = s - 86400 * t.days - 3600 * t.hours - 60 * t.mins;
    return t;
}

QString FormatUptime(std::int64_t ticks) {
    const auto t = SplitTicks(ticks);
    return twoDigits(t.days) + QStringLiteral(" days ") + twoDigits(t.hours) + QStringLiteral(" hours ") +
           twoDigits(t.mins) + QStringLiteral(" mins ") + twoDigits(t.secs) + QStringLiteral(" secs");
}

QString FormatElapsed(std::uint64_t now, std::uint64_t then) {
    // With now 100 and then 4294967196, the masked difference is 200 ticks, shown as
    // "00:00:00:02".
    const auto difference = static_cast<std::int64_t>((now - then) & 0xFFFFFFFFu);
    const auto t = SplitTicks(difference);
    return twoDigits(t.days) + QLatin1Char(':') + twoDigits(t.hours) + QLatin1Char(':') + twoDigits(t.mins) +
           QLatin1Char(':') + twoDigits(t.secs);
}

// The texts are taken by value because the coroutine suspends at the request; `client` is a
// reference and must outlive the task.
QCoro::Task<QString> ElapsedSince(Client &client, QByteArray community, QString host, QByteArray stamp) {
    const auto uptime = co_await client.SnmpGet(Mib::sysUpTime, community, host);
    if (!uptime.ok)
        co_return QString();
    const auto now = CounterValue(uptime.value);
    const auto then = CounterValue(stamp);
    if (!now || !then)
        co_return QString();
    co_return FormatElapsed(*now, *then);
}

} // namespace Snmp
