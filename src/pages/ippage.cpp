#include "ippage.h"

#include "pages/scalarreads.h"
#include "pages/tablelayout.h"
#include "snmp/client.h"

namespace Pages::IpPage {

namespace {

const Scalar Scalars[] = {
    {"1.3.6.1.2.1.4.1.0", "Forwarding_Label", "Forwarding:", &yesNo},
    {"1.3.6.1.2.1.4.2.0", "DefaultTTL_Label", "DefaultTTL:"},
    {"1.3.6.1.2.1.4.3.0", "InReceives_Label", "InReceives:"},
    {"1.3.6.1.2.1.4.4.0", "InHdrErrors_Label", "InHdrErrors:"},
    {"1.3.6.1.2.1.4.5.0", "InAddrErrors_Label", "InAddrErrors:"},
    {"1.3.6.1.2.1.4.6.0", "ForwDatagrams_Label", "ForwDatagrams:"},
    {"1.3.6.1.2.1.4.7.0", "InUnknownProtos_Label", "InUnknownProtos:"},
    {"1.3.6.1.2.1.4.8.0", "InDiscards_Label", "InDiscards:"},
    {"1.3.6.1.2.1.4.9.0", "InDelivers_Label", "InDelivers:"},
    {"1.3.6.1.2.1.4.10.0", "OutRequests_Label", "OutRequests:"},
    {"1.3.6.1.2.1.4.11.0", "OutDiscards_Label", "OutDiscards:"},
    {"1.3.6.1.2.1.4.12.0", "OutNoRoutes_Label", "OutNoRoutes:"},
    {"1.3.6.1.2.1.4.13.0", "ReasmTimeout_Label", "ReasmTimeout:"},
    {"1.3.6.1.2.1.4.14.0", "ReasmReqds_Label", "ReasmReqds:"},
    {"1.3.6.1.2.1.4.15.0", "ReasmOKs_Label", "ReasmOKs:"},
    {"1.3.6.1.2.1.4.16.0", "ReasmFails_Label", "ReasmFails:"},
    {"1.3.6.1.2.1.4.17.0", "FragOKs_Label", "FragOKs:"},
    {"1.3.6.1.2.1.4.18.0", "FragFails_Label", "FragFails:"},
    {"1.3.6.1.2.1.4.19.0", "FragCreates_Label", "FragCreates:"},
    {"1.3.6.1.2.1.4.23.0", "RoutingDiscards_Label", "RoutingDiscards:"},
};

struct Table {
    const char *base;
    const char *pane;
    QStringList (*records)(const Snmp::SnmpTableRows &);
};

const Table Tables[] = {
    {"1.3.6.1.2.1.4.20", "AddrTable_Memo", &TableLayout::addressRecords},
    {"1.3.6.1.2.1.4.21", "RouteTable_Memo", &TableLayout::routeRecords},
    {"1.3.6.1.2.1.4.22", "MediaTable_Memo", &TableLayout::mediaRecords},
};

} // namespace

std::optional<int> helpContextForTab(int tab)
{
    if (tab < 0 || tab > 3)
        return std::nullopt;
    return 150 + tab;
}

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host, bool fromUpdateButton)
{
    PageResult result;
    if (!fromUpdateButton) {
        result.innerTab = 0;
        result.helpContext = 150;
    }
    if (!co_await readScalars(client, community, host, Scalars, QStringLiteral("----"), result))
        co_return result;
    for (const auto &table : Tables) {
        const auto walk = co_await client.SnmpGetTable(QByteArray(table.base), community, host);
        if (!walk.ok) {
            result.panes.append(PaneUpdate{QString::fromLatin1(table.pane), {}});
            result.status = routerErrorText();
            result.beep = true;
            co_return result;
        }
        result.panes.append(PaneUpdate{QString::fromLatin1(table.pane), table.records(walk.rows)});
    }
    result.status = readyText();
    co_return result;
}

} // namespace Pages::IpPage
