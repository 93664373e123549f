#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "pages/pageresult.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The UDP page: four udp counters and the listener table.
namespace UdpPage {

inline constexpr int HelpContext = 180;

/// Reads udpInDatagrams (decisive), udpOutDatagrams, udpNoPorts and udpInErrors into
/// InDatagrams_Label, OutDatagrams_Label, NoPorts_Label, InErrors_Label, then walks the address
/// and port columns of udpTable into UDPTable_Memo. A failed walk gives the error text and a beep;
/// the pane is written from what the walks gave (a listener without a port shows an empty port).
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host);

} // namespace UdpPage
} // namespace Pages
