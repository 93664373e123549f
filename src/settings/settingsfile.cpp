#include "settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <functional>
#include <span>

#include "settings/atomicfile.h"
#include "settings/protectedtext.h"

namespace Settings {

namespace {

using namespace Qt::StringLiterals;

const QString ProgramSection = u"Program"_s;
const QString SystemInfoSection = u"System Info Settings"_s;
const QString OptionsSection = u"Options"_s;
const QString EventLogSection = u"EventLog"_s;
const QString QuotaSection = u"Quota"_s;
const QString AdvancedSection = u"Advanced"_s;
const QString LedgerSection = u"Quota ledger"_s;

const QString CommunityKey = u"Community"_s;
const QString LastResetDateKey = u"Last reset date"_s;

QString boolText(bool value) {
    return value ? u"1"_s : u"0"_s;
}

// A boolean is read as a whole number, any number but 0 meaning true; anything else keeps the default.
bool readBool(const IniDocument &ini, const QString &key, bool fallback) {
    const auto text = ini.value(OptionsSection, key);
    if (!text)
        return fallback;
    bool ok = false;
    const int number = text->toInt(&ok);
    return ok ? number != 0 : fallback;
}

// An interval is one of its menu's numbers, compared as text exactly; anything else keeps the default.
int readInterval(const IniDocument &ini, const QString &key, std::span<const int> items, int fallback) {
    const auto text = ini.value(OptionsSection, key);
    if (!text)
        return fallback;
    for (const int item : items) {
        if (*text == QString::number(item))
            return item;
    }
    return fallback;
}

// A choice key is true only for its exact text, case included.
bool readChoice(const IniDocument &ini, const QString &key, const QString &whenTrue,
                const QString &fallback) {
    return ini.value(OptionsSection, key, fallback) == whenTrue;
}

QString unitText(double value, const QLocale &locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

// A unit as the user's locale writes it; a file written under another locale is still read.
std::optional<double> readUnit(const QString &text, const QLocale &locale) {
    auto number = Snmp::ParseNumber(text, locale);
    if (!number)
        number = Snmp::ParseNumber(text, QLocale::c());
    if (!number || !(*number > 0))
        return std::nullopt;
    return number;
}

QString nonEmptyOr(const QString &text, const QString &fallback) {
    return text.isEmpty() ? fallback : text;
}

// Rewrites a few keys of the file at once, keeping everything else it holds; a file that cannot be
// read first is not written over.
SaveResult updateFile(const QString &path, const std::function<void(IniDocument &)> &change) {
    auto read = ReadIniFile(path);
    if (!read.error.isEmpty())
        return {
            false,
            u"Unable to write to %1: it cannot be read first, and writing over it would lose what it holds"_s
                .arg(path),
            false};
    IniDocument ini = std::move(read.document);
    change(ini);
    const auto written = WriteIniFile(path, ini);
    if (!written.ok)
        return {false, written.error, false};
    return {};
}

// What the ledger has not learnt yet is left out rather than written empty.
void putLedger(IniDocument &ini, const Ledger &l) {
    ini.setValue(LedgerSection, u"Reading interval"_s, QString::number(l.readingSeconds));
    ini.setValue(LedgerSection, u"Save interval"_s, QString::number(l.saveSeconds));
    const std::pair<QString, const QString &> texts[] = {
        {u"Used bytes"_s, l.usedBytes}, {u"Router"_s, l.router}, {u"In octets"_s, l.inOctets},
        {u"Out octets"_s, l.outOctets}, {u"Uptime"_s, l.uptime}, {u"Reading time"_s, l.readingTime},
        {u"Last check"_s, l.lastCheck}};
    for (const auto &[key, value] : texts) {
        if (!value.isEmpty())
            ini.setValue(LedgerSection, key, value);
    }
}

} // namespace

QString SettingsFileName(const QString &programFile) {
    const QString base = QFileInfo(programFile).completeBaseName();
    return nonEmptyOr(base, u"velmora"_s) + u".ini"_s;
}

QString DefaultSettingsPath(const QString &programFile) {
    QString directory = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (directory.isEmpty())
        directory = QDir::homePath() + u"/.config"_s;
    return directory + QLatin1Char('/') + SettingsFileName(programFile);
}

QString KeyFilePathFor(const QString &settingsPath) {
    const QFileInfo info(settingsPath);
    return info.path() + QLatin1Char('/') + nonEmptyOr(info.completeBaseName(), u"velmora"_s) + u".key"_s;
}

QString ShortDateText(const QDate &date, const QLocale &locale) {
    return locale.toString(date, QLocale::ShortFormat);
}

SettingsFile::SettingsFile(QString path, QString keyPath)
    : m_path(std::move(path))
    , m_keyPath(keyPath.isEmpty() ? KeyFilePathFor(m_path) : std::move(keyPath)) {}

LoadResult SettingsFile::load(const QDate &today, const QLocale &locale) const {
    LoadResult result;
    // A save that was killed half-way leaves its temporary file behind; nothing else removes it.
    RemoveLeftoverTemporaries(m_path);
    RemoveLeftoverTemporaries(m_keyPath);
    const auto read = ReadIniFile(m_path);
    result.fileFound = read.found;
    if (read.refused) {
        // Out of the way, so that the next save writes a settings file again without losing this one.
        const QString aside = MoveAside(m_path, u".refused"_s);
        if (aside.isEmpty())
            result.notices.append(read.error + u"; it is left as it is and the default settings are used."_s);
        else
            result.notices.append(read.error +
                                  u"; it was moved to %1 and the default settings are used."_s.arg(aside));
    } else if (!read.error.isEmpty()) {
        result.notices.append(read.error + u"; the default settings are used."_s);
    }
    const IniDocument &ini = read.document;
    Values &v = result.values;

    // A stored community: plain as older files hold it, or protected under the key file.
    std::optional<KeyFileResult> key;
    const auto community = [&](const QString &section, const QString &stored) -> std::optional<QString> {
        if (!IsProtectedText(stored))
            return stored;
        if (!key)
            key = ReadKeyFile(m_keyPath);
        QString reason;
        if (key->status == KeyStatus::Ok) {
            if (auto plain = UnprotectText(stored, key->key))
                return plain;
            reason = u"it was protected with another key or is damaged"_s;
        } else if (key->status == KeyStatus::Missing) {
            reason = u"the key file %1 is missing"_s.arg(m_keyPath);
        } else {
            reason = key->error;
        }
        result.notices.append(u"The community name under \"%1\" in %2 cannot be decrypted: %3. "
                              "Enter it again on the System page."_s.arg(section, m_path, reason));
        return std::nullopt;
    };

    Advanced &a = v.advanced;
    for (auto [field, name] : {std::pair{&a.UpdateHost, u"UpdateHost"_s},
                               {&a.ProbeHost, u"ProbeHost"_s},
                               {&a.WebSiteAddress, u"WebSiteAddress"_s},
                               {&a.ContactMailAddress, u"ContactMailAddress"_s},
                               {&a.RouterMakerSiteAddress, u"RouterMakerSiteAddress"_s},
                               {&a.DefaultRouterAddress, u"DefaultRouterAddress"_s}}) {
        *field = nonEmptyOr(ini.value(AdvancedSection, name, {}), *field);
    }
    for (auto [field, name] : {std::pair{&a.TelnetPort, u"TelnetPort"_s}, {&a.TftpPort, u"TftpPort"_s}}) {
        if (const auto stored = ini.value(AdvancedSection, name)) {
            bool ok = false;
            const uint port = stored->trimmed().toUInt(&ok);
            if (ok && port >= 1 && port <= 65535)
                *field = static_cast<quint16>(port);
        }
    }
    if (const auto stored = ini.value(AdvancedSection, u"DefaultCommunity"_s); stored && !stored->isEmpty())
        a.DefaultCommunity = community(AdvancedSection, *stored).value_or(a.DefaultCommunity);

    v.systemInfo.ip = ini.value(SystemInfoSection, u"IP"_s, a.DefaultRouterAddress);
    if (const auto stored = ini.value(SystemInfoSection, CommunityKey))
        v.systemInfo.community = community(SystemInfoSection, *stored).value_or(QString());
    else
        v.systemInfo.community = a.DefaultCommunity;

    Options &o = v.options;
    o.monitorConnection = readBool(ini, u"Link logging"_s, o.monitorConnection);
    o.linkCheckSeconds = readInterval(ini, u"Link check"_s, LinkCheckSeconds, o.linkCheckSeconds);
    // "Auto-reconnect" can only be on while the connection is monitored.
    o.autoReconnect = o.monitorConnection && readChoice(ini, u"Autoreconnect"_s, u"Yes"_s, u"No"_s);
    o.eventLogAutoTransfer = readBool(ini, u"Eventlog auto-transfer"_s, o.eventLogAutoTransfer);
    o.transferIntervalHours =
        readInterval(ini, u"Transfer interval"_s, TransferIntervalHours, o.transferIntervalHours);
    o.showPassword = readBool(ini, u"Password"_s, o.showPassword);
    o.uptimeRealTime = readBool(ini, u"Router uptime"_s, o.uptimeRealTime);
    o.uptimeUpdateSeconds = readInterval(ini, u"Uptime update"_s, UptimeUpdateSeconds, o.uptimeUpdateSeconds);
    o.quotaRealTime = readBool(ini, u"Quota monitor"_s, o.quotaRealTime);
    o.quotaUpdateMinutes = readInterval(ini, u"Quota update"_s, QuotaUpdateMinutes, o.quotaUpdateMinutes);
    o.hideInTaskBar = readChoice(ini, u"Hide in task bar"_s, u"Yes"_s, u"No"_s);
    o.minimiseOnStartup = readChoice(ini, u"Minimise on startup"_s, u"Enabled"_s, u"Disabled"_s);
    o.telnetOnStartup = readChoice(ini, u"Telnet on startup"_s, u"Enabled"_s, u"Enabled"_s);
    o.interfacesRealTime = readBool(ini, u"Interfaces autoupdate"_s, o.interfacesRealTime);
    o.interfacesUpdateSeconds =
        readInterval(ini, u"Interfaces update"_s, InterfacesUpdateSeconds, o.interfacesUpdateSeconds);

    Quota &q = v.quota;
    q.data = ini.value(QuotaSection, u"Data"_s, u"DownloadOnly"_s) == u"DownloadUpload"_s
                 ? QuotaData::DownloadUpload
                 : QuotaData::DownloadOnly;
    const auto unit = [&](const QString &unitKey, QString &text, double &number) {
        const QString builtIn = text;
        text = ini.value(QuotaSection, unitKey, builtIn);
        if (const auto parsed = readUnit(text, locale))
            number = *parsed;
        else
            result.notices.append(
                u"\"%1\" in %2 holds \"%3\", which is not a number of bytes; %4 is used."_s.arg(
                    unitKey, m_path, text, builtIn));
    };
    unit(u"ISP bytes in Gigabyte"_s, q.gbytesText, q.units.BytesPerGigabyte);
    unit(u"ISP bytes in Megabyte"_s, q.mbytesText, q.units.BytesPerMegabyte);
    q.gbQuota = nonEmptyOr(ini.value(QuotaSection, u"GBQuota"_s, q.gbQuota), u"0"_s);
    q.mbUsed = nonEmptyOr(ini.value(QuotaSection, u"MBUsed"_s, q.mbUsed), u"0"_s);
    if (const auto day = ini.value(QuotaSection, u"Reset day"_s)) {
        bool ok = false;
        const int number = day->toInt(&ok);
        q.resetDay = ok ? std::clamp(number, 0, 31) : 0;
    }
    q.lastResetDate = ini.value(QuotaSection, LastResetDateKey, q.lastResetDate);
    result.QuotaResetDone = today.isValid() && q.lastResetDate == ShortDateText(today, locale);

    Ledger &l = v.ledger;
    const auto seconds = [&](const QString &secondsKey, int fallback, int low, int high) {
        bool ok = false;
        const int number = ini.value(LedgerSection, secondsKey, QString()).toInt(&ok);
        return ok ? std::clamp(number, low, high) : fallback;
    };
    l.readingSeconds = seconds(u"Reading interval"_s, l.readingSeconds, 1, 3600);
    l.saveSeconds = seconds(u"Save interval"_s, l.saveSeconds, 1, 86400);
    l.usedBytes = ini.value(LedgerSection, u"Used bytes"_s, QString());
    l.router = ini.value(LedgerSection, u"Router"_s, QString());
    l.inOctets = ini.value(LedgerSection, u"In octets"_s, QString());
    l.outOctets = ini.value(LedgerSection, u"Out octets"_s, QString());
    l.uptime = ini.value(LedgerSection, u"Uptime"_s, QString());
    l.readingTime = ini.value(LedgerSection, u"Reading time"_s, QString());
    l.lastCheck = ini.value(LedgerSection, u"Last check"_s, QString());

    v.eventLog.directory = ini.value(EventLogSection, u"Directory"_s, v.eventLog.directory);
    return result;
}

SaveResult SettingsFile::save(const Values &values, const QString &version, const QDateTime &now,
                              const QLocale &locale) const {
    auto read = ReadIniFile(m_path);
    if (!read.error.isEmpty()) {
        // Writing over a file that could not be read would lose what it holds.
        return {
            false,
            u"Unable to write to %1: it cannot be read first, and writing over it would lose what it holds"_s
                .arg(m_path),
            false};
    }
    IniDocument ini = std::move(read.document);
    QStringList problems;
    const auto put = [&](const QString &section, const QString &key, const QString &value) {
        if (!ini.setValue(section, key, value))
            problems.append(
                u"The value of \"%1\" in section \"%2\" was not saved: it contains a line break."_s.arg(
                    key, section));
    };

    put(ProgramSection, u"Name"_s, ProgramName);
    put(ProgramSection, u"Copyright"_s, CopyrightNotice);
    put(ProgramSection, u"Version"_s, version);
    put(ProgramSection, u"Last used"_s,
        locale.toString(now, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                 locale.timeFormat(QLocale::LongFormat)));

    put(SystemInfoSection, u"IP"_s, values.systemInfo.ip);
    const QString &community = values.systemInfo.community;
    const auto stored = ini.value(SystemInfoSection, CommunityKey);
    // An empty box after a community that could not be decrypted: keep what the file holds, which
    // becomes readable again should the missing key file come back.
    bool keepStored = false;
    if (community.isEmpty() && stored && IsProtectedText(*stored)) {
        const auto key = ReadKeyFile(m_keyPath);
        keepStored = key.status != KeyStatus::Ok || !UnprotectText(*stored, key.key);
    }
    if (!keepStored) {
        const auto key = LoadOrCreateKeyFile(m_keyPath);
        const QString sealed = key.status == KeyStatus::Ok ? ProtectText(community, key.key) : QString();
        if (sealed.isEmpty()) {
            problems.append(u"The community name was not saved: %1"_s.arg(
                nonEmptyOr(key.error, u"it could not be encrypted"_s)));
        } else {
            put(SystemInfoSection, CommunityKey, sealed);
        }
    }

    const Options &o = values.options;
    put(OptionsSection, u"Link logging"_s, boolText(o.monitorConnection));
    put(OptionsSection, u"Link check"_s, QString::number(o.linkCheckSeconds));
    put(OptionsSection, u"Autoreconnect"_s, o.autoReconnect ? u"Yes"_s : u"No"_s);
    put(OptionsSection, u"Eventlog auto-transfer"_s, boolText(o.eventLogAutoTransfer));
    put(OptionsSection, u"Transfer interval"_s, QString::number(o.transferIntervalHours));
    put(OptionsSection, u"Password"_s, boolText(o.showPassword));
    put(OptionsSection, u"Router uptime"_s, boolText(o.uptimeRealTime));
    put(OptionsSection, u"Uptime update"_s, QString::number(o.uptimeUpdateSeconds));
    put(OptionsSection, u"Quota monitor"_s, boolText(o.quotaRealTime));
    put(OptionsSection, u"Quota update"_s, QString::number(o.quotaUpdateMinutes));
    put(OptionsSection, u"Interfaces autoupdate"_s, boolText(o.interfacesRealTime));
    put(OptionsSection, u"Interfaces update"_s, QString::number(o.interfacesUpdateSeconds));
    put(OptionsSection, u"Hide in task bar"_s, o.hideInTaskBar ? u"Yes"_s : u"No"_s);
    put(OptionsSection, u"Minimise on startup"_s, o.minimiseOnStartup ? u"Enabled"_s : u"Disabled"_s);
    put(OptionsSection, u"Telnet on startup"_s, o.telnetOnStartup ? u"Enabled"_s : u"Disabled"_s);

    put(EventLogSection, u"Directory"_s, values.eventLog.directory);

    const Quota &q = values.quota;
    put(QuotaSection, u"Data"_s, q.data == QuotaData::DownloadOnly ? u"DownloadOnly"_s : u"DownloadUpload"_s);
    put(QuotaSection, u"ISP bytes in Gigabyte"_s, unitText(q.units.BytesPerGigabyte, locale));
    put(QuotaSection, u"ISP bytes in Megabyte"_s, unitText(q.units.BytesPerMegabyte, locale));
    put(QuotaSection, u"GBQuota"_s, q.gbQuota);
    put(QuotaSection, u"Reset day"_s, QString::number(q.resetDay));
    put(QuotaSection, u"MBUsed"_s, q.mbUsed);
    putLedger(ini, values.ledger);

    const auto written = WriteIniFile(m_path, ini);
    if (!written.ok)
        return {false, written.error, false};
    if (!problems.isEmpty())
        return {false, problems.join(QLatin1Char('\n')), true};
    return {};
}

SaveResult SettingsFile::writeLastResetDate(const QDate &date, const QLocale &locale) const {
    return updateFile(m_path, [&](IniDocument &ini) {
        ini.setValue(QuotaSection, LastResetDateKey, ShortDateText(date, locale));
    });
}

SaveResult SettingsFile::writeLedger(const QString &mbUsed, const Ledger &ledger) const {
    return updateFile(m_path, [&](IniDocument &ini) {
        ini.setValue(QuotaSection, u"MBUsed"_s, mbUsed);
        putLedger(ini, ledger);
    });
}

} // namespace Settings
