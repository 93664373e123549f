#pragma once

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "common/units.h"
#include "settings/inifile.h"

namespace Settings {

/// Section "System Info Settings": the router address and community boxes of the System page.
struct SystemInfo {
    QString ip = QStringLiteral("192.168.0.1");
    QString community = QStringLiteral("qorvent");
    bool snmpV2c = false; ///< "SnmpVersion": "2c", else "1" (a file without the key speaks version 1)
};

/// Section "Options": the marks of the Options menu. Intervals are in the unit of their menu group.
struct Options {
    bool monitorConnection = false;    ///< "Link logging": "Monitor connection", Connect_Timer running
    int linkCheckSeconds = 15;         ///< "Link check": one of LinkCheckSeconds
    bool autoReconnect = false;        ///< "Autoreconnect": "Auto-reconnect" checked; it is enabled
                                       ///< exactly while monitorConnection is set
    bool eventLogAutoTransfer = false; ///< "Eventlog auto-transfer": "Auto-transfer", EventLog_Timer
    int transferIntervalHours = 24;    ///< "Transfer interval": one of TransferIntervalHours
    bool showPassword = false;         ///< "Password": "Password visibility" > "Show" (else "Hide")
    bool uptimeRealTime = false;       ///< "Router uptime": its "Display in real time", Uptime_Timer
    int uptimeUpdateSeconds = 1;       ///< "Uptime update": one of UptimeUpdateSeconds
    bool quotaRealTime = false;        ///< "Quota monitor": "Data quota" > "Display in real time"
    int quotaUpdateMinutes = 15;       ///< "Quota update": one of QuotaUpdateMinutes
    bool interfacesRealTime = false;   ///< "Interfaces autoupdate": "Interfaces" > "Display in real time"
    int interfacesUpdateSeconds = 15;  ///< "Interfaces update": one of InterfacesUpdateSeconds
    bool hideInTaskBar = false;        ///< "Hide in task bar": "Task bar visibility" > "Hide" (else "Show")
    bool minimiseOnStartup = false;    ///< "Minimise on startup": "Enabled" (else "Disabled")
    bool telnetOnStartup = true;       ///< "Telnet on startup": "Enabled" (else "Disabled")
};

/// The menu items of each interval group, in menu order.
inline constexpr int LinkCheckSeconds[] = {1, 3, 5, 10, 15, 20, 30};
inline constexpr int TransferIntervalHours[] = {1, 3, 6, 12, 24};
inline constexpr int UptimeUpdateSeconds[] = {1, 10, 30, 60};
inline constexpr int QuotaUpdateMinutes[] = {1, 5, 10, 15, 30, 60};
inline constexpr int InterfacesUpdateSeconds[] = {5, 10, 15, 20, 30, 60};

/// Section "EventLog".
struct EventLog {
    QString directory; ///< "Directory": the text of DirectoryEdit
};

/// The quota's radio choice, named after its text in the file.
enum class QuotaData { DownloadOnly, DownloadUpload };

/// Section "Quota": the Quota page's boxes and the ISP units.
struct Quota {
    QuotaData data = QuotaData::DownloadOnly;          ///< "Data"
    QString gbytesText = QStringLiteral("1073741824"); ///< loaded text for Gbytes_Edit (not saved)
    QString mbytesText = QStringLiteral("1048576");    ///< loaded text for MBytes_Edit (not saved)
    Units::IspUnits units;                             ///< BytesPerGigabyte, BytesPerMegabyte: saved
    QString gbQuota = QStringLiteral("0");             ///< "GBQuota": text of GBQuota_Edit
    int resetDay = 0;                                  ///< "Reset day": 0 to 31, 0 never
    QString mbUsed = QStringLiteral("0");              ///< "MBUsed": the used quota, FormatMb text
    QString lastResetDate = QStringLiteral("------");  ///< "Last reset date" (load only)
};

/// Section "Quota ledger": what the quota ledger needs to go on counting where it stopped (texts as
/// stored; the ledger checks them when it takes them).
struct Ledger {
    int readingSeconds = 60; ///< "Reading interval": seconds between readings of the WAN counters
    int saveSeconds = 300;   ///< "Save interval": seconds between saves while traffic is counted
    QString usedBytes;       ///< "Used bytes": the exact used amount behind "MBUsed"
    QString router;          ///< "Router": the router address and WAN row of the readings
    QString inOctets;        ///< "In octets": the last ifInOctets reading
    QString outOctets;       ///< "Out octets": the last ifOutOctets reading
    QString uptime;          ///< "Uptime": sysUpTime at the last reading, in ticks
    QString readingTime;     ///< "Reading time": when the last reading came in, ISO 8601
    QString lastCheck;       ///< "Last check": the last time the reset day was checked, ISO 8601
};

/// Section "History": the line history's sampling (see src/history).
struct HistorySettings {
    int sampleSeconds = 60;  ///< "Sample interval": seconds between samples of the line, 10 to 3600
    int retentionDays = 400; ///< "Retention days": how long samples and events are kept, 31 to 3650
    QString database;        ///< "Database": the history file; empty: history.sqlite in the data folder
};

/// Section "Advanced": values built into the program that the file may override (never written
/// by the program; an empty value means the built-in one).
struct Advanced {
    QString UpdateHost = QStringLiteral("velmora.example.net"); ///< host or host:port
    QString ProbeHost = QStringLiteral("www.example.com");      ///< host or host:port
    QString WebSiteAddress = QStringLiteral("http://velmora.example.net/");
    QString ContactMailAddress = QStringLiteral("velmora@example.net"); ///< without "mailto:"
    QString RouterMakerSiteAddress = QStringLiteral("http://www.dlink.com/");
    QString DefaultRouterAddress = QStringLiteral("192.168.0.1"); ///< "Reset defaults" and first start
    QString DefaultCommunity = QStringLiteral("qorvent");         ///< "Reset defaults" and first start
    quint16 TelnetPort = 23;                                      ///< the router's telnet port, 1 to 65535
    quint16 TftpPort = 69; ///< our TFTP server's port during an event-log transfer, 1 to 65535
    QString RouterProfile = QStringLiteral("auto"); ///< "auto", "maker" or "standard" (the ADSL figures)
    int Retries = 2; ///< sends of an SNMP request again when no answer came, 0 to 10
};

/// Section "Notifications": which desktop notices are shown, their thresholds, and the quota marks
/// already announced in the current quota period (kept so that a restart does not repeat them).
struct Notifications {
    bool linkDrops = true;      ///< "Link drops": the PPP link dropped and came back
    bool routerSilence = true;  ///< "Router silence": the router stopped answering and answered again
    bool quotaMarks = true;     ///< "Quota marks": 80, 90 and 100 % of the quota used
    bool weakLine = true;       ///< "Weak line": the downstream noise margin fell and recovered
    int debounceReadings = 2;   ///< "Debounce readings": readings a change must hold for, 1 to 10
    double snrThresholdDb = 6;  ///< "SNR threshold": dB under which the line is weak, 0 to 60
    double snrHysteresisDb = 1; ///< "SNR hysteresis": dB above the threshold to recover, 0 to 20
    QString quotaPeriod;        ///< "Quota period": the period the announced mark belongs to
    int quotaAnnounced = 0;     ///< "Quota announced": the highest mark announced in it (0, 80, 90, 100)
};

/// Every setting; a default-constructed value holds the defaults of a first start.
struct Values {
    SystemInfo systemInfo;
    Options options;
    EventLog eventLog;
    Quota quota;
    Ledger ledger;
    Advanced advanced;
    HistorySettings history;
    Notifications notifications;
};

/// What a load found.
struct LoadResult {
    Values values;
    bool fileFound = false;      ///< false on a first start
    bool QuotaResetDone = false; ///< "Last reset date" is today's date
    /// Problems worth telling the user (file unreadable, community not decryptable, a unit that is
    /// not a number); missing keys and unknown values are not among them.
    QStringList notices;
};

/// What a save did.
struct SaveResult {
    bool ok = true;
    /// Why not: "Unable to write to <path>: <reason>" when the file was not written (it is then
    /// left as it was), or what could not be stored when the rest was written.
    QString error;
    bool fileWritten = true;
};

/// The texts that the file uses for the program's own section.
inline constexpr QLatin1StringView ProgramName{"Marlo's D-Link Velmora Utility"};
inline constexpr QLatin1StringView CopyrightNotice{"Copyright (C) the Velmora Utility developers"};

/// The settings file's name for a program file: "velmora" or "/usr/bin/velmora" give "velmora.ini".
QString SettingsFileName(const QString &programFile);
/// Where the settings file lives: the user's configuration directory ($XDG_CONFIG_HOME, else
/// ~/.config) and the name from SettingsFileName.
QString DefaultSettingsPath(const QString &programFile = QStringLiteral("velmora"));
/// The key file that belongs to a settings file: beside it, "velmora.ini" gives "velmora.key".
QString KeyFilePathFor(const QString &settingsPath);

/// The settings file: loaded once at start-up, saved at every close attempt.
class SettingsFile {
public:
    /// `keyPath` empty: KeyFilePathFor(path).
    explicit SettingsFile(QString path, QString keyPath = {});

