#pragma once

#include <QString>
#include <cstdint>
#include <optional>

/// The collector's file descriptors: its limit, what it keeps for its own work, and how to tell a
/// failure of this process (none left, no memory) from one of the router.
namespace App {

/// The process's limit on open descriptors.
struct DescriptorLimit {
    std::uint64_t soft = 0;
    std::uint64_t hard = 0;
};

/// Raises the soft limit on open descriptors to the hard one (systemd starts services at 1024 with
/// far more allowed); the limits afterwards.
DescriptorLimit raiseDescriptorLimit();
/// The limits as they stand.
DescriptorLimit descriptorLimit();
/// Descriptors open in this process now, or nothing when that cannot be told.
std::optional<int> openDescriptors();

/// Empty while this process can still open a socket; else the system's reason ("Too many open
/// files", "Cannot allocate memory"): a reading that failed then failed here, not at the router.
QString localShortage();

/// Descriptors the collector keeps for its own work beside what it has open: SNMP sockets, each
/// router's history database and the writes of its settings file.
int reservedDescriptors(int routers);

/// How many connections the metrics endpoint may hold beside that reserve: at most `wanted`, or a
/// reason when the limit leaves it none.
struct EndpointAllowance {
    int connections = 0;
    QString problem;
};
EndpointAllowance endpointAllowance(const DescriptorLimit &limit, int open, int routers, int wanted);

} // namespace App
