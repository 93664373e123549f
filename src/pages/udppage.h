#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "common/helpcontext.h"
#include "pages/field.h"
#include "pages/pageresult.h"
#include "snmp/mib.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The UDP page: four udp counters and the listener table.
namespace UdpPage {

// udpOutDatagrams is read second.
inline constexpr Field Fields[] = {
    {"InDatagrams_Label", "InDatagrams:", "----", Snmp::Mib::udpInDatagrams},
    {"OutDatagrams_Label", "OutDatagrams:", "----", Snmp::Mib::udpOutDatagrams},
    {"NoPorts_Label", "NoPorts:", "----", Snmp::Mib::udpNoPorts},
    {"InErrors_Label", "InErrors:", "----", Snmp::Mib::udpInErrors},
};
inline const Field *fieldNamed(QStringView name) {
    return findField(Fields, name);
}

/// Reads udpInDatagrams (decisive), udpOutDatagrams, udpNoPorts and udpInErrors into
/// InDatagrams_Label, OutDatagrams_Label, NoPorts_Label, InErrors_Label, then walks the address
/// and port columns of udpTable into UDPTable_Memo. A failed walk gives the error text and a beep;
/// the pane is written from what the walks gave, address and port matched by the listener's index
/// (a listener without a port shows an empty port).
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host);

} // namespace UdpPage
} // namespace Pages
