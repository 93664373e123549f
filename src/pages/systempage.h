#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include "common/helpcontext.h"
#include "pages/field.h"
#include "pages/pageresult.h"
#include "pages/routerinterfaces.h"
#include "snmp/mib.h"

namespace Snmp {
class Client;
}

namespace Pages {

/// The System page: router identity and state, and the search for the LAN, PPP and WAN rows.
namespace SystemPage {

/// The page's help context under the name the window still uses.
inline constexpr int HelpContext = ::HelpContext::System;

/// The router information, in reading order after the interface search.
inline constexpr Pages::Field FirmwareLabel{
    "firmware_ver_label",       "Firmware:", "-----",
    Snmp::Mib::firmwareVersion, nullptr,     ::HelpContext::RouterInfo};
inline constexpr Pages::Field UptimeLabel{"uptime_label",       "Router uptime: ", "----",
                                          Snmp::Mib::sysUpTime, nullptr,           ::HelpContext::RouterInfo};
inline constexpr Pages::Field DescriptionLabel{
    "RouterDesc_Label", "Description: ", "-----", Snmp::Mib::sysDescr, nullptr, ::HelpContext::RouterInfo};
/// The writable objects, each in an edit with a "Set value" button.
inline constexpr Pages::Field ContactEdit{"Contact_Edit", "Router contact name", "-----",
                                          Snmp::Mib::sysContact};
inline constexpr Pages::Field DomainEdit{"Domain_Edit", "Router fully qualified domain name", "-----",
                                         Snmp::Mib::sysName};
inline constexpr Pages::Field LocationEdit{"Location_Edit", "Router location", "-----",
                                           Snmp::Mib::sysLocation};

/// Where the ADSL figures come from: "maker", "standard" or "SNMP pages only" (not one of `Fields`:
/// the window sets it from the chosen profile).
inline constexpr Pages::Field ProfileLabel{"Profile_Label", "Profile:", "-----",
                                           nullptr,         nullptr,    ::HelpContext::RouterInfo};

inline constexpr Pages::Field Fields[] = {FirmwareLabel, UptimeLabel, DescriptionLabel,
                                          ContactEdit,   DomainEdit,  LocationEdit};
inline const Pages::Field *fieldNamed(QStringView name) {
    return findField(Fields, name);
}
/// The most interface rows the search reads, far beyond any real router's count.
inline constexpr qint32 MaxSearchedInterfaces = 1024;

/// Reads ifNumber (the decisive read), finds the interface rows into `interfaces` while any is
/// still "0" (a notice in `messages` for each one not found, LAN, PPP, WAN; at most
/// `MaxSearchedInterfaces` rows, the status saying so when the router reports more), then firmware,
/// uptime, description, contact, name and location. Labels: firmware_ver_label, uptime_label,
/// RouterDesc_Label, Contact_Edit, Domain_Edit, Location_Edit. `interfaces` is updated in place
/// as the rows are found, so it must outlive the update.
QCoro::Task<PageResult> update(Snmp::Client &client, QByteArray community, QString host,
                               RouterInterfaces &interfaces);

/// The status text of an update whose search stopped at `MaxSearchedInterfaces` rows.
QString searchLimitText(qint32 reported);

/// The three writable system objects.
enum class Field { Contact, Domain, Location };

/// What a "Set value" button produced.
struct SetResult {
    QString editName;            ///< Contact_Edit, Domain_Edit or Location_Edit
    std::optional<QString> edit; ///< the edit's new text; nothing: keep what the user typed
    QString status; ///< " Ready", the failure text, or " Busy ... please wait" when the read-back failed
    bool beep = false;
    bool setFailed = false;
};

/// Writes the edit's text (in double quotes) to the field's object and reads it back. `community`
/// is the community box's text in local 8-bit; the failure text shows it as `mask` characters.
QCoro::Task<SetResult> setValue(Snmp::Client &client, QByteArray community, QString host, Field field,
                                QString editText, QChar mask = QChar(0x25CF));

/// The status text of a set that got no answer, with the community masked.
QString setFailureText(Field field, const QString &maskedCommunity);
/// The community as the masked boxes show it: one mask character per character.
QString maskedCommunity(const QByteArray &community, QChar mask = QChar(0x25CF));

} // namespace SystemPage
} // namespace Pages
