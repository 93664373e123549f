#include "udppage.h"

#include "pages/scalarreads.h"
#include "pages/tablelayout.h"
#include "snmp/client.h"

namespace Pages::UdpPage {

namespace {

// udpOutDatagrams is read second.
const Scalar Scalars[] = {
    {"1.3.6.1.2.1.7.1.0", "InDatagrams_Label", "InDatagrams:"},
    {"1.3.6.1.2.1.7.4.0", "OutDatagrams_Label", "OutDatagrams:"},
    {"1.3.6.1.2.1.7.2.0", "NoPorts_Label", "NoPorts:"},
    {"1.3.6.1.2.1.7.3.0", "InErrors_Label", "InErrors:"},
};

} // namespace

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host)
{
    PageResult result;
    result.helpContext = HelpContext;
    if (!co_await readScalars(client, community, host, Scalars, QStringLiteral("----"), result))
        co_return result;
    const auto addresses = co_await client.SnmpGetTable(QByteArrayLiteral("1.3.6.1.2.1.7.5.1.1"), community, host);
    const auto ports = co_await client.SnmpGetTable(QByteArrayLiteral("1.3.6.1.2.1.7.5.1.2"), community, host);
    result.panes.append(
        PaneUpdate{QStringLiteral("UDPTable_Memo"), TableLayout::udpListenerLines(addresses.rows, ports.rows)});
    const bool ok = addresses.ok && ports.ok;
    result.status = ok ? readyText() : routerErrorText();
    result.beep = !ok;
    co_return result;
}

} // namespace Pages::UdpPage
