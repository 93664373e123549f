/*
 * Reads the UDP counters first, then the two listener columns one after the other, and joins them
 * into one pane. When readScalars gives false, neither column is walked.
 */
#include "udppage.h"

#include "pages/scalarreads.h"
#include "pages/tablelayout.h"
#include "snmp/client.h"

namespace Pages::UdpPage {

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host) {
    PageResult result;
    result.helpContext = HelpContext::Udp;
    if (!co_await readScalars(client, community, host, Fields, result))
        co_return result;
    const auto addresses = co_await client.SnmpGetTableCells(Snmp::Mib::udpLocalAddress, community, host);
    const auto ports = co_await client.SnmpGetTableCells(Snmp::Mib::udpLocalPort, community, host);
    result.panes.append(PaneUpdate{QStringLiteral("UDPTable_Memo"),
                                   TableLayout::udpListenerLines(addresses.cells, ports.cells)});
    // One failed walk is enough for the error text, though the pane already holds whatever both
    // walks gave.
    const bool ok = addresses.ok && ports.ok;
    result.status = ok ? readyText() : routerErrorText();
    result.beep = !ok;
    co_return result;
}

} // namespace Pages::UdpPage
