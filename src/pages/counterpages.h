#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "pages/pageresult.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The ICMP page: the 26 counters of the icmp group, icmpInMsgs first and decisive.
namespace IcmpPage {
inline constexpr int HelpContext = 160;
/// Reads the counters into InMsgs_Label, InErrors_Label2, InDestUnreachs_Label, ... OutAddrMaskReps_Label.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host);
} // namespace IcmpPage

/// The SNMP page: the snmp group's 27 counters and EnableAuth_Label ("Yes" for 1, else "No").
namespace SnmpPage {
inline constexpr int HelpContext = 190;
/// Reads the counters into InPkts_Label, OutPkts_Label, ... OutTraps_Label, then EnableAuth_Label.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host);
} // namespace SnmpPage

} // namespace Pages
