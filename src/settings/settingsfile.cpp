#include "settingsfile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <utility>
#include <variant>

#include "common/dates.h"
#include "settings/atomicfile.h"
#include "settings/protectedtext.h"

namespace Settings {

namespace {

using namespace Qt::StringLiterals;

constexpr QStringView ProgramSection = u"Program";
constexpr QStringView SystemInfoSection = u"System Info Settings";
constexpr QStringView OptionsSection = u"Options";
constexpr QStringView EventLogSection = u"EventLog";
constexpr QStringView QuotaSection = u"Quota";
constexpr QStringView LedgerSection = u"Quota ledger";
constexpr QStringView AdvancedSection = u"Advanced";
constexpr QStringView NotificationsSection = u"Notifications";
constexpr QStringView HistorySection = u"History";

// Keys that are also written on their own, between two saves.
constexpr QStringView MBUsedKey = u"MBUsed";
constexpr QStringView LastResetDateKey = u"Last reset date";

// How the text of a key reads into its field and is written back. A text that does not read leaves
// the field as it is, that is at its default: the value a default-constructed Values holds.

// A whole number, any number but 0 meaning true; written "1" or "0".
struct Flag {
    bool *value;
};
// One of its menu's numbers, compared as text exactly.
struct Interval {
    int *value;
    std::span<const int> items;
};
// `yes` exactly, case included, gives `ifYes`; any other text gives `ifNo`.
template <typename T> struct Choice {
    T *value;
    QStringView yes, no;
    T ifYes = T(true), ifNo = T(false);
};
// A community may be stored plain, as older files hold it, or protected under the key file.
enum class Form { Plain, Sealed };
// The text as stored, the empty text included.
struct Text {
    QString *value;
    Form form = Form::Plain;
};
// The text as stored unless it is empty: an empty value stands for the default.
struct Filled {
    QString *value;
    Form form = Form::Plain;
};
// A whole number, brought into its range.
struct Number {
    int *value;
    int low, high;
};
// A number with a fraction, written with a point whatever the locale, brought into its range.
struct Decimal {
    double *value;
    double low, high;
};
// A port number, 1 to 65535.
struct Port {
    quint16 *value;
};
// A positive number of bytes as the user's locale writes it; the text is kept for the Quota page.
struct Unit {
    QString *text;
    double *bytes;
};

using Field =
    std::variant<Flag, Interval, Choice<bool>, Choice<QuotaData>, Text, Filled, Number, Decimal, Port, Unit>;

enum class Write {
    Always,
    IfSet, ///< left out while empty: what the ledger has not learnt yet is not written empty
    Never, ///< read only: values built into the program, and a date written by itself
};

struct Key {
    QStringView section;
    QStringView name;
    Field field;
    Write write = Write::Always;
};

// Every key the program reads or writes, in the order a new file lists them.
auto keyTable(Values &v) {
    Options &o = v.options;
    Quota &q = v.quota;
    Ledger &l = v.ledger;
    Advanced &a = v.advanced;
    Notifications &n = v.notifications;
    return std::to_array<Key>({
        {SystemInfoSection, u"IP", Text{&v.systemInfo.ip}},
        {SystemInfoSection, u"Community", Text{&v.systemInfo.community, Form::Sealed}},
        {SystemInfoSection, u"SnmpVersion", Choice<bool>{&v.systemInfo.snmpV2c, u"2c", u"1"}},

        {OptionsSection, u"Link logging", Flag{&o.monitorConnection}},
        {OptionsSection, u"Link check", Interval{&o.linkCheckSeconds, LinkCheckSeconds}},
        {OptionsSection, u"Autoreconnect", Choice<bool>{&o.autoReconnect, u"Yes", u"No"}},
        {OptionsSection, u"Eventlog auto-transfer", Flag{&o.eventLogAutoTransfer}},
        {OptionsSection, u"Transfer interval", Interval{&o.transferIntervalHours, TransferIntervalHours}},
        {OptionsSection, u"Password", Flag{&o.showPassword}},
        {OptionsSection, u"Router uptime", Flag{&o.uptimeRealTime}},
        {OptionsSection, u"Uptime update", Interval{&o.uptimeUpdateSeconds, UptimeUpdateSeconds}},
        {OptionsSection, u"Quota monitor", Flag{&o.quotaRealTime}},
        {OptionsSection, u"Quota update", Interval{&o.quotaUpdateMinutes, QuotaUpdateMinutes}},
        {OptionsSection, u"Interfaces autoupdate", Flag{&o.interfacesRealTime}},
        {OptionsSection, u"Interfaces update", Interval{&o.interfacesUpdateSeconds, InterfacesUpdateSeconds}},
        {OptionsSection, u"Hide in task bar", Choice<bool>{&o.hideInTaskBar, u"Yes", u"No"}},
        {OptionsSection, u"Minimise on startup", Choice<bool>{&o.minimiseOnStartup, u"Enabled", u"Disabled"}},
        {OptionsSection, u"Telnet on startup", Choice<bool>{&o.telnetOnStartup, u"Enabled", u"Disabled"}},

        {EventLogSection, u"Directory", Text{&v.eventLog.directory}},

        {QuotaSection, u"Data",
         Choice<QuotaData>{&q.data, u"DownloadUpload", u"DownloadOnly", QuotaData::DownloadUpload,
                           QuotaData::DownloadOnly}},
        {QuotaSection, u"ISP bytes in Gigabyte", Unit{&q.gbytesText, &q.units.BytesPerGigabyte}},
        {QuotaSection, u"ISP bytes in Megabyte", Unit{&q.mbytesText, &q.units.BytesPerMegabyte}},
        {QuotaSection, u"GBQuota", Filled{&q.gbQuota}},
        {QuotaSection, u"Reset day", Number{&q.resetDay, 0, 31}},
        {QuotaSection, MBUsedKey, Filled{&q.mbUsed}},
        {QuotaSection, LastResetDateKey, Text{&q.lastResetDate}, Write::Never},

        {LedgerSection, u"Reading interval", Number{&l.readingSeconds, 1, 3600}},
        {LedgerSection, u"Save interval", Number{&l.saveSeconds, 1, 86400}},
        {LedgerSection, u"Used bytes", Text{&l.usedBytes}, Write::IfSet},
        {LedgerSection, u"Router", Text{&l.router}, Write::IfSet},
        {LedgerSection, u"In octets", Text{&l.inOctets}, Write::IfSet},
        {LedgerSection, u"Out octets", Text{&l.outOctets}, Write::IfSet},
        {LedgerSection, u"Uptime", Text{&l.uptime}, Write::IfSet},
        {LedgerSection, u"Reading time", Text{&l.readingTime}, Write::IfSet},
        {LedgerSection, u"Last check", Text{&l.lastCheck}, Write::IfSet},

        {HistorySection, u"Sample interval", Number{&v.history.sampleSeconds, 10, 3600}},
        {HistorySection, u"Retention days", Number{&v.history.retentionDays, 31, 3650}},
        {HistorySection, u"Database", Text{&v.history.database}, Write::IfSet},

        {AdvancedSection, u"UpdateHost", Filled{&a.UpdateHost}, Write::Never},
        {AdvancedSection, u"ProbeHost", Filled{&a.ProbeHost}, Write::Never},
        {AdvancedSection, u"WebSiteAddress", Filled{&a.WebSiteAddress}, Write::Never},
        {AdvancedSection, u"ContactMailAddress", Filled{&a.ContactMailAddress}, Write::Never},
        {AdvancedSection, u"RouterMakerSiteAddress", Filled{&a.RouterMakerSiteAddress}, Write::Never},
        {AdvancedSection, u"DefaultRouterAddress", Filled{&a.DefaultRouterAddress}, Write::Never},
        {AdvancedSection, u"DefaultCommunity", Filled{&a.DefaultCommunity, Form::Sealed}, Write::Never},
        {AdvancedSection, u"TelnetPort", Port{&a.TelnetPort}, Write::Never},
        {AdvancedSection, u"TftpPort", Port{&a.TftpPort}, Write::Never},
        {AdvancedSection, u"RouterProfile", Filled{&a.RouterProfile}, Write::Never},
        {AdvancedSection, u"Retries", Number{&a.Retries, 0, 10}, Write::Never},

        {NotificationsSection, u"Link drops", Flag{&n.linkDrops}},
        {NotificationsSection, u"Router silence", Flag{&n.routerSilence}},
        {NotificationsSection, u"Quota marks", Flag{&n.quotaMarks}},
        {NotificationsSection, u"Weak line", Flag{&n.weakLine}},
        {NotificationsSection, u"Debounce readings", Number{&n.debounceReadings, 1, 10}},
        {NotificationsSection, u"SNR threshold", Decimal{&n.snrThresholdDb, 0, 60}},
        {NotificationsSection, u"SNR hysteresis", Decimal{&n.snrHysteresisDb, 0, 20}},
        {NotificationsSection, u"Quota period", Text{&n.quotaPeriod}},
        {NotificationsSection, u"Quota announced", Number{&n.quotaAnnounced, 0, 100}},
    });
}

QString nonEmptyOr(const QString &text, const QString &fallback) {
    return text.isEmpty() ? fallback : text;
}

// A unit as the user's locale writes it; a file written under another locale is still read.
std::optional<double> readUnit(const QString &text, const QLocale &locale) {
    auto number = Units::ParseNumber(text, locale);
    if (!number)
        number = Units::ParseNumber(text, QLocale::c());
    if (!number || !(*number > 0))
        return std::nullopt;
    return number;
}

// Reads keys into their fields and collects what is worth telling the user.
class Loader {
public:
    Loader(const IniDocument &ini, const QString &path, const QString &keyPath, const QLocale &locale,
           QStringList &notices)
        : m_ini(ini)
        , m_path(path)
        , m_keyPath(keyPath)
        , m_locale(locale)
        , m_notices(notices) {}

