/*
 * Keeps the on/off marks of a menu and the timers tied to them, so that a mark and its timer
 * change together and changed() tells listeners to read the new state. Click handlers flip a mark,
 * loaders set it to a given value, and both go through setRunning(), which holds back starts while
 * an edit box has the focus. Intervals have no fields of their own: the timers hold them, and the
 * tables in the header translate between milliseconds and the numbers kept in settings. load() and
 * store() carry the whole state from and to a Settings::Options.
 */
#include "options.h"

#include "settings/settingsfile.h"

namespace App {

namespace {
// Finds the number to save by exact match on milliseconds: 900000 in QuotaIntervals gives 15.
template <std::size_t N> int numberOf(const std::array<IntervalItem, N> &items, int intervalMs) {
    for (const auto &item : items) {
        if (item.intervalMs == intervalMs)
            return item.settingNumber;
    }
    // No table uses 0 as a number, so 0 can only mean that the interval is not one of the group's
    // items.
    return 0;
}

// The reverse look-up. A number has meaning only within its table: 3 is 3000 ms in
// ConnectIntervals but 10800000 ms in EventLogIntervals.
template <std::size_t N> int intervalOf(const std::array<IntervalItem, N> &items, int number) {
    for (const auto &item : items) {
        if (item.settingNumber == number)
            return item.intervalMs;
    }
    // No table has an interval of 0, so callers can test the result as a plain "found" flag.
    return 0;
}
} // namespace

Options::Options(QObject *parent)
    : QObject(parent) {
    // Each default except the auto-reconnect one must equal an item of its table, or the matching
    // number getter would return 0 before the user has chosen anything.
    Uptime_Timer.setInterval(1000);
    Connect_Timer.setInterval(15000);
    AutoReconnect_Timer.setInterval(30000);
    Quota_Timer.setInterval(900000);
    EventLog_Timer.setInterval(86400000);
    Interfaces_Timer.setInterval(15000);
}

// Callers set their mark before calling this. A start refused during a pause is then made up by
// community_editExit(), which looks only at the marks; a stop takes effect even while paused.
void Options::setRunning(QTimer &timer, bool on) {
    // While the address or community box is being edited the menu-driven timers stay paused; they
    // start when the focus leaves the box.
    if (on && !m_paused)
        timer.start();
    else if (!on)
        timer.stop();
}

void Options::refresh() {
    Q_EMIT changed();
}

void Options::AutoReconnectClick() {
    if (!m_autoReconnectEnabled)
        return;
    m_autoReconnectChecked = !m_autoReconnectChecked;
    refresh();
}

// Auto-reconnect depends on monitoring: switching on only makes the item available, unchecked,
// while switching off also clears its mark and stops its timer.
void Options::RecordlogClick() {
    m_monitorConnection = !m_monitorConnection;
    if (m_monitorConnection) {
        setRunning(Connect_Timer, true);
        m_autoReconnectEnabled = true;
    } else {
        Connect_Timer.stop();
        AutoReconnect_Timer.stop();
        m_autoReconnectChecked = false;
        m_autoReconnectEnabled = false;
    }
    refresh();
}

void Options::MonitorQuotaClick() {
    m_quotaRealTime = !m_quotaRealTime;
    setRunning(Quota_Timer, m_quotaRealTime);
    refresh();
}

// The first timeout comes one full interval after the start, so with the default interval nothing
// fires for 24 hours.
void Options::EventLogTransferClick() {
    m_eventLogAutoTransfer = !m_eventLogAutoTransfer;
    setRunning(EventLog_Timer, m_eventLogAutoTransfer);
    refresh();
}

void Options::DisplayInRealTimeClick() {
    m_interfacesRealTime = !m_interfacesRealTime;
    setRunning(Interfaces_Timer, m_interfacesRealTime);
    refresh();
}

void Options::RealtimeupdatingClick() {
    m_uptimeRealTime = !m_uptimeRealTime;
    setRunning(Uptime_Timer, m_uptimeRealTime);
    refresh();
}

// QTimer::setInterval restarts a running timer, so it counts the new interval from now.
void Options::LogIntervalClick(int intervalMs) {
    // On a stopped timer this only stores the interval, so a choice made during a pause applies
    // from the next start.
    Connect_Timer.setInterval(intervalMs);
    refresh();
}

void Options::QuotaUpdateIntervalClick(int intervalMs) {
    Quota_Timer.setInterval(intervalMs);
    refresh();
}

void Options::EventLogIntervalClick(int intervalMs) {
    EventLog_Timer.setInterval(intervalMs);
    refresh();
}

void Options::N5SecondUpdateClick(int intervalMs) {
    Interfaces_Timer.setInterval(intervalMs);
    refresh();
}

void Options::SecondupdateClick(int intervalMs) {
    Uptime_Timer.setInterval(intervalMs);
    refresh();
}

void Options::ShowPwdClick() {
    m_showPassword = !m_showPassword;
    refresh();
}

void Options::setMinimiseOnStartup(bool enabled) {
    m_minimiseOnStartup = enabled;
    refresh();
}

void Options::setHideInTaskBar(bool hide) {
    m_hideInTaskBar = hide;
    refresh();
}

void Options::setTelnetOnStartup(bool enabled) {
    m_telnetOnStartup = enabled;
    refresh();
}

// Clearing the mark as well as stopping the timer matters: with the mark still set, the next
// community_editExit() would start the timer again.
void Options::stopUptimeDisplay() {
    Uptime_Timer.stop();
    m_uptimeRealTime = false;
    refresh();
}

// The marks stay as they are, because they are the record of what to start again afterwards;
// changed() is not emitted since no mark or interval changes.
void Options::community_editEnter() {
    m_paused = true;
    if (m_uptimeRealTime)
        Uptime_Timer.stop();
    if (m_monitorConnection)
        Connect_Timer.stop();
    if (m_quotaRealTime)
        Quota_Timer.stop();
    if (m_eventLogAutoTransfer)
        EventLog_Timer.stop();
    if (m_interfacesRealTime)
        Interfaces_Timer.stop();
}

// Also starts timers whose marks were set during the pause. Calling it without a preceding enter
// makes the running ones begin their interval anew.
void Options::community_editExit() {
    m_paused = false;
    if (m_uptimeRealTime)
        Uptime_Timer.start();
    if (m_monitorConnection)
        Connect_Timer.start();
    if (m_quotaRealTime)
        Quota_Timer.start();
    if (m_eventLogAutoTransfer)
        EventLog_Timer.start();
    if (m_interfacesRealTime)
        Interfaces_Timer.start();
}

void Options::loadMonitorConnection(bool on) {
    m_monitorConnection = on;
    m_autoReconnectEnabled = on;
    if (!on)
        m_autoReconnectChecked = false;
    setRunning(Connect_Timer, on);
    refresh();
}

// A stored "yes" counts only while monitoring is on, so the monitoring mark has to be loaded
// first.
void Options::loadAutoReconnect(bool yes) {
    if (yes && m_monitorConnection) {
        m_autoReconnectEnabled = true;
        m_autoReconnectChecked = true;
        refresh();
    }
}

void Options::loadEventLogAutoTransfer(bool on) {
    m_eventLogAutoTransfer = on;
    setRunning(EventLog_Timer, on);
    refresh();
}

void Options::loadShowPassword(bool show) {
    m_showPassword = show;
    refresh();
}

void Options::loadUptimeRealTime(bool on) {
    m_uptimeRealTime = on;
    setRunning(Uptime_Timer, on);
    refresh();
}

void Options::loadQuotaRealTime(bool on) {
    m_quotaRealTime = on;
    setRunning(Quota_Timer, on);
    refresh();
}

void Options::loadInterfacesRealTime(bool on) {
    m_interfacesRealTime = on;
    setRunning(Interfaces_Timer, on);
    refresh();
}

// Each step may emit changed(), so a directly connected slot runs in the middle of loading and
// sees some values still old. Wait for load() to return before calling store() on the same
// settings.
void Options::load(const Settings::Options &settings) {
    loadMonitorConnection(settings.monitorConnection);
    loadConnectInterval(settings.linkCheckSeconds);
    loadAutoReconnect(settings.autoReconnect);
    loadEventLogAutoTransfer(settings.eventLogAutoTransfer);
    loadEventLogInterval(settings.transferIntervalHours);
    loadShowPassword(settings.showPassword);
    loadUptimeRealTime(settings.uptimeRealTime);
    // The line above may already have started the timer with the previous interval; setting the
    // new one restarts it, so a stored 10 counts 10000 ms from here.
    loadUptimeInterval(settings.uptimeUpdateSeconds);
    loadQuotaRealTime(settings.quotaRealTime);
    loadQuotaInterval(settings.quotaUpdateMinutes);
    setHideInTaskBar(settings.hideInTaskBar);
    setMinimiseOnStartup(settings.minimiseOnStartup);
    setTelnetOnStartup(settings.telnetOnStartup);
    loadInterfacesRealTime(settings.interfacesRealTime);
    loadInterfacesInterval(settings.interfacesUpdateSeconds);
}

// Interval numbers are worked out from the timers, so 1800000 ms on the quota timer is saved as 30
// and loads back as 1800000. An interval outside its table is saved as 0, which the loaders
// ignore.
void Options::store(Settings::Options &settings) const {
    settings.monitorConnection = monitorConnection();
    settings.linkCheckSeconds = connectIntervalNumber();
    settings.autoReconnect = autoReconnectChecked();
    settings.eventLogAutoTransfer = eventLogAutoTransfer();
    settings.transferIntervalHours = eventLogIntervalNumber();
    settings.showPassword = showPassword();
    settings.uptimeRealTime = uptimeRealTime();
    settings.uptimeUpdateSeconds = uptimeIntervalNumber();
    settings.quotaRealTime = quotaRealTime();
    settings.quotaUpdateMinutes = quotaIntervalNumber();
    settings.interfacesRealTime = interfacesRealTime();
    settings.interfacesUpdateSeconds = interfacesIntervalNumber();
    settings.hideInTaskBar = hideInTaskBar();
    settings.minimiseOnStartup = minimiseOnStartup();
    settings.telnetOnStartup = telnetOnStartup();
}

// A number outside the table, such as 7, leaves the timer's interval alone and returns false.
// Passing the 0 on would make a running timer fire on every pass of the event loop.
bool Options::loadConnectInterval(int number) {
    const int ms = intervalOf(ConnectIntervals, number);
    if (ms)
        LogIntervalClick(ms);
    return ms != 0;
}

bool Options::loadEventLogInterval(int number) {
    const int ms = intervalOf(EventLogIntervals, number);
    if (ms)
        EventLogIntervalClick(ms);
    return ms != 0;
}

bool Options::loadUptimeInterval(int number) {
    const int ms = intervalOf(UptimeIntervals, number);
    if (ms)
        SecondupdateClick(ms);
    return ms != 0;
}

bool Options::loadQuotaInterval(int number) {
    const int ms = intervalOf(QuotaIntervals, number);
    if (ms)
        QuotaUpdateIntervalClick(ms);
    return ms != 0;
}

bool Options::loadInterfacesInterval(int number) {
    const int ms = intervalOf(InterfacesIntervals, number);
    if (ms)
        N5SecondUpdateClick(ms);
    return ms != 0;
}

// Reads the timer itself, running or not, so the answer cannot drift from the interval in use.
int Options::connectIntervalNumber() const {
    return numberOf(ConnectIntervals, Connect_Timer.interval());
}

int Options::eventLogIntervalNumber() const {
    return numberOf(EventLogIntervals, EventLog_Timer.interval());
}

int Options::uptimeIntervalNumber() const {
    return numberOf(UptimeIntervals, Uptime_Timer.interval());
}

int Options::quotaIntervalNumber() const {
    return numberOf(QuotaIntervals, Quota_Timer.interval());
}

int Options::interfacesIntervalNumber() const {
    return numberOf(InterfacesIntervals, Interfaces_Timer.interval());
}

} // namespace App
