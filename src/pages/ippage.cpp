/*
 * Reads the IP scalars into labels, then walks three tables and lays each out as the lines of one
 * pane. update() works strictly in sequence: a table is walked and laid out before the next walk
 * starts, and a failure ends the run with what was gathered so far.
 */
#include "ippage.h"

#include <qcoro/qcorofuture.h>

#include "pages/scalarreads.h"
#include "pages/tablelayout.h"
#include "snmp/client.h"
#include "tasks/offthread.h"

namespace Pages::IpPage {

namespace {

// The forwarding field is the one value shown through yesNo(); the others appear as they arrive.
std::optional<QString> ipText(const Field &field, const QByteArray &value) {
    return QByteArrayView(field.oid) == Snmp::Mib::ipForwarding ? yesNo(value) : shown(value);
}

struct Table {
    const char *base;
    const char *pane;
    QStringList (*records)(const Snmp::SnmpCells &);
};

const Table Tables[] = {
    {Snmp::Mib::ipAddrTable, "AddrTable_Memo", &TableLayout::addressRecords},
    {Snmp::Mib::ipRouteTable, "RouteTable_Memo", &TableLayout::routeRecords},
    {Snmp::Mib::ipNetToMediaTable, "MediaTable_Memo", &TableLayout::mediaRecords},
};

} // namespace

std::optional<int> helpContextForTab(int tab) {
    if (tab < 0 || tab > 3)
        return std::nullopt;
    // Relies on the help numbers of the four tabs being consecutive: tab 2 gives IpStatistics + 2.
    return HelpContext::IpStatistics + tab;
}

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               bool fromUpdateButton) {
    PageResult result;
    if (!fromUpdateButton) {
        result.innerTab = 0;
        result.helpContext = HelpContext::IpStatistics;
    }
    // On false the result goes back as readScalars() left it and no table is walked.
    if (!co_await readScalars(client, community, host, Fields, result, &ipText))
        co_return result;
    for (const auto &table : Tables) {
        auto walk = co_await client.SnmpGetTableCells(QByteArray(table.base), community, host);
        if (!walk.ok) {
            // No lines and no append flag means the pane is replaced by nothing, so stale rows do
            // not remain. Panes of earlier tables stay in the result.
            result.panes.append(PaneUpdate{QString::fromLatin1(table.pane), {}});
            result.status = routerErrorText();
            result.beep = true;
            co_return result;
        }
        // A route table of ten thousand routes takes a while to lay out: not on the window's thread.
        auto layout = [records = table.records, cells = std::move(walk.cells)] { return records(cells); };
        const QFuture<QStringList> laidOut = Tasks::OffThread(std::move(layout));
        QStringList lines = co_await laidOut;
        result.panes.append(PaneUpdate{QString::fromLatin1(table.pane), std::move(lines)});
    }
    result.status = readyText();
    co_return result;
}

} // namespace Pages::IpPage
