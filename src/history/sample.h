#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace History {

/// One sampling of the line. A figure the router did not give, or gave as a physically impossible
/// number, is missing rather than a number.
struct Sample {
    std::int64_t at = 0;                                  ///< seconds since 1970-01-01 UTC
    std::optional<double> downKbps, upKbps;               ///< sync rates
    std::optional<double> downAttenuation, upAttenuation; ///< dB
    std::optional<double> downSnr, upSnr;                 ///< noise margin, dB
    std::optional<double> downPower, upPower;             ///< output power, dBm
    std::optional<int> adslState;                         ///< 0 Idle, 1 Initialising, 2 Showtime
    std::optional<int> pppState;                          ///< ifOperStatus: 1 up, 2 down, ...
    std::optional<std::uint64_t> uptimeTicks;             ///< sysUpTime
    std::optional<std::uint64_t> inOctets, outOctets;     ///< the WAN counters as the ledger last read them
    std::optional<QString> ledgerDecision;                ///< "baseline", "growth", "wrap" or "restart"
    std::optional<double> addedBytes; ///< traffic the ledger counted since the last sample
    int samples = 1; ///< how many minute samples this one stands for (an hourly mean: up to 60)
};

/// The ranges a figure can physically take; outside them a reading is stored as missing.
namespace Plausible {
std::optional<double> rate(std::optional<double> kbps);      ///< 0 to 1 000 000 kbit/s
std::optional<double> attenuation(std::optional<double> db); ///< 0 to 120 dB
std::optional<double> snr(std::optional<double> db);         ///< -20 to 100 dB
std::optional<double> power(std::optional<double> dbm);      ///< -60 to 60 dBm
} // namespace Plausible

/// The sample with every impossible figure made missing.
Sample plausible(Sample sample);

/// The number at the start of a page text such as "31 dB", "8128 Kbps" or "-2 dB"; nothing for a
/// text without one ("------", "", "? [ x ]").
std::optional<double> numberIn(const QString &text);

/// The state number of a line status text: "Idle" 0, "Initialising" 1, "Showtime" 2.
std::optional<int> adslStateOf(const QString &status);
/// The status text of a state number.
QString adslStateText(int state);

} // namespace History
