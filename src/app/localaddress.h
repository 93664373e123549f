#pragma once

#include <QString>
#include <chrono>

#include <qcoro/qcorotask.h>

namespace App {

/// What `PCIP_Edit` shows when this computer has no IPv4 address to give.
inline const QString NoComputerAddressText = QStringLiteral("No IPv4 address found");

/// The IPv4 address this computer uses to reach `routerAddress` (a numeric address; names are not
/// looked up): the local end of a UDP socket connected to it, which sends nothing. Where that gives
/// none, the first IPv4 address of an interface that is up and not loopback; empty when there is
/// none. Waits at most `bound`.
QCoro::Task<QString> ComputerAddress(QString routerAddress, std::chrono::milliseconds bound);

} // namespace App
