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

/// The TCP page: fourteen tcp group scalars and the connection table.
namespace TcpPage {

/// Help context of inner tab 0 (" Statistics ", 170) and 1 (" Connection table ", 171).
std::optional<int> helpContextForTab(int tab);

/// Reads tcpRtoAlgorithm (decisive; RtoAlg_Label "other", "constant", "rsre", "vanj", any other
/// value leaves it), the other scalars (RtoMin_Label ... OutRsts_Label), then walks the connection
/// table into TCPTable_Memo. A failed walk gives the error text and a beep, and the pane gets the
/// records of what arrived. Unless `fromUpdateButton`, the result switches to tab 0 and stamps 170.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host, bool fromUpdateButton);

} // namespace TcpPage
} // namespace Pages
