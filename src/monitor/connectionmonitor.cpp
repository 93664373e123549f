/*
 * Polls the state of a PPP link over SNMP, reports its changes as log lines, and sends web
 * requests at intervals while the link is down. `Connect_TimerTimer()` compares each answer with
 * `m_linkUp`, and only a change writes a line and starts or stops the reconnect timer. That timer
 * drives `AutoReconnect_TimerTimer()`. Both are coroutines that can be suspended while other
 * events run, so `m_polling` and `m_attempting` keep each from overlapping itself, and a
 * `QPointer` tells after a wait whether the monitor still exists.
 */
#include "connectionmonitor.h"

#include <QPointer>
#include <QRegularExpression>

#include "common/status.h"
#include "snmp/client.h"
#include "snmp/counters.h"
#include "snmp/mib.h"
#include "tasks/detached.h"

namespace Monitor {

namespace {

const QString RouterError = Status::routerError();

// The locale's long time format carries a time-zone name ("t") that the log lines leave out.
QString longTimeWithoutZone(const QLocale &locale) {
    // "h:mm:ss AP t" becomes "h:mm:ss AP"; the replacement is a space so that a zone in the middle
    // does not join its neighbours, and trimming removes it at either end.
    QString format = locale.timeFormat(QLocale::LongFormat);
    static const QRegularExpression zone(QStringLiteral("\\s*\\bt+\\b\\s*"));
    format.replace(zone, QStringLiteral(" "));
    return format.trimmed();
}

} // namespace

QString LogDateTime(const QDateTime &when, const QLocale &locale) {
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), longTimeWithoutZone(locale));
}

QCoro::Task<> ReconnectProbe(HttpFetcher &http, HttpEndpoint probeHost, std::chrono::milliseconds timeout) {
    // Only whether the request gets through matters: the page itself is never read.
    co_await http.Get(probeHost.url(QStringLiteral("/")), HttpOptions{true, timeout, 0});
}

ConnectionMonitor::ConnectionMonitor(HttpFetcher &http, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_http(http)
    , m_clock(clock) {
    m_reconnectTimer.setInterval(std::chrono::seconds(30));
    connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        Tasks::StartDetached(AutoReconnect_TimerTimer(), [self = QPointer(this)](const QString &text) {
            if (self)
                Q_EMIT self->failed(text);
        });
    });
}

QCoro::Task<PollOutcome> ConnectionMonitor::Connect_TimerTimer(Router router, QByteArray pppIndex,
                                                               bool autoReconnect) {
    // A tick that arrives while an earlier poll still waits is dropped. Each return below with the
    // monitor still alive clears the flag first; a path that forgot to would turn all later polls
    // away here.
    if (m_polling)
        co_return PollOutcome::AlreadyRunning;
    m_polling = true;
    QPointer<ConnectionMonitor> self(this);
    const auto status = co_await router.client->SnmpGet(
        Snmp::Mib::instance(Snmp::Mib::ifOperStatus, pppIndex), router.community, router.host);
    if (!self)
        co_return PollOutcome::Other;
    // A missing answer leaves `m_linkUp` and the reconnect timer as they were, so a silent router
    // is not logged as a lost link.
    if (!status.ok) {
        m_polling = false;
        Q_EMIT statusText(RouterError);
        co_return PollOutcome::Failed;
    }

    PollOutcome outcome = PollOutcome::Other;
    QString prefix;
    // With the link up at first, the answers 1, 2, 2, 3, 1 log one "Disconnected" at the first 2
    // and one "Reconnected" at the last 1; the 3 changes nothing.
    if (status.value == "2") {
        outcome = PollOutcome::Down;
        if (m_linkUp) {
            m_linkUp = false;
            prefix = QStringLiteral("Disconnected: ");
            if (autoReconnect)
                m_reconnectTimer.start();
        }
    } else if (status.value == "1") {
        outcome = PollOutcome::Up;
        if (!m_linkUp) {
            m_reconnectTimer.stop();
            m_linkUp = true;
            prefix = QStringLiteral("Reconnected: ");
        }
    }
    if (!prefix.isEmpty()) {
        // The line's time is that of the change seen; the elapsed text is the time since the PPP
        // interface's last change, which is when the link went down or came up.
        const QString when = LogDateTime(m_clock.now(), m_locale);
        // Stays empty when the last-change reading fails; the line is still logged, ending in
        // "()".
        QString elapsed;
        const auto lastChange = co_await router.client->SnmpGet(
            Snmp::Mib::instance(Snmp::Mib::ifLastChange, pppIndex), router.community, router.host);
        if (lastChange.ok)
            elapsed =
                co_await Snmp::ElapsedSince(*router.client, router.community, router.host, lastChange.value);
        if (!self)
            co_return outcome;
        Q_EMIT lineAdded(prefix + when + QStringLiteral("  (") + elapsed + QLatin1Char(')'));
        m_linkLogChanged = true;
        Q_EMIT scrollToEnd();
    }
    m_polling = false;
    co_return outcome;
}

QCoro::Task<> ConnectionMonitor::AutoReconnect_TimerTimer() {
    // Stopping the timer during the attempt makes the pause count from its end: a probe that takes
    // 30 s and a 30 s pause put the starts 60 s apart.
    m_reconnectTimer.stop();
    if (m_linkUp || m_attempting)
        co_return;
    m_attempting = true;
    Q_EMIT lineAdded(QStringLiteral("Reconnect attempted: ") + LogDateTime(m_clock.now(), m_locale));
    QPointer<ConnectionMonitor> self(this);
    co_await ReconnectProbe(m_http, m_probeHost, m_probeTimeout);
    if (!self)
        co_return;
    m_attempting = false;
    // If the link came up during the probe, the next tick finds `m_linkUp` set and leaves the
    // timer stopped.
    m_reconnectTimer.start();
}

} // namespace Monitor
