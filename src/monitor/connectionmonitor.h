#pragma once

#include <QByteArray>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>

#include <qcoro/qcorotask.h>

#include "monitor/clock.h"
#include "monitor/httpfetcher.h"
#include "monitor/router.h"

namespace Monitor {

/// "Disconnected: ", "Reconnected: " and "Reconnect attempted: " lines stamp the date in the
/// locale's short format and the time in its long format, without a time-zone name.
QString LogDateTime(const QDateTime &when, const QLocale &locale = QLocale());

/// One GET of "/" from `probeHost` that follows redirects and gives up after `timeout`; whatever
/// happens is discarded.
QCoro::Task<> ReconnectProbe(HttpFetcher &http, HttpEndpoint probeHost,
                             std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// What one poll of the link saw.
enum class PollOutcome {
    Failed,         ///< no answer: the status bar shows the router error text
    Down,           ///< "2"
    Up,             ///< "1"
    Other,          ///< any other value ("3" testing, empty when the PPP row is unknown)
    AlreadyRunning, ///< the previous poll has not ended yet; this tick did nothing
};

/// The PPP link watch and its reconnect attempts. The window owns `Connect_Timer` (its interval and
/// pauses belong to the Options menu) and calls `Connect_TimerTimer` on each tick; the reconnect
/// timer lives here, because it runs only while the link is down.
class ConnectionMonitor final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionMonitor)

public:
    ConnectionMonitor(HttpFetcher &http, Clock &clock, QObject *parent = nullptr);

    /// The link was up at the last change seen (true at start).
    bool LinkUp() const { return m_linkUp; }
    /// The log holds lines not yet saved or cleared.
    bool LinkLogChanged() const { return m_linkLogChanged; }
    /// Saving or clearing the log clears the flag.
    void setLinkLogChanged(bool changed) { m_linkLogChanged = changed; }

    /// The web server the reconnect attempts fetch (setting `ProbeHost`).
    void setProbeHost(const HttpEndpoint &host) { m_probeHost = host; }
    HttpEndpoint probeHost() const { return m_probeHost; }
    /// The probe's time-out (30 s unless set).
    void setProbeTimeout(std::chrono::milliseconds timeout) { m_probeTimeout = timeout; }
    /// The locale of the date and time in log lines.
    void setLocale(const QLocale &locale) { m_locale = locale; }

    /// One poll of the PPP interface's ifOperStatus at `pppIndex`. `autoReconnect` is the check of
    /// "Auto-reconnect" at this moment.
    QCoro::Task<PollOutcome> Connect_TimerTimer(Router router, QByteArray pppIndex, bool autoReconnect);
    /// One reconnect attempt (the reconnect timer's tick).
    QCoro::Task<> AutoReconnect_TimerTimer();

    /// Whether reconnect attempts are scheduled.
    bool reconnectTimerActive() const { return m_reconnectTimer.isActive(); }
    /// The pause between attempts (30 s unless set).
    void setReconnectInterval(std::chrono::milliseconds interval) { m_reconnectTimer.setInterval(interval); }
    /// "Monitor connection" was unchecked: no further attempts.
    void stopReconnect() { m_reconnectTimer.stop(); }

Q_SIGNALS:
    /// A line for `LinkLog_Memo`.
    void lineAdded(const QString &line);
    /// `LinkLog_Memo` should show its last line.
    void scrollToEnd();
    /// A text for the status bar.
    void statusText(const QString &text);
    /// A timer's handler ended with an unexpected error; `text` is the error's own text.
    void failed(const QString &text);

private:
    HttpFetcher &m_http;
    Clock &m_clock;
    QLocale m_locale;
    HttpEndpoint m_probeHost;
    std::chrono::milliseconds m_probeTimeout{30000};
    QTimer m_reconnectTimer;
    bool m_linkUp = true;
    bool m_linkLogChanged = false;
    bool m_polling = false;
    bool m_attempting = false;
};

} // namespace Monitor
