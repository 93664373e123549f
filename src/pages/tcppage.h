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

/// The TCP page: fourteen tcp group scalars and the connection table.
namespace TcpPage {

inline constexpr Field Fields[] = {
    {"RtoAlg_Label", "RtoAlgorithm:", "-----", Snmp::Mib::tcpRtoAlgorithm},
    {"RtoMin_Label", "RtoMin:", "-----", Snmp::Mib::tcpRtoMin},
    {"RtoMax_Label", "RtoMax:", "-----", Snmp::Mib::tcpRtoMax},
    {"MaxConn_Label", "MaxConn:", "-----", Snmp::Mib::tcpMaxConn},
    {"ActiveOpens_Label", "ActiveOpens:", "-----", Snmp::Mib::tcpActiveOpens},
    {"PassiveOpens_Label", "PassiveOpens:", "-----", Snmp::Mib::tcpPassiveOpens},
    {"AttemptFails_Label", "AttemptFails:", "-----", Snmp::Mib::tcpAttemptFails},
    {"EstabResets_Label", "EstabResets:", "-----", Snmp::Mib::tcpEstabResets},
    {"CurrEstab_Label", "CurrEstab:", "-----", Snmp::Mib::tcpCurrEstab},
    {"InSegs_Label", "InSegs:", "-----", Snmp::Mib::tcpInSegs},
    {"OutSegs_Label", "OutSegs:", "-----", Snmp::Mib::tcpOutSegs},
    {"ReTransSegs_Label", "ReTransSegs:", "-----", Snmp::Mib::tcpRetransSegs},
    {"InErrs_Label", "InErrs:", "-----", Snmp::Mib::tcpInErrs},
    {"OutRsts_Label", "OutErrs:", "-----", Snmp::Mib::tcpOutRsts},
};
inline const Field *fieldNamed(QStringView name) {
    return findField(Fields, name);
}

/// Help context of inner tab 0 (" Statistics ", 170) and 1 (" Connection table ", 171).
std::optional<int> helpContextForTab(int tab);

/// Reads tcpRtoAlgorithm (decisive; RtoAlg_Label "other", "constant", "rsre", "vanj", any other
/// value leaves it), the other scalars (RtoMin_Label ... OutRsts_Label), then walks the connection
/// table into TCPTable_Memo. A failed walk gives the error text and a beep, and the pane gets the
/// records of what arrived. Unless `fromUpdateButton`, the result switches to tab 0 and stamps 170.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               bool fromUpdateButton);

} // namespace TcpPage
} // namespace Pages