    void read(const Key &key) {
        const auto stored = m_ini.value(key.section, key.name);
        if (stored)
            std::visit([&](const auto &field) { take(key, field, *stored); }, key.field);
    }

private:
    void take(const Key &, const Flag &field, const QString &stored) {
        bool ok = false;
        const int number = stored.toInt(&ok);
        if (ok)
            *field.value = number != 0;
    }
    void take(const Key &, const Interval &field, const QString &stored) {
        const auto item =
            std::ranges::find_if(field.items, [&](int i) { return stored == QString::number(i); });
        if (item != field.items.end())
            *field.value = *item;
    }
    template <typename T> void take(const Key &, const Choice<T> &field, const QString &stored) {
        *field.value = stored == field.yes ? field.ifYes : field.ifNo;
    }
    void take(const Key &key, const Text &field, const QString &stored) {
        // A community that cannot be decrypted leaves its box empty, to be entered again.
        *field.value = field.form == Form::Sealed ? unseal(key.section, stored).value_or(QString()) : stored;
    }
    void take(const Key &key, const Filled &field, const QString &stored) {
        if (!stored.isEmpty())
            *field.value =
                field.form == Form::Sealed ? unseal(key.section, stored).value_or(*field.value) : stored;
    }
    void take(const Key &, const Number &field, const QString &stored) {
        bool ok = false;
        const int number = stored.toInt(&ok);
        if (ok)
            *field.value = std::clamp(number, field.low, field.high);
    }
    void take(const Key &, const Decimal &field, const QString &stored) {
        bool ok = false;
        const double number = QLocale::c().toDouble(stored.trimmed(), &ok);
        if (ok && std::isfinite(number))
            *field.value = std::clamp(number, field.low, field.high);
    }
    void take(const Key &, const Port &field, const QString &stored) {
        bool ok = false;
        const uint port = stored.trimmed().toUInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            *field.value = static_cast<quint16>(port);
    }
    void take(const Key &key, const Unit &field, const QString &stored) {
        const QString builtIn = std::exchange(*field.text, stored);
        if (const auto parsed = readUnit(stored, m_locale))
            *field.bytes = *parsed;
        else
            m_notices.append(u"\"%1\" in %2 holds \"%3\", which is not a number of bytes; %4 is used."_s.arg(
                key.name, m_path, stored, builtIn));
    }

