/*
 * Decides which of the router's objects the ADSL figures are read from, and words that choice for
 * the window. A setting that names a profile settles the matter with no request sent; otherwise up
 * to two SNMP reads, awaited one after the other, probe the router. The text functions depend on
 * the profile alone and send nothing.
 */
#include "profile.h"

#include "snmp/client.h"
#include "snmp/mib.h"

namespace Pages {

std::optional<RouterProfile> ProfileSetting(QStringView text) {
    const QStringView word = text.trimmed();
    if (word.compare(u"maker", Qt::CaseInsensitive) == 0)
        return RouterProfile::Maker;
    if (word.compare(u"standard", Qt::CaseInsensitive) == 0)
        return RouterProfile::Standard;
    return std::nullopt;
}

QString ProfileText(RouterProfile profile) {
    switch (profile) {
    case RouterProfile::Maker:
        return QStringLiteral("maker");
    case RouterProfile::Standard:
        return QStringLiteral("standard");
    case RouterProfile::None:
        break;
    }
    // Reached by None, and by a value outside the enum, so every path returns a text.
    return QStringLiteral("SNMP pages only");
}

QString ProfileHint(RouterProfile profile) {
    switch (profile) {
    case RouterProfile::Maker:
        return QStringLiteral("The ADSL figures come from the router maker's own objects.");
    case RouterProfile::Standard:
        return QStringLiteral(
            "The ADSL figures come from the standard ADSL line MIB (RFC 2662). It defines no "
            "PPP account, VPI/VCI or WAN address, so those stay empty.");
    case RouterProfile::None:
        break;
    }
    return QStringLiteral("The router answers neither the maker's objects nor the ADSL line MIB: only the "
                          "SNMP pages have figures.");
}

QCoro::Task<RouterProfile> DetectProfile(Snmp::Client &client, QByteArray community, QString host) {
    const auto firmware = co_await client.SnmpGet(Snmp::Mib::firmwareVersion, community, host);
    if (!firmware.ok)
        co_return RouterProfile::Maker;
    // Only a read that succeeds with an empty value goes on to the second probe.
    if (!firmware.value.isEmpty())
        co_return RouterProfile::Maker;
    const QByteArray column(Snmp::Mib::adslLineCoding);
    const auto line = co_await client.SnmpGetNext(column, community, host);
    if (line.ok && line.oid.startsWith(QByteArray(column + '.')))
        co_return RouterProfile::Standard;
    co_return RouterProfile::None;
}

QCoro::Task<RouterProfile> ChooseProfile(Snmp::Client &client, QByteArray community, QString host,
                                         QString setting) {
    if (const auto fixed = ProfileSetting(setting))
        co_return *fixed;
    co_return co_await DetectProfile(client, std::move(community), std::move(host));
}

} // namespace Pages
