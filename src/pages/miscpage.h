#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/helpcontext.h"
#include "pages/field.h"
#include "snmp/mib.h"

namespace Snmp {
class Client;
}

namespace Pages::MiscPage {

inline constexpr char CurrentAddress[] = "Current IP address";
/// The computer's address, the one it reaches the router from.
inline constexpr Field ComputerAddress{"PCIP_Edit", CurrentAddress};
/// The router's LAN address (IpAddress) and the one to give it.
inline constexpr Field RouterAddress{"CurrentIP_Edit", CurrentAddress, nullptr, Snmp::Mib::lanIpAddress};
inline constexpr Field NewAddress{"NewIP_Edit", "New IP address"};
inline constexpr Field CurrentPassword{"CurPwd_Edit", "Current password"};
inline constexpr Field NewPassword{"NewPwd_Edit", "New password"};
/// The directory the event log is saved to.
inline constexpr Field Directory{"DirectoryEdit", "Directory to save to:"};

/// Why `text` is not a dotted IPv4 address (four whole numbers from 0 to 255 joined by "."),
/// empty when it is one.
QString NewAddressProblem(const QString &text);

/// What the address change (`ChangeIP_ButClick`) leaves in the controls; a field without a value
/// leaves its control as it is.
struct ChangeResult {
    bool sent = false;                     ///< the set went out
    std::optional<QString> routerAddress;  ///< for `IPaddress_Edit` and `CurrentIP_Edit`
    std::optional<QString> newAddressText; ///< for `NewIP_Edit`
    QString status;                        ///< the status bar
    bool beep = false;
    QString message; ///< a message box, when nothing was sent
};

/// Sets the router's LAN address to `newAddress` at `host`, then reads it back from the new
/// address; the router address follows only when that read-back answers.
QCoro::Task<ChangeResult> ChangeIP_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                            QString newAddress, QChar mask);

} // namespace Pages::MiscPage
