#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <qcoro/qcorotask.h>

#include "pages/pageresult.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// Who started an ADSL page refresh.
enum class AdslCaller { PageControl, UpdateButton };

/// "Link" → mode text of the ADSL line: "Link down", "ANSI", "G.LITE", "G.DMT" or "? [ value ]".
QString DecodeAdslMode(QByteArrayView value);
/// Line status: "Idle", "Initialising", "Showtime" or "? [ value ]".
QString DecodeAdslStatus(QByteArrayView value);

/// `ADSLClick`: refreshes the "Connection Info" tab. Every value control comes back in reading order
/// (`DownSpeed_Label` ... `WanIpAddr_Edit`); a control whose read failed has no text. The decisive
/// first read failing gives `decisiveReadFailed`, the error status and a beep, and no texts. When
/// started by a page change, the result asks for inner tab 0 and help context 130.
QCoro::Task<PageResult> ADSLClick(Snmp::Client &client, QByteArray community, QString host,
                                  QByteArray PppIndex, AdslCaller caller);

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
    int helpContext = 130;      ///< for PageControl, GetValues_But and Help_But
    bool updateEnabled = true;  ///< GetValues_But
    bool scrollLinkLog = false; ///< scroll `LinkLog_Memo` to its last line
};
/// The window's reaction to inner tab `tab` (0 "Connection Info", 1 "Connection Log",
/// 2 "Default Connection Mode Log").
AdslTabChange ADSL_PageControlChange(int tab);

} // namespace Pages