    // The plain text of a stored community; nothing, and a notice, when it cannot be decrypted.
    std::optional<QString> unseal(QStringView section, const QString &stored) {
        if (!IsProtectedText(stored))
            return stored;
        if (!m_key)
            m_key = ReadKeyFile(m_keyPath);
        QString reason;
        if (m_key->status == KeyStatus::Ok) {
            if (auto plain = UnprotectText(stored, m_key->key))
                return plain;
            reason = u"it was protected with another key or is damaged"_s;
        } else if (m_key->status == KeyStatus::Missing) {
            reason = u"the key file %1 is missing"_s.arg(m_keyPath);
        } else {
            reason = m_key->error;
        }
        m_notices.append(u"The community name under \"%1\" in %2 cannot be decrypted: %3. "
                         "Enter it again on the System page."_s.arg(section, m_path, reason));
        return std::nullopt;
    }

    const IniDocument &m_ini;
    const QString &m_path;
    const QString &m_keyPath;
    const QLocale &m_locale;
    QStringList &m_notices;
    std::optional<KeyFileResult> m_key;
};

QString unitText(double value, const QLocale &locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'g', 15);
}

// A key's field as the file writes it (a community is written apart, in its protected form).
struct TextOf {
    const QLocale &locale;
    QString operator()(const Flag &f) const { return *f.value ? u"1"_s : u"0"_s; }
    QString operator()(const Interval &f) const { return QString::number(*f.value); }
    template <typename T> QString operator()(const Choice<T> &f) const {
        return (*f.value == f.ifYes ? f.yes : f.no).toString();
    }
    QString operator()(const Text &f) const { return *f.value; }
    QString operator()(const Filled &f) const { return *f.value; }
    QString operator()(const Number &f) const { return QString::number(*f.value); }
    QString operator()(const Decimal &f) const { return QString::number(*f.value, 'g', 6); }
    QString operator()(const Port &f) const { return QString::number(*f.value); }
    QString operator()(const Unit &f) const { return unitText(*f.bytes, locale); }
};

QString textOf(const Field &field, const QLocale &locale) {
    return std::visit(TextOf{locale}, field);
}

bool isSealed(const Field &field) {
    const auto *text = std::get_if<Text>(&field);
    return text && text->form == Form::Sealed;
}

// The ledger's keys, as a whole save and the ledger's own periodic save write them.
void putLedger(IniDocument &ini, Values &values) {
    for (const Key &key : keyTable(values)) {
        if (key.section != LedgerSection)
            continue;
        const QString text = textOf(key.field, QLocale::c());
        if (!(key.write == Write::IfSet && text.isEmpty()))
            ini.setValue(key.section, key.name, text);
    }
}

// The notices' keys, as a whole save and a change of the notices alone write them.
void putNotifications(IniDocument &ini, Values &values) {
    for (const Key &key : keyTable(values)) {
        if (key.section == NotificationsSection)
            ini.setValue(key.section, key.name, textOf(key.field, QLocale::c()));
    }
}

// The community as the file stores it: protected under the key file. Nothing when it is not to be
// written, or cannot be (then with the reason among the problems).
std::optional<QString> sealedCommunity(const QString &community, const std::optional<QString> &stored,
                                       const QString &keyPath, QStringList &problems) {
    // An empty box after a community that could not be decrypted: keep what the file holds, which
    // becomes readable again should the missing key file come back.
    if (community.isEmpty() && stored && IsProtectedText(*stored)) {
        const auto key = ReadKeyFile(keyPath);
        if (key.status != KeyStatus::Ok || !UnprotectText(*stored, key.key))
            return std::nullopt;
    }
    const auto key = LoadOrCreateKeyFile(keyPath);
    const QString sealed = key.status == KeyStatus::Ok ? ProtectText(community, key.key) : QString();
    if (sealed.isEmpty()) {
        problems.append(u"The community name was not saved: %1"_s.arg(
            nonEmptyOr(key.error, u"it could not be encrypted"_s)));
        return std::nullopt;
    }
    return sealed;
}

SaveResult cannotReadFirst(const QString &path) {
    // Writing over a file that could not be read would lose what it holds.
    return {
        false,
        u"Unable to write to %1: it cannot be read first, and writing over it would lose what it holds"_s.arg(
            path),
        false};
}

// Rewrites a few keys of the file at once, keeping everything else it holds; a file that cannot be
// read first is not written over.
SaveResult updateFile(const QString &path, const std::function<void(IniDocument &)> &change) {
    auto read = ReadIniFile(path);
    if (!read.error.isEmpty())
        return cannotReadFirst(path);
    IniDocument ini = std::move(read.document);
    change(ini);
    const auto written = WriteIniFile(path, ini);
    if (!written.ok)
        return {false, written.error, false};
    return {};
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

    Values &v = result.values;
    const auto keys = keyTable(v);
    Loader loader(read.document, m_path, m_keyPath, locale, result.notices);
    // The built-in values come first: the router address and community boxes default to them.
    for (const Key &key : keys) {
        if (key.section == AdvancedSection)
            loader.read(key);
    }
    v.systemInfo.ip = v.advanced.DefaultRouterAddress;
    v.systemInfo.community = v.advanced.DefaultCommunity;
    for (const Key &key : keys) {
        if (key.section != AdvancedSection)
            loader.read(key);
    }
    // "Auto-reconnect" can only be on while the connection is monitored.
    v.options.autoReconnect = v.options.autoReconnect && v.options.monitorConnection;
    result.QuotaResetDone = today.isValid() && v.quota.lastResetDate == Dates::ShortDateText(today, locale);
    return result;
}

SaveResult SettingsFile::save(const Values &values, const QString &version, const QDateTime &now,
                              const QLocale &locale) const {
    auto read = ReadIniFile(m_path);
    if (!read.error.isEmpty())
        return cannotReadFirst(m_path);
    IniDocument ini = std::move(read.document);
    QStringList problems;
    const auto put = [&](QStringView section, QStringView key, const QString &value) {
        if (!ini.setValue(section, key, value))
            problems.append(
                u"The value of \"%1\" in section \"%2\" was not saved: it contains a line break."_s.arg(
                    key, section));
    };

    put(ProgramSection, u"Name", ProgramName);
    put(ProgramSection, u"Copyright", CopyrightNotice);
    put(ProgramSection, u"Version", version);
    put(ProgramSection, u"Last used",
        locale.toString(now, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                 locale.timeFormat(QLocale::LongFormat)));
    Values fields = values;
    for (const Key &key : keyTable(fields)) {
        if (key.write == Write::Never || key.section == LedgerSection || key.section == HistorySection ||
            key.section == NotificationsSection)
            continue;
        if (!isSealed(key.field)) {
            put(key.section, key.name, textOf(key.field, locale));
        } else if (const auto sealed =
                       sealedCommunity(*std::get<Text>(key.field).value, ini.value(key.section, key.name),
                                       m_keyPath, problems)) {
            put(key.section, key.name, *sealed);
        }
    }
    putLedger(ini, fields);
    // The line history's section comes after the ledger's; a database left to the default is not written.
    for (const Key &key : keyTable(fields)) {
        const QString text = key.section == HistorySection ? textOf(key.field, locale) : QString();
        if (key.section == HistorySection && !(key.write == Write::IfSet && text.isEmpty()))
            put(key.section, key.name, text);
    }
    // Last, so that a new file lists the section added last at its end.
    putNotifications(ini, fields);

    const auto written = WriteIniFile(m_path, ini);
    if (!written.ok)
        return {false, written.error, false};
    if (!problems.isEmpty())
        return {false, problems.join(QLatin1Char('\n')), true};
    return {};
}

SaveResult SettingsFile::writeLastResetDate(const QDate &date, const QLocale &locale) const {
    return updateFile(m_path, [&](IniDocument &ini) {
        ini.setValue(QuotaSection, LastResetDateKey, Dates::ShortDateText(date, locale));
    });
}

SaveResult SettingsFile::writeLedger(const QString &mbUsed, const Ledger &ledger) const {
    Values fields;
    fields.ledger = ledger;
    return updateFile(m_path, [&](IniDocument &ini) {
        ini.setValue(QuotaSection, MBUsedKey, mbUsed);
        putLedger(ini, fields);
    });
}

SaveResult SettingsFile::writeNotifications(const Notifications &notifications) const {
    Values fields;
    fields.notifications = notifications;
    return updateFile(m_path, [&](IniDocument &ini) { putNotifications(ini, fields); });
}

} // namespace Settings
