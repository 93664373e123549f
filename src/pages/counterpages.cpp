#include "counterpages.h"

#include "pages/scalarreads.h"

namespace Pages {

namespace {

const Scalar IcmpScalars[] = {
    {"1.3.6.1.2.1.5.1.0", "InMsgs_Label", "InMsgs:"},
    {"1.3.6.1.2.1.5.2.0", "InErrors_Label2", "InErrors:"},
    {"1.3.6.1.2.1.5.3.0", "InDestUnreachs_Label", "InDestUnreachs:"},
    {"1.3.6.1.2.1.5.4.0", "InTimeExcds_Label", "InTimeExcds:"},
    {"1.3.6.1.2.1.5.5.0", "InParmProbs_Label", "InParmProbs:"},
    {"1.3.6.1.2.1.5.6.0", "InSrcQuenchs_Label", "InSrcQuenchs:"},
    {"1.3.6.1.2.1.5.7.0", "InRedirects_Label", "InRedirects:"},
    {"1.3.6.1.2.1.5.8.0", "InEchos_Label", "InEchos:"},
    {"1.3.6.1.2.1.5.9.0", "InEchoReps_Label", "InEchoReps:"},
    {"1.3.6.1.2.1.5.10.0", "InTimestamps_Label", "InTimestamps:"},
    {"1.3.6.1.2.1.5.11.0", "InTimestampReps_Label", "InTimestampReps:"},
    {"1.3.6.1.2.1.5.12.0", "InAddrMasks_Label", "InAddrMasks:"},
    {"1.3.6.1.2.1.5.13.0", "InAddrMaskReps_Label", "InAddrMaskReps:"},
    {"1.3.6.1.2.1.5.14.0", "OutMsgs_Label", "OutMsgs:"},
    {"1.3.6.1.2.1.5.15.0", "OutErrors_Label", "OutErrors:"},
    {"1.3.6.1.2.1.5.16.0", "OutDestUnreachs_Label", "OutDestUnreachs:"},
    {"1.3.6.1.2.1.5.17.0", "OutTimeExcds_Label", "OutTimeExcds:"},
    {"1.3.6.1.2.1.5.18.0", "OutParmProbs_Label", "OutParmProbs:"},
    {"1.3.6.1.2.1.5.19.0", "OutSrcQuenchs_Label", "OutSrcQuenchs:"},
    {"1.3.6.1.2.1.5.20.0", "OutRedirects_Label", "OutRedirects:"},
    {"1.3.6.1.2.1.5.21.0", "OutEchos_Label", "OutEchos:"},
    {"1.3.6.1.2.1.5.22.0", "OutEchoReps_Label", "OutEchoReps:"},
    {"1.3.6.1.2.1.5.23.0", "OutTimestamps_Label", "OutTimestamps:"},
    {"1.3.6.1.2.1.5.24.0", "OutTimestampReps_Label", "OutTimestampReps:"},
    {"1.3.6.1.2.1.5.25.0", "OutAddrMasks_Label", "OutAddrMasks:"},
    {"1.3.6.1.2.1.5.26.0", "OutAddrMaskReps_Label", "OutAddrMaskReps:"},
};

// The snmp group has no objects 7 and 23.
const Scalar SnmpScalars[] = {
    {"1.3.6.1.2.1.11.1.0", "InPkts_Label", "InPkts:"},
    {"1.3.6.1.2.1.11.2.0", "OutPkts_Label", "OutPkts:"},
    {"1.3.6.1.2.1.11.3.0", "InBadVer_Label", "InBadVersions:"},
    {"1.3.6.1.2.1.11.4.0", "InBadComNam_Label", "InBadCommunityNames:"},
    {"1.3.6.1.2.1.11.5.0", "InBadComUses_Label", "InBadCommunityUses:"},
    {"1.3.6.1.2.1.11.6.0", "InASNParseErrs_Label", "InASNParseErrs:"},
    {"1.3.6.1.2.1.11.8.0", "InTooBigs_Label", "InTooBigs:"},
    {"1.3.6.1.2.1.11.9.0", "InNoSuchNames_Label", "InNoSuchNames:"},
    {"1.3.6.1.2.1.11.10.0", "InBadVals_Label", "InBadValues:"},
    {"1.3.6.1.2.1.11.11.0", "InReadOnlys_Label", "InReadOnlys:"},
    {"1.3.6.1.2.1.11.12.0", "InGenErrs_Label", "InGenErrs:"},
    {"1.3.6.1.2.1.11.13.0", "InTotReqVars_Label", "InTotalReqVars:"},
    {"1.3.6.1.2.1.11.14.0", "InTotSetVars_Label", "InTotalSetVars:"},
    {"1.3.6.1.2.1.11.15.0", "InGetReqs_Label", "InGetRequests:"},
    {"1.3.6.1.2.1.11.16.0", "InGetNexts_Label", "InGetNexts:"},
    {"1.3.6.1.2.1.11.17.0", "InSetReqs_Label", "InSetRequests:"},
    {"1.3.6.1.2.1.11.18.0", "InGetResp_Label", "InGetResponses:"},
    {"1.3.6.1.2.1.11.19.0", "InTraps_Label", "InTraps:"},
    {"1.3.6.1.2.1.11.20.0", "OutTooBigs_Label", "OutTooBigs:"},
    {"1.3.6.1.2.1.11.21.0", "OutNoSuchNam_Label", "OutNoSuchNames:"},
    {"1.3.6.1.2.1.11.22.0", "OutBadVal_Label", "OutBadValues:"},
    {"1.3.6.1.2.1.11.24.0", "OutGenErrs_Label", "OutGenErrs:"},
    {"1.3.6.1.2.1.11.25.0", "OutGetReqs_Label", "OutGetRequests:"},
    {"1.3.6.1.2.1.11.26.0", "OutGetNexts_Label", "OutGetNexts:"},
    {"1.3.6.1.2.1.11.27.0", "OutSetReqs_Label", "OutSetRequests:"},
    {"1.3.6.1.2.1.11.28.0", "OutGetResp_Label", "OutGetResponses:"},
    {"1.3.6.1.2.1.11.29.0", "OutTraps_Label", "OutTraps:"},
    {"1.3.6.1.2.1.11.30.0", "EnableAuth_Label", "EnableAuthenTraps:", &yesNo},
};

QCoro::Task<PageResult> counters(Snmp::Client &client, QByteArray community, QString host,
                                 std::span<const Scalar> scalars, int helpContext)
{
    PageResult result;
    result.helpContext = helpContext;
    if (co_await readScalars(client, community, host, scalars, QStringLiteral("----"), result))
        result.status = readyText();
    co_return result;
}

} // namespace

QCoro::Task<PageResult> IcmpPage::update(Snmp::Client &client, QByteArray community, QString host)
{
    return counters(client, std::move(community), std::move(host), IcmpScalars, HelpContext);
}

QCoro::Task<PageResult> SnmpPage::update(Snmp::Client &client, QByteArray community, QString host)
{
    return counters(client, std::move(community), std::move(host), SnmpScalars, HelpContext);
}

} // namespace Pages