    const QString &path() const { return m_path; }
    const QString &keyPath() const { return m_keyPath; }

    /// Reads every key; a missing file or key gives its default. `today` decides QuotaResetDone.
    /// A settings file that ReadSmallFile refuses is moved aside (".refused") and so never
    /// overwritten. Temporary files that an interrupted save left are removed.
    LoadResult load(const QDate &today = QDate::currentDate(), const QLocale &locale = QLocale()) const;
    /// Writes every key but "Last reset date" and the "Advanced" section, in the file's order,
    /// keeping whatever else the file holds. `version` is the program's version text for "Version",
    /// `now` the time for "Last used". The community is written only in its protected form.
    SaveResult save(const Values &values, const QString &version,
                    const QDateTime &now = QDateTime::currentDateTime(),
                    const QLocale &locale = QLocale()) const;
    /// Writes "Last reset date" of the section "Quota" alone, at once.
    SaveResult writeLastResetDate(const QDate &date, const QLocale &locale = QLocale()) const;
    /// Writes "MBUsed" and the "Quota ledger" section alone, at once (the ledger's periodic save).
    SaveResult writeLedger(const QString &mbUsed, const Ledger &ledger) const;
    /// Writes the "Notifications" section alone, at once (an announced quota mark, a menu change).
    SaveResult writeNotifications(const Notifications &notifications) const;

private:
    QString m_path;
    QString m_keyPath;
};

} // namespace Settings
