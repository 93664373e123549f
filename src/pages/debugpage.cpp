/*
 * Walks one SNMP group and turns its rows into text for the log pane. The Dump value picks both
 * the identifier walked and the heading. dump() awaits the walk, has dumpLines() lay the rows out
 * through Tasks::OffThread, and hands back a PageResult without touching a control itself.
 */
#include "debugpage.h"

#include <qcoro/qcorofuture.h>

#include "snmp/client.h"
#include "snmp/mib.h"
#include "tasks/offthread.h"

namespace Pages::DebugPage {

QString heading(Dump dump) {
    return dump == Dump::Interfaces ? QStringLiteral("Dump of raw Interface table")
                                    : QStringLiteral("Dump of raw IP address table");
}

QByteArray base(Dump dump) {
    return QByteArray(dump == Dump::Interfaces ? Snmp::Mib::interfaces : Snmp::Mib::ip);
}

QStringList dumpLines(Dump dump, const Snmp::SnmpTableRows &rows, bool logHasLines) {
    QStringList lines;
    // Room for the heading and its two spacers; one place stays spare when logHasLines is false.
    lines.reserve(rows.size() + 3);
    if (logHasLines)
        lines.append(QStringLiteral(" "));
    lines.append(heading(dump));
    lines.append(QStringLiteral(" "));
    for (const auto &row : rows)
        lines.append(shown(row));
    return lines;
}

QCoro::Task<PageResult> dump(Snmp::Client &client, QByteArray community, QString host, Dump which,
                             bool logHasLines) {
    PageResult result;
    const auto walk = co_await client.SnmpGetTable(base(which), community, host);
    if (!walk.ok) {
        result.decisiveReadFailed = true;
        result.status = routerErrorText();
        co_return result;
    }
    // The task holds its own rows, so it does not depend on this coroutine's locals.
    auto layout = [which, rows = walk.rows, logHasLines] { return dumpLines(which, rows, logHasLines); };
    const QFuture<QStringList> laidOut = Tasks::OffThread(std::move(layout));
    QStringList lines = co_await laidOut;
    result.panes.append(PaneUpdate{QStringLiteral("DebugLog_Memo"), std::move(lines), true});
    result.status = readyText();
    co_return result;
}

} // namespace Pages::DebugPage
