#include "counters.h"

#include <cmath>
#include <cstdio>

#include "snmp/client.h"
#include "snmp/codec/ber.h"
#include "snmp/mib.h"

namespace Snmp {

namespace {

QString twoDigits(std::int64_t n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// Adds one to a string of decimal digits.
void increment(std::string &digits)
{
    for (auto i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
    digits.insert(digits.begin(), '1');
}

} // namespace

std::optional<std::uint64_t> CounterValue(QByteArrayView text)
{
    const auto value = Ber::parseWhole(text);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint64_t>(*value) & 0xFFFFFFFFu;
}

TickSplit SplitTicks(std::int64_t ticks)
{
    const std::int64_t s = ticks / 100;
    TickSplit t;
    t.days = s / 86400;
    t.hours = s / 3600 - 24 * t.days;
    t.mins = s / 60 - 1440 * t.days - 60 * t.hours;
    t.secs = s - 86400 * t.days - 3600 * t.hours - 60 * t.mins;
    return t;
}

QString FormatUptime(std::int64_t ticks)
{
    const auto t = SplitTicks(ticks);
    return twoDigits(t.days) + QStringLiteral(" days ") + twoDigits(t.hours) + QStringLiteral(" hours ")
           + twoDigits(t.mins) + QStringLiteral(" mins ") + twoDigits(t.secs) + QStringLiteral(" secs");
}

QString FormatElapsed(std::uint64_t now, std::uint64_t then)
{
    const auto difference = static_cast<std::int64_t>((now - then) & 0xFFFFFFFFu);
    const auto t = SplitTicks(difference);
    return twoDigits(t.days) + QLatin1Char(':') + twoDigits(t.hours) + QLatin1Char(':') + twoDigits(t.mins)
           + QLatin1Char(':') + twoDigits(t.secs);
}

QCoro::Task<QString> ElapsedSince(Client &client, QByteArray community, QString host, QByteArray stamp)
{
    const auto uptime = co_await client.SnmpGet(Mib::sysUpTime, community, host);
    if (!uptime.ok)
        co_return QString();
    const auto now = CounterValue(uptime.value);
    const auto then = CounterValue(stamp);
    if (!now || !then)
        co_return QString();
    co_return FormatElapsed(*now, *then);
}

std::optional<double> ParseNumber(const QString &text, const QLocale &locale)
{
    QLocale strict = locale;
    strict.setNumberOptions(strict.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString FormatDecimal4(double value, const QLocale &locale)
{
    // Round on the shortest decimal digits that identify the double (15 significant digits), so a
    // half such as 0.00005 rounds up as the user reads it and not as its binary neighbour would.
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string digits;
    const char *p = buffer;
    for (; *p != 'e'; ++p) {
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    }
    const int exponent = std::atoi(p + 1);
    // |value| = digits * 10^(exponent - 14); we want round(|value| * 10^4).
    const int shift = exponent - 14 + 4;
    std::string scaled;
    if (shift >= 0) {
        scaled = digits + std::string(static_cast<size_t>(shift), '0');
    } else if (-shift <= static_cast<int>(digits.size())) {
        const auto keep = digits.size() - static_cast<size_t>(-shift);
        scaled = digits.substr(0, keep);
        const bool roundUp = digits[keep] >= '5';
        if (scaled.empty())
            scaled = "0";
        if (roundUp)
            increment(scaled);
    } else {
        scaled = "0";
    }
    const auto first = scaled.find_first_not_of('0');
    scaled = first == std::string::npos ? std::string() : scaled.substr(first);
    const bool negative = value < 0 && !scaled.empty();
    if (scaled.size() < 4)
        scaled.insert(0, 4 - scaled.size(), '0');
    const auto integerDigits = scaled.size() - 4;

    QString text;
    if (negative)
        text += QLatin1Char('-');
    text += QString::fromLatin1(scaled.data(), static_cast<qsizetype>(integerDigits));
    text += locale.decimalPoint();
    text += QString::fromLatin1(scaled.data() + integerDigits, 4);
    return text;
}

std::optional<QString> FormatGbMb(const QString &bytes, const IspUnits &units, const QLocale &locale)
{
    const auto x = ParseNumber(bytes, locale);
    if (!x || !(units.BytesPerGigabyte > 0) || !(units.BytesPerMegabyte > 0))
        return std::nullopt;
    const double g = *x / units.BytesPerGigabyte;
    if (g > 1)
        return FormatDecimal4(g, locale) + QStringLiteral(" Gb");
    return FormatDecimal4(*x / units.BytesPerMegabyte, locale) + QStringLiteral(" Mb");
}

std::optional<QString> FormatMb(const QString &bytes, const IspUnits &units, const QLocale &locale)
{
    const auto x = ParseNumber(bytes, locale);
    if (!x || !(units.BytesPerMegabyte > 0))
        return std::nullopt;
    if (!(*x > 0))
        return QStringLiteral("0");
    return FormatDecimal4(*x / units.BytesPerMegabyte, locale);
}

} // namespace Snmp
