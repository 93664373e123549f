#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include <qcoro/qcorotask.h>

namespace Snmp {

class Client;

/// A tick count split into whole days, hours, minutes and seconds (hundredths dropped).
struct TickSplit {
    std::int64_t days = 0, hours = 0, mins = 0, secs = 0;
};

/// The unsigned 32-bit reading of a Counter, Gauge or TimeTicks text: its low 32 bits, so a negative
/// text gives its value plus 4294967296. Nothing when the text is not a whole number.
std::optional<std::uint64_t> CounterValue(QByteArrayView text);

/// The unsigned 64-bit reading of a Counter64 text; nothing when the text is not a whole number
/// from 0 to 18446744073709551615.
std::optional<std::uint64_t> Counter64Value(QByteArrayView text);

/// Splits hundredths of a second into days, hours, minutes and seconds.
TickSplit SplitTicks(std::int64_t ticks);
/// "01 days 10 hours 17 mins 36 secs".
QString FormatUptime(std::int64_t ticks);
/// "01:10:17:36": the time from stamp `then` to `now`, both 32-bit tick readings. A stamp later than
/// now means the router's tick counter wrapped in between, so the difference is taken modulo 2^32.
QString FormatElapsed(std::uint64_t now, std::uint64_t then);
/// The time since a TimeTicks stamp, reading the router's sysUpTime; the empty text when sysUpTime
/// cannot be read or either reading is not a number.
QCoro::Task<QString> ElapsedSince(Client &client, QByteArray community, QString host, QByteArray stamp);

} // namespace Snmp
