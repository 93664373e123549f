#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace Snmp {
class Client;
}

namespace Pages::MiscPage {

inline constexpr int HelpContext = 200;
/// The router's LAN address (IpAddress) in the router maker's MIB.
inline constexpr char LanAddressOid[] = "1.3.6.1.4.1.171.11.30.4.1.1.2.1";

/// Why `text` is not a dotted IPv4 address (four whole numbers from 0 to 255 joined by "."),
/// empty when it is one.
QString NewAddressProblem(const QString &text);

/// What the address change (`ChangeIP_ButClick`) leaves in the controls; a field without a value
/// leaves its control as it is.
struct ChangeResult {
    bool sent = false;                      ///< the set went out
    std::optional<QString> routerAddress;   ///< for `IPaddress_Edit` and `CurrentIP_Edit`
    std::optional<QString> newAddressText;  ///< for `NewIP_Edit`
    QString status;                         ///< the status bar
    bool beep = false;
    QString message;                        ///< a message box, when nothing was sent
};

/// Sets the router's LAN address to `newAddress` at `host`, then reads it back from the new
/// address; the router address follows only when that read-back answers.
QCoro::Task<ChangeResult> ChangeIP_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                            QString newAddress, QChar mask);

} // namespace Pages::MiscPage
