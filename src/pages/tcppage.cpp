/*
 * Fills the TCP page in one coroutine: readScalars goes first, with tcpText turning raw bytes into
 * label text, and the connection table is walked after it. When readScalars gives false, the
 * update ends before the walk and the result carries no pane.
 */
#include "tcppage.h"

#include "pages/scalarreads.h"
#include "pages/tablelayout.h"
#include "snmp/client.h"

namespace Pages::TcpPage {

namespace {

std::optional<QString> rtoAlgorithm(const QByteArray &value) {
    if (value == "1")
        return QStringLiteral("other");
    if (value == "2")
        return QStringLiteral("constant");
    if (value == "3")
        return QStringLiteral("rsre");
    if (value == "4")
        return QStringLiteral("vanj");
    return std::nullopt;
}

// The view makes this a comparison of OID text, not of pointers.
std::optional<QString> tcpText(const Field &field, const QByteArray &value) {
    return QByteArrayView(field.oid) == Snmp::Mib::tcpRtoAlgorithm ? rtoAlgorithm(value) : shown(value);
}

} // namespace

std::optional<int> helpContextForTab(int tab) {
    if (tab == 0)
        return HelpContext::TcpStatistics;
    if (tab == 1)
        return HelpContext::TcpConnectionTable;
    return std::nullopt;
}

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               bool fromUpdateButton) {
    PageResult result;
    // An update from the button leaves the inner tab and help context at their PageResult
    // defaults, so the view the user is on stays.
    if (!fromUpdateButton) {
        result.innerTab = 0;
        result.helpContext = HelpContext::TcpStatistics;
    }
    if (!co_await readScalars(client, community, host, Fields, result, &tcpText))
        co_return result;
    const auto walk = co_await client.SnmpGetTableCells(Snmp::Mib::tcpConnTable, community, host);
    result.panes.append(
        PaneUpdate{QStringLiteral("TCPTable_Memo"), TableLayout::tcpConnectionRecords(walk.cells)});
    result.status = walk.ok ? readyText() : routerErrorText();
    result.beep = !walk.ok;
    co_return result;
}

} // namespace Pages::TcpPage
