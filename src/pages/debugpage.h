#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "pages/pageresult.h"
#include "snmp/codec/tablerows.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The Debug page: raw walks of the interfaces and ip groups appended to DebugLog_Memo.
namespace DebugPage {

enum class Dump {
    Interfaces, ///< "Interface table": 1.3.6.1.2.1.2
    Ip,         ///< "IP table": 1.3.6.1.2.1.4
};

/// The heading line of a dump.
QString heading(Dump dump);
/// The base identifier walked.
QByteArray base(Dump dump);
/// The lines a successful dump adds: " " when the log already has lines, the heading, " ", one
/// line per row text.
QStringList dumpLines(Dump dump, const Snmp::SnmpTableRows &rows, bool logHasLines);

/// Walks the group. On success the result appends dumpLines() to DebugLog_Memo and says " Ready";
/// on failure it appends nothing and gives the error text, without a beep.
QCoro::Task<PageResult> dump(Snmp::Client &client, QByteArray community, QString host, Dump dump,
                             bool logHasLines);

} // namespace DebugPage
} // namespace Pages
