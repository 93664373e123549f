#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

namespace Settings {
struct Options;
}

namespace App {

/// One radio item of an interval group: its caption, the number saved in the settings file and the
/// timer interval it sets.
struct IntervalItem {
    const char *caption;
    int settingNumber;
    int intervalMs;
};

/// The interval groups of the Options menu, in menu order.
inline constexpr std::array<IntervalItem, 7> ConnectIntervals{{{"1 second check", 1, 1000},
                                                               {"3 second check", 3, 3000},
                                                               {"5 second check", 5, 5000},
                                                               {"10 second check", 10, 10000},
                                                               {"15 second check", 15, 15000},
                                                               {"20 second check", 20, 20000},
                                                               {"30 second check", 30, 30000}}};
inline constexpr std::array<IntervalItem, 6> QuotaIntervals{{{"1 minute update", 1, 60000},
                                                             {"5 minute update", 5, 300000},
                                                             {"10 minute update", 10, 600000},
                                                             {"15 minute update", 15, 900000},
                                                             {"30 minute update", 30, 1800000},
                                                             {"60 minute update", 60, 3600000}}};
inline constexpr std::array<IntervalItem, 5> EventLogIntervals{{{"Every hour", 1, 3600000},
                                                                {"Every 3 hours", 3, 10800000},
                                                                {"Every 6 hours", 6, 21600000},
                                                                {"Every 12 hours", 12, 43200000},
                                                                {"Every 24 hours", 24, 86400000}}};
inline constexpr std::array<IntervalItem, 6> InterfacesIntervals{{{"5 second update", 5, 5000},
                                                                  {"10 second update", 10, 10000},
                                                                  {"15 second update", 15, 15000},
                                                                  {"20 second update", 20, 20000},
                                                                  {"30 second update", 30, 30000},
                                                                  {"60 second update", 60, 60000}}};
inline constexpr std::array<IntervalItem, 4> UptimeIntervals{{{"1 second update", 1, 1000},
                                                              {"10 second update", 10, 10000},
                                                              {"30 second update", 30, 30000},
                                                              {"60 second update", 60, 60000}}};

/// The marks of the Options menu and the timers they drive. The window shows the marks and calls the
/// handlers; what each timer does when it fires is connected by whoever owns that work.
class Options final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Options)

public:
    explicit Options(QObject *parent = nullptr);

    // Timers of the main window, created stopped with the default intervals.
    QTimer Uptime_Timer;
    QTimer Connect_Timer;
    QTimer AutoReconnect_Timer;
    QTimer Quota_Timer;
    QTimer EventLog_Timer;
    QTimer Interfaces_Timer;

    // "Connection log"
    bool autoReconnectChecked() const { return m_autoReconnectChecked; }
    bool autoReconnectEnabled() const { return m_autoReconnectEnabled; }
    bool monitorConnection() const { return m_monitorConnection; }
    // Toggles
    bool quotaRealTime() const { return m_quotaRealTime; }
    bool eventLogAutoTransfer() const { return m_eventLogAutoTransfer; }
    bool interfacesRealTime() const { return m_interfacesRealTime; }
    bool uptimeRealTime() const { return m_uptimeRealTime; }
    // Two-way choices
    bool minimiseOnStartup() const { return m_minimiseOnStartup; }
    bool showPassword() const { return m_showPassword; }
    bool hideInTaskBar() const { return m_hideInTaskBar; }
    bool telnetOnStartup() const { return m_telnetOnStartup; }

    /// "Auto-reconnect" chosen: an auto-check item, flips its own mark while enabled.
    void AutoReconnectClick();
    /// "Monitor connection".
    void RecordlogClick();
    /// "Data quota" > "Display in real time".
    void MonitorQuotaClick();
    /// "Event log" > "Auto-transfer".
    void EventLogTransferClick();
    /// "Interfaces" > "Display in real time".
    void DisplayInRealTimeClick();
    /// "Router uptime" > "Display in real time".
    void RealtimeupdatingClick();
    /// Interval items: the interval of the chosen item; the timer keeps running or stopped.
    void LogIntervalClick(int intervalMs);
    void QuotaUpdateIntervalClick(int intervalMs);
    void EventLogIntervalClick(int intervalMs);
    void N5SecondUpdateClick(int intervalMs);
    void SecondupdateClick(int intervalMs);
    /// "Password visibility" > "Hide" or "Show": always flips the choice.
    void ShowPwdClick();
    /// The auto-check two-way choices.
    void setMinimiseOnStartup(bool enabled);
    void setHideInTaskBar(bool hide);
    void setTelnetOnStartup(bool enabled);

    /// The uptime display stops itself when the router does not answer.
    void stopUptimeDisplay();

    /// Focus entered the router address or community box: the menu-driven timers pause.
    void community_editEnter();
    /// Focus left the box: the checked ones start again with their full interval.
    void community_editExit();
    bool paused() const { return m_paused; }

    /// Sets every mark and interval as the settings file holds them, starting the checked timers.
    void load(const Settings::Options &settings);
    /// The marks and intervals as the settings file stores them.
    void store(Settings::Options &settings) const;

    // Settings load: sets marks and intervals as stored, starting the checked timers.
    void loadMonitorConnection(bool on);
    void loadAutoReconnect(bool yes);
    void loadEventLogAutoTransfer(bool on);
    void loadShowPassword(bool show);
    void loadUptimeRealTime(bool on);
    void loadQuotaRealTime(bool on);
    void loadInterfacesRealTime(bool on);
    /// A stored interval number (seconds, minutes or hours as the key has it); unknown numbers are ignored.
    bool loadConnectInterval(int number);
    bool loadEventLogInterval(int number);
    bool loadUptimeInterval(int number);
    bool loadQuotaInterval(int number);
    bool loadInterfacesInterval(int number);

    /// The number of the checked item of each group, as the settings file stores it.
    int connectIntervalNumber() const;
    int eventLogIntervalNumber() const;
    int uptimeIntervalNumber() const;
    int quotaIntervalNumber() const;
    int interfacesIntervalNumber() const;

Q_SIGNALS:
    /// Any mark, enabled state or interval changed.
    void changed();

private:
    void setRunning(QTimer &timer, bool on);
    void refresh();

    bool m_autoReconnectChecked = false;
    bool m_autoReconnectEnabled = false;
    bool m_monitorConnection = false;
    bool m_quotaRealTime = false;
    bool m_eventLogAutoTransfer = false;
    bool m_interfacesRealTime = false;
    bool m_uptimeRealTime = false;
    bool m_minimiseOnStartup = false;
    bool m_showPassword = false;
    bool m_hideInTaskBar = false;
    bool m_telnetOnStartup = true;
    bool m_paused = false;
};

} // namespace App
