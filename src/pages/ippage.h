#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "pages/pageresult.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The IP page: twenty ip group scalars and the address, route and net-to-media tables.
namespace IpPage {

/// Help context of inner tab 0 (" Statistics ") to 3 (" Net to Media table "): 150 to 153.
std::optional<int> helpContextForTab(int tab);

/// Reads ipForwarding (decisive; Forwarding_Label "Yes"/"No") and the other scalars (DefaultTTL_Label
/// ... RoutingDiscards_Label), then walks the three tables into AddrTable_Memo, RouteTable_Memo and
/// MediaTable_Memo. A walk that fails empties its pane, ends the update with the error text and
/// leaves the later panes out of the result. Unless `fromUpdateButton`, the result switches the
/// inner tab to 0 and stamps 150.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host, bool fromUpdateButton);

} // namespace IpPage
} // namespace Pages
