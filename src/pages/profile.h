#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

#include <qcoro/qcorotask.h>

namespace Snmp {
class Client;
}

namespace Pages {

/// Where the ADSL page's figures come from.
enum class RouterProfile {
    Maker,    ///< the router maker's private objects (1.3.6.1.4.1.171.11)
    Standard, ///< the ADSL line MIB (RFC 2662)
    None,     ///< neither answers: the SNMP pages only
};

/// The setting's text ("auto", "maker", "standard"): a fixed profile, or nothing for "auto"; any
/// other text is taken as "auto".
std::optional<RouterProfile> ProfileSetting(QStringView text);
/// The short name shown beside "Profile": "maker", "standard" or "SNMP pages only".
QString ProfileText(RouterProfile profile);
/// What the label's tool tip says about that profile, naming what it leaves empty.
QString ProfileHint(RouterProfile profile);

/// Asks the router which profile it speaks: the maker's firmware object answers → Maker; else an
/// object of the ADSL line MIB answers → Standard; else None. A router that does not answer at all
/// keeps the maker's profile, which the program has always assumed.
QCoro::Task<RouterProfile> DetectProfile(Snmp::Client &client, QByteArray community, QString host);

/// The profile to use: the setting's, or the one detected when it says "auto".
QCoro::Task<RouterProfile> ChooseProfile(Snmp::Client &client, QByteArray community, QString host,
                                         QString setting);

} // namespace Pages
