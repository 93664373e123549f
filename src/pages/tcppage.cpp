#include "tcppage.h"

#include "pages/scalarreads.h"
#include "pages/tablelayout.h"
#include "snmp/client.h"

namespace Pages::TcpPage {

namespace {

std::optional<QString> rtoAlgorithm(const QByteArray &value)
{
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

const Scalar Scalars[] = {
    {"1.3.6.1.2.1.6.1.0", "RtoAlg_Label", "RtoAlgorithm:", &rtoAlgorithm},
    {"1.3.6.1.2.1.6.2.0", "RtoMin_Label", "RtoMin:"},
    {"1.3.6.1.2.1.6.3.0", "RtoMax_Label", "RtoMax:"},
    {"1.3.6.1.2.1.6.4.0", "MaxConn_Label", "MaxConn:"},
    {"1.3.6.1.2.1.6.5.0", "ActiveOpens_Label", "ActiveOpens:"},
    {"1.3.6.1.2.1.6.6.0", "PassiveOpens_Label", "PassiveOpens:"},
    {"1.3.6.1.2.1.6.7.0", "AttemptFails_Label", "AttemptFails:"},
    {"1.3.6.1.2.1.6.8.0", "EstabResets_Label", "EstabResets:"},
    {"1.3.6.1.2.1.6.9.0", "CurrEstab_Label", "CurrEstab:"},
    {"1.3.6.1.2.1.6.10.0", "InSegs_Label", "InSegs:"},
    {"1.3.6.1.2.1.6.11.0", "OutSegs_Label", "OutSegs:"},
    {"1.3.6.1.2.1.6.12.0", "ReTransSegs_Label", "ReTransSegs:"},
    {"1.3.6.1.2.1.6.14.0", "InErrs_Label", "InErrs:"},
    {"1.3.6.1.2.1.6.15.0", "OutRsts_Label", "OutErrs:"},
};

} // namespace

std::optional<int> helpContextForTab(int tab)
{
    if (tab == 0)
        return 170;
    if (tab == 1)
        return 171;
    return std::nullopt;
}

QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host, bool fromUpdateButton)
{
    PageResult result;
    if (!fromUpdateButton) {
        result.innerTab = 0;
        result.helpContext = 170;
    }
    if (!co_await readScalars(client, community, host, Scalars, QStringLiteral("-----"), result))
        co_return result;
    const auto walk = co_await client.SnmpGetTable(QByteArrayLiteral("1.3.6.1.2.1.6.13"), community, host);
    result.panes.append(
        PaneUpdate{QStringLiteral("TCPTable_Memo"), TableLayout::tcpConnectionRecords(walk.rows, walk.ok)});
    result.status = walk.ok ? readyText() : routerErrorText();
    result.beep = !walk.ok;
    co_return result;
}

} // namespace Pages::TcpPage
