#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <qcoro/qcorotask.h>

#include "common/caller.h"
#include "common/helpcontext.h"
#include "pages/field.h"
#include "pages/pageresult.h"
#include "pages/profile.h"
#include "snmp/mib.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The value controls of the "Connection Info" tab.
namespace AdslFields {
inline constexpr char Attenuation[] = "Attenuation:";
inline constexpr char OutputPower[] = "Output power:";
inline constexpr char Snr[] = "SNR:";
inline constexpr char Unread[] = "------";

inline constexpr Field DownSpeed{"DownSpeed_Label", "Speed:", Unread, Snmp::Mib::adslDownstreamRate};
inline constexpr Field DnAtten{"DnAtten_Label", Attenuation, Unread, Snmp::Mib::adslDownstreamAttenuation};
inline constexpr Field DnOutPwr{"DnOutPwr_Label", OutputPower, Unread, Snmp::Mib::adslDownstreamPower};
inline constexpr Field DnSnr{"DnSnr_Label", Snr, Unread, Snmp::Mib::adslDownstreamSnr};
inline constexpr Field UpSpeed{"UpSpeed_Label", "Speed: ", Unread, Snmp::Mib::adslUpstreamRate};
inline constexpr Field UpAtten{"UpAtten_Label", Attenuation, Unread, Snmp::Mib::adslUpstreamAttenuation};
inline constexpr Field UpOutPwr{"UpOutPwr_Label", OutputPower, Unread, Snmp::Mib::adslUpstreamPower};
inline constexpr Field UpSnr{"UpSnr_Label", Snr, Unread, Snmp::Mib::adslUpstreamSnr};
inline constexpr Field User{"User_Label", "Username: ", Unread, Snmp::Mib::pppUserName};
inline constexpr Field Pwd{"Pwd_Label", "Password: ", Unread, Snmp::Mib::pppPassword};
inline constexpr Field Vpi{"VPI_Edit", "VPI:", "----", Snmp::Mib::atmVpi};
inline constexpr Field Vci{"VCI_Edit", "VCI:", "----", Snmp::Mib::atmVci};
inline constexpr Field LineMode{"Mode_Label", "Mode:", Unread, Snmp::Mib::adslLineMode};
inline constexpr Field LineStatus{"Status_Label", "Status:", Unread, Snmp::Mib::adslLineStatus};
/// The PPP channel's packet counters: columns of ifTable, read at the PPP row.
inline constexpr Field TxPkts{"TxPkts_Label", "Tx pkts: ", Unread, Snmp::Mib::ifOutNUcastPkts};
inline constexpr Field RxPkts{"RxPkts_Label", "Rx pkts: ", Unread, Snmp::Mib::ifInNUcastPkts};
/// The router's WAN address, in a read-only edit under this caption as its box's title.
inline constexpr Field WanIpAddr{"WanIpAddr_Edit", "WAN  IP  address", Unread, Snmp::Mib::wanIpAddress};

/// The field of a control of the tab; nullptr for any other name.
const Field *fieldNamed(QStringView name);
} // namespace AdslFields

/// "Link" → mode text of the ADSL line: "Link down", "ANSI", "G.LITE", "G.DMT" or "? [ value ]".
QString DecodeAdslMode(QByteArrayView value);
/// Line status: "Idle", "Initialising", "Showtime" or "? [ value ]".
QString DecodeAdslStatus(QByteArrayView value);

/// `ADSLClick`: refreshes the "Connection Info" tab. Every value control comes back in reading order
/// (`DownSpeed_Label` ... `WanIpAddr_Edit`); a control whose read failed has no text. The decisive
/// first read failing gives `decisiveReadFailed`, the error status and a beep, and no texts. When
/// started by a page change, the result asks for inner tab 0 and the page's help context.
///
/// With the standard profile the same controls fill from the ADSL line MIB in the maker's units
/// (" Kbps", " dB", " dBm"; tenths shown as "11.5"), the mode from the line coding; the PPP
/// account, VPI, VCI and WAN address, which that MIB does not hold, come back empty. The decisive
/// read is then the GetNext that finds the line's row.
QCoro::Task<PageResult> ADSLClick(Snmp::Client &client, QByteArray community, QString host,
                                  QByteArray PppIndex, Refresh::Caller caller,
                                  RouterProfile profile = RouterProfile::Maker);

/// adslLineCoding: "Other", "DMT", "CAP", "QAM" or "? [ value ]".
QString DecodeAdslCoding(QByteArrayView value);
/// The ATU-R's adslAturPhysCurrStatus bits: "Showtime" with noDefect set, "Idle" on loss of signal,
/// power or link, else "Initialising"; "? [ value ]" for no bits at all.
QString DecodeAdslLineBits(QByteArrayView value);
/// A figure in tenths ("115") as the page shows whole units ("11.5", "-3", "14"); nothing for a text
/// that is not a whole number.
std::optional<QString> TenthsText(QByteArrayView value);

/// What a "Set value" beside `VPI_Edit` or `VCI_Edit` produced.
struct AdslSetResult {
    std::optional<QString> editText; ///< new text of the edit box; nothing: leave what the user typed
    std::optional<QString> status;   ///< new status text; nothing: it stays " Busy ... please wait"
    bool beep = false;
};

/// `SetVPI_ButClick`: sets VPI to the text of `VPI_Edit` as an INTEGER and reads it back. On failure
/// the status names the community with every character replaced by `mask`.
QCoro::Task<AdslSetResult> SetVPI_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                           QString VPI_Edit, QChar mask = QChar(0x25CF));
/// `SetVCI_ButClick`: the same for VCI.
QCoro::Task<AdslSetResult> SetVCI_ButClick(Snmp::Client &client, QByteArray community, QString host,
                                           QString VCI_Edit, QChar mask = QChar(0x25CF));

/// What choosing an inner tab of `ADSL_PageControl` asks of the window (`ADSL_PageControlChange`);
/// the keyboard focus then goes to the Help button in every case.
struct AdslTabChange {
    int helpContext = HelpContext::Adsl; ///< for PageControl, GetValues_But and Help_But
    bool updateEnabled = true;           ///< GetValues_But
    bool scrollLinkLog = false;          ///< scroll `LinkLog_Memo` to its last line
};
/// The window's reaction to inner tab `tab` (0 "Connection Info", 1 "Connection Log",
/// 2 "Default Connection Mode Log").
AdslTabChange ADSL_PageControlChange(int tab);

} // namespace Pages
