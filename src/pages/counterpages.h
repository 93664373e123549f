/*
 * Describes two pages of SNMP values as constant tables, each with a lookup by control name and an
 * asynchronous refresh. A row ties a control's name to its caption, its placeholder text and the
 * object that fills it, so the lookup and the refresh work from the same list. Each update
 * function passes its own table on to a shared reader, so a further counter needs a new row and no
 * new reading code. The pages sit in separate namespaces because both use the names Fields,
 * fieldNamed and update.
 */
#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "common/helpcontext.h"
#include "pages/field.h"
#include "pages/pageresult.h"
#include "snmp/mib.h"

namespace Snmp {
// A declaration is enough here, as the client is only passed by reference.
class Client;
}

namespace Pages {

/// The ICMP page: the 26 counters of the icmp group, icmpInMsgs first and decisive.
namespace IcmpPage {
// Row order matters: a new counter goes below icmpInMsgs, since a row put above it would become
// the deciding read. Being inline constexpr, the array is one object for the whole program, so
// pointers to its rows stay valid. Take control names as written: InErrors_Label2 ends in a 2 that
// its neighbours lack.
inline constexpr Field Fields[] = {
    {"InMsgs_Label", "InMsgs:", "----", Snmp::Mib::icmpInMsgs},
    {"InErrors_Label2", "InErrors:", "----", Snmp::Mib::icmpInErrors},
    {"InDestUnreachs_Label", "InDestUnreachs:", "----", Snmp::Mib::icmpInDestUnreachs},
    {"InTimeExcds_Label", "InTimeExcds:", "----", Snmp::Mib::icmpInTimeExcds},
    {"InParmProbs_Label", "InParmProbs:", "----", Snmp::Mib::icmpInParmProbs},
    {"InSrcQuenchs_Label", "InSrcQuenchs:", "----", Snmp::Mib::icmpInSrcQuenchs},
    {"InRedirects_Label", "InRedirects:", "----", Snmp::Mib::icmpInRedirects},
    {"InEchos_Label", "InEchos:", "----", Snmp::Mib::icmpInEchos},
    {"InEchoReps_Label", "InEchoReps:", "----", Snmp::Mib::icmpInEchoReps},
    {"InTimestamps_Label", "InTimestamps:", "----", Snmp::Mib::icmpInTimestamps},
    {"InTimestampReps_Label", "InTimestampReps:", "----", Snmp::Mib::icmpInTimestampReps},
    {"InAddrMasks_Label", "InAddrMasks:", "----", Snmp::Mib::icmpInAddrMasks},
    {"InAddrMaskReps_Label", "InAddrMaskReps:", "----", Snmp::Mib::icmpInAddrMaskReps},
    {"OutMsgs_Label", "OutMsgs:", "----", Snmp::Mib::icmpOutMsgs},
    {"OutErrors_Label", "OutErrors:", "----", Snmp::Mib::icmpOutErrors},
    {"OutDestUnreachs_Label", "OutDestUnreachs:", "----", Snmp::Mib::icmpOutDestUnreachs},
    {"OutTimeExcds_Label", "OutTimeExcds:", "----", Snmp::Mib::icmpOutTimeExcds},
    {"OutParmProbs_Label", "OutParmProbs:", "----", Snmp::Mib::icmpOutParmProbs},
    {"OutSrcQuenchs_Label", "OutSrcQuenchs:", "----", Snmp::Mib::icmpOutSrcQuenchs},
    {"OutRedirects_Label", "OutRedirects:", "----", Snmp::Mib::icmpOutRedirects},
    {"OutEchos_Label", "OutEchos:", "----", Snmp::Mib::icmpOutEchos},
    {"OutEchoReps_Label", "OutEchoReps:", "----", Snmp::Mib::icmpOutEchoReps},
    {"OutTimestamps_Label", "OutTimestamps:", "----", Snmp::Mib::icmpOutTimestamps},
    {"OutTimestampReps_Label", "OutTimestampReps:", "----", Snmp::Mib::icmpOutTimestampReps},
    {"OutAddrMasks_Label", "OutAddrMasks:", "----", Snmp::Mib::icmpOutAddrMasks},
    {"OutAddrMaskReps_Label", "OutAddrMaskReps:", "----", Snmp::Mib::icmpOutAddrMaskReps},
};
// The lookup covers this page's rows only: InPkts_Label belongs to the SNMP page and has no row
// here.
inline const Field *fieldNamed(QStringView name) {
    return findField(Fields, name);
}
/// Reads the counters into their labels.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host);
} // namespace IcmpPage

/// The SNMP page: the snmp group's 27 counters and EnableAuth_Label ("Yes" for 1, else "No"). The
/// group has no objects 7 and 23.
namespace SnmpPage {
// The last row is the one that is not a counter. Its value is turned into Yes or No by comparing
// the row's identifier with snmpEnableAuthenTraps, so it would lose that treatment with another
// identifier. Control names can't be derived from the captions or from the matching In row:
// InBadVals_Label faces OutBadVal_Label, and InNoSuchNames_Label faces OutNoSuchNam_Label.
inline constexpr Field Fields[] = {
    {"InPkts_Label", "InPkts:", "----", Snmp::Mib::snmpInPkts},
    {"OutPkts_Label", "OutPkts:", "----", Snmp::Mib::snmpOutPkts},
    {"InBadVer_Label", "InBadVersions:", "----", Snmp::Mib::snmpInBadVersions},
    {"InBadComNam_Label", "InBadCommunityNames:", "----", Snmp::Mib::snmpInBadCommunityNames},
    {"InBadComUses_Label", "InBadCommunityUses:", "----", Snmp::Mib::snmpInBadCommunityUses},
    {"InASNParseErrs_Label", "InASNParseErrs:", "----", Snmp::Mib::snmpInASNParseErrs},
    {"InTooBigs_Label", "InTooBigs:", "----", Snmp::Mib::snmpInTooBigs},
    {"InNoSuchNames_Label", "InNoSuchNames:", "----", Snmp::Mib::snmpInNoSuchNames},
    {"InBadVals_Label", "InBadValues:", "----", Snmp::Mib::snmpInBadValues},
    {"InReadOnlys_Label", "InReadOnlys:", "----", Snmp::Mib::snmpInReadOnlys},
    {"InGenErrs_Label", "InGenErrs:", "----", Snmp::Mib::snmpInGenErrs},
    {"InTotReqVars_Label", "InTotalReqVars:", "----", Snmp::Mib::snmpInTotalReqVars},
    {"InTotSetVars_Label", "InTotalSetVars:", "----", Snmp::Mib::snmpInTotalSetVars},
    {"InGetReqs_Label", "InGetRequests:", "----", Snmp::Mib::snmpInGetRequests},
    {"InGetNexts_Label", "InGetNexts:", "----", Snmp::Mib::snmpInGetNexts},
    {"InSetReqs_Label", "InSetRequests:", "----", Snmp::Mib::snmpInSetRequests},
    {"InGetResp_Label", "InGetResponses:", "----", Snmp::Mib::snmpInGetResponses},
    {"InTraps_Label", "InTraps:", "----", Snmp::Mib::snmpInTraps},
    {"OutTooBigs_Label", "OutTooBigs:", "----", Snmp::Mib::snmpOutTooBigs},
    {"OutNoSuchNam_Label", "OutNoSuchNames:", "----", Snmp::Mib::snmpOutNoSuchNames},
    {"OutBadVal_Label", "OutBadValues:", "----", Snmp::Mib::snmpOutBadValues},
    {"OutGenErrs_Label", "OutGenErrs:", "----", Snmp::Mib::snmpOutGenErrs},
    {"OutGetReqs_Label", "OutGetRequests:", "----", Snmp::Mib::snmpOutGetRequests},
    {"OutGetNexts_Label", "OutGetNexts:", "----", Snmp::Mib::snmpOutGetNexts},
    {"OutSetReqs_Label", "OutSetRequests:", "----", Snmp::Mib::snmpOutSetRequests},
    {"OutGetResp_Label", "OutGetResponses:", "----", Snmp::Mib::snmpOutGetResponses},
    {"OutTraps_Label", "OutTraps:", "----", Snmp::Mib::snmpOutTraps},
    {"EnableAuth_Label", "EnableAuthenTraps:", "----", Snmp::Mib::snmpEnableAuthenTraps},
};
// Shares its name with the ICMP lookup but searches its own rows, so callers need the namespace to
// pick the page, as in SnmpPage::fieldNamed.
inline const Field *fieldNamed(QStringView name) {
    return findField(Fields, name);
}
/// Reads the counters into their labels, then EnableAuth_Label.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host);
} // namespace SnmpPage

} // namespace Pages
