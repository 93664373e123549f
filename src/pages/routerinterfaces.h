#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "pages/profile.h"

namespace Pages {

/// Which rows of the router's interface table are the LAN port, the PPP channel and the WAN link,
/// found by their descriptions. The indexes are the instance suffix appended to an ifTable column
/// ("1.3.6.1.2.1.2.2.1." + column + "." + index); "0" while not found.
struct RouterInterfaces {
    qint32 InterfaceCount = 0;
    QByteArray LanIndex = QByteArrayLiteral("0");
    QByteArray PppIndex = QByteArrayLiteral("0");
    QByteArray WanIndex = QByteArrayLiteral("0");
    QByteArray LanIfIndex; ///< ifIndex read at LanIndex when that row was found
    QByteArray PppIfIndex;
    QByteArray WanIfIndex;
    /// Where the ADSL page's figures come from, chosen at the first System page read of a router.
    RouterProfile Profile = RouterProfile::Maker;
    QString ProfileHost; ///< the router address `Profile` was chosen for; empty: not chosen yet

    /// Whether all three rows have been found, so the interface table need not be searched again.
    bool allFound() const { return LanIndex != "0" && PppIndex != "0" && WanIndex != "0"; }
};

} // namespace Pages
