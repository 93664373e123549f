#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

#include "common/helpcontext.h"
#include "common/units.h"
#include "pages/field.h"
#include "pages/pageresult.h"
#include "pages/routerinterfaces.h"
#include "snmp/counters.h"
#include "snmp/mib.h"

namespace Pages {

/// The Interfaces page: state and traffic of the LAN, PPP and WAN rows of the interface table.
namespace InterfacesPage {

/// The values shown for each interface, in reading order: status first (the LAN status is the
/// decisive read), then column by column. A field's name is the part of its label names between
/// the group's prefix and "_Label"; its object is a column of ifTable, read at the group's row.
inline constexpr Field Columns[] = {
    {"Status", "Status: ", "----", Snmp::Mib::ifOperStatus, "Operational status"},
    {"Last", "Last change:", "----", Snmp::Mib::ifLastChange, "Time since last status change"},
    {"Mtu", "MTU size: ", "----", Snmp::Mib::ifMtu, "Largest datagram which can be sent/received"},
    {"BytesIn", "IN:", "----", Snmp::Mib::ifInOctets, "Total bytes received including framing characters"},
    {"BytesOut", "OUT:", "----", Snmp::Mib::ifOutOctets,
     "Total bytes transmitted including framing characters"},
    {"InErrs", "InErrors:", "----", Snmp::Mib::ifInErrors,
     "Packets which contained errors preventing delivery"},
    {"OutErrs", "OutErrors:", "----", Snmp::Mib::ifOutErrors,
     "Packets which contained errors preventing delivery"},
    {"InU", "InUnknownProtos: ", "----", Snmp::Mib::ifInUnknownProtos,
     "Packets discarded due to unknown/unsupported protocol"},
    {"OutQLen", "OutQLen:", "----", Snmp::Mib::ifOutQLen, "Current length of the output packet queue"},
};

/// One interface the page shows: its group box (the title before the first read is the box's
/// initial text) and the prefix of its value labels.
struct Group {
    Field box;
    const char *prefix;
};

inline constexpr Group Groups[] = {
    {{"EthLAN_GBox", nullptr, " Ethernet LAN interface "}, "LAN"},
    {{"PPPLink_GBox", nullptr, " PPP channel interface "}, "PPP"},
    {{"EthWAN_GBox", nullptr, " Ethernet WAN interface "}, "WAN"},
};

/// The name of a group's value label: prefix, column name, "_Label" ("LANStatus_Label").
QString labelName(const Group &group, const Field &column);
/// The field of a group box or value label of the page; nullptr for any other name.
const Field *fieldNamed(QStringView name);

/// The time since a TimeTicks stamp ("00:03:25:07"), or the empty text; Snmp::ElapsedSince by default.
using ElapsedSinceFn = std::function<QCoro::Task<QString>(Snmp::Client &client, QByteArray community,
                                                          QString host, QByteArray stamp)>;

/// Sets the three group titles (EthLAN_GBox, PPPLink_GBox, EthWAN_GBox), reads ifOperStatus of the
/// LAN row (the decisive read), then the PPP and WAN status and, column by column, last change,
/// MTU, bytes in and out, in and out errors, unknown protocols and output queue. Label names are
/// "LAN"/"PPP"/"WAN" + Status, Last, Mtu, BytesIn, BytesOut, InErrs, OutErrs, InU, OutQLen + "_Label".
/// A status shows as UP (green), DOWN (red), TESTING, unknown, dormant (yellow), notPresent or
/// lowerLayerDown (red). A row that was not found ("0") is read at instance 0: its labels become empty.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               RouterInterfaces interfaces, Units::IspUnits units,
                               ElapsedSinceFn elapsedSince = Snmp::ElapsedSince, QLocale locale = QLocale());

} // namespace InterfacesPage
} // namespace Pages
