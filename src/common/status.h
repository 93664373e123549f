#pragma once

#include <QString>

/// Texts the status bar shows, shared by every page, monitor and the command line.
namespace Status {

inline QString busy() {
    return QStringLiteral(" Busy ... please wait");
}
inline QString ready() {
    return QStringLiteral(" Ready");
}
inline QString routerError() {
    return QStringLiteral(" Error: Check IP address and/or SNMP community name");
}

} // namespace Status
