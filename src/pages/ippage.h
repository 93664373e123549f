#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "common/helpcontext.h"
#include "pages/field.h"
#include "pages/pageresult.h"
#include "snmp/mib.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The IP page: twenty ip group scalars and the address, route and net-to-media tables.
namespace IpPage {

inline constexpr Field Fields[] = {
    {"Forwarding_Label", "Forwarding:", "----", Snmp::Mib::ipForwarding},
    {"DefaultTTL_Label", "DefaultTTL:", "----", Snmp::Mib::ipDefaultTTL},
    {"InReceives_Label", "InReceives:", "----", Snmp::Mib::ipInReceives},
    {"InHdrErrors_Label", "InHdrErrors:", "----", Snmp::Mib::ipInHdrErrors},
    {"InAddrErrors_Label", "InAddrErrors:", "----", Snmp::Mib::ipInAddrErrors},
    {"ForwDatagrams_Label", "ForwDatagrams:", "----", Snmp::Mib::ipForwDatagrams},
    {"InUnknownProtos_Label", "InUnknownProtos:", "----", Snmp::Mib::ipInUnknownProtos},
    {"InDiscards_Label", "InDiscards:", "----", Snmp::Mib::ipInDiscards},
    {"InDelivers_Label", "InDelivers:", "----", Snmp::Mib::ipInDelivers},
    {"OutRequests_Label", "OutRequests:", "----", Snmp::Mib::ipOutRequests},
    {"OutDiscards_Label", "OutDiscards:", "----", Snmp::Mib::ipOutDiscards},
    {"OutNoRoutes_Label", "OutNoRoutes:", "----", Snmp::Mib::ipOutNoRoutes},
    {"ReasmTimeout_Label", "ReasmTimeout:", "----", Snmp::Mib::ipReasmTimeout},
    {"ReasmReqds_Label", "ReasmReqds:", "----", Snmp::Mib::ipReasmReqds},
    {"ReasmOKs_Label", "ReasmOKs:", "----", Snmp::Mib::ipReasmOKs},
    {"ReasmFails_Label", "ReasmFails:", "----", Snmp::Mib::ipReasmFails},
    {"FragOKs_Label", "FragOKs:", "----", Snmp::Mib::ipFragOKs},
    {"FragFails_Label", "FragFails:", "----", Snmp::Mib::ipFragFails},
    {"FragCreates_Label", "FragCreates:", "----", Snmp::Mib::ipFragCreates},
    {"RoutingDiscards_Label", "RoutingDiscards:", "----", Snmp::Mib::ipRoutingDiscards},
};
inline const Field *fieldNamed(QStringView name) {
    return findField(Fields, name);
}

/// Help context of inner tab 0 (" Statistics ") to 3 (" Net to Media table "): 150 to 153.
std::optional<int> helpContextForTab(int tab);

/// Reads ipForwarding (decisive; Forwarding_Label "Yes"/"No") and the other scalars (DefaultTTL_Label
/// ... RoutingDiscards_Label), then walks the three tables into AddrTable_Memo, RouteTable_Memo and
/// MediaTable_Memo, each cell in its column by its identifier (a column the router leaves out is
/// an empty value). A walk that fails empties its pane, ends the update with the error text and
/// leaves the later panes out of the result. Unless `fromUpdateButton`, the result switches the
/// inner tab to 0 and stamps 150.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               bool fromUpdateButton);

} // namespace IpPage
} // namespace Pages
