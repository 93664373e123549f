#pragma once

#include <functional>

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <qcoro/qcorotask.h>

#include "common/units.h"
#include "pages/pageresult.h"
#include "pages/routerinterfaces.h"
#include "snmp/counters.h"

namespace Pages {

/// The Interfaces page: state and traffic of the LAN, PPP and WAN rows of the interface table.
namespace InterfacesPage {

inline constexpr int HelpContext = 140;

/// The time since a TimeTicks stamp ("00:03:25:07"), or the empty text; Snmp::ElapsedSince by default.
using ElapsedSinceFn =
    std::function<QCoro::Task<QString>(Snmp::Client &client, QByteArray community, QString host, QByteArray stamp)>;

/// Sets the three group titles (EthLAN_GBox, PPPLink_GBox, EthWAN_GBox), reads ifOperStatus of the
/// LAN row (the decisive read), then the PPP and WAN status and, column by column, last change,
/// MTU, bytes in and out, in and out errors, unknown protocols and output queue. Label names are
/// "LAN"/"PPP"/"WAN" + Status, Last, Mtu, BytesIn, BytesOut, InErrs, OutErrs, InU, OutQLen + "_Label".
/// A row that was not found ("0") is read at instance 0: its labels become empty.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               RouterInterfaces interfaces, Units::IspUnits units,
                               ElapsedSinceFn elapsedSince = Snmp::ElapsedSince, QLocale locale = QLocale());

} // namespace InterfacesPage
} // namespace Pages
