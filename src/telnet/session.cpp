#include "session.h"

#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace Telnet {

namespace {

const QString ModeTimeout = QStringLiteral("Telnet mode timeout ...");
const QString ForcedDisconnect = QStringLiteral("Forced telnet disconnect ...");
const QString BusyText =
    QStringLiteral("Another telnet session is in progress ...\r\nPlease try again in a few seconds :)");
constexpr int CountdownStart = 15;
// The start-up probe lets the countdown window show 15, 14 and 13 before it sends anything.
constexpr int CountdownSendAt = 12;

QByteArray modeCommand(AdslMode mode) {
    switch (mode) {
    case AdslMode::Ansi:
        return "itex mode ansi\r";
    case AdslMode::Gdmt:
        return "itex mode dmt\r";
    default:
        return "itex mode auto\r";
    }
}

void addLines(SessionView &view, Pane pane, const QString &text) {
    // A pane line holding CR LF shows as two lines; hand them over one by one.
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        view.addLine(pane, line);
}

Script setAdslModeScript(const Target &target) {
    Script s;
    s.name = Operation::SetAdslMode;
    s.busyText = BusyText;
    s.disable = {Button::SetADSLMode_But};
    s.prepare = [](SessionView &view) {
        if (view.checkedMode() == AdslMode::None)
            view.checkMode(AdslMode::Auto);
    };
    s.firstLine = QStringLiteral("Changing ADSL mode");
    s.login = target.community;
    s.commands = [](const SessionView &view) {
        return QList<Step>{{modeCommand(view.checkedMode()), {}}, {"config save\r", {}}};
    };
    s.undo = [](SessionView &view) { view.checkMode(AdslMode::None); };
    s.enableOnError = {Button::SetADSLMode_But};
    s.timeoutLine = ModeTimeout;
    return s;
}

Script getAdslModeScript(const Target &target) {
    Script s;
    s.name = Operation::GetAdslMode;
    s.firstLine = QStringLiteral("Retrieving ADSL mode ...");
    s.connectTimeout = std::chrono::milliseconds(15000);
    s.login = target.community;
    s.commands = [](const SessionView &) { return QList<Step>{{"itex mode\r", {}}}; };
    s.wait = WaitKind::Countdown;
    s.errorLine = false;
    s.timeoutLine = ModeTimeout;
    s.closing = [](SessionView &view) { view.hideCountdown(); };
    return s;
}

Script setPasswordScript(const QByteArray &current, const QByteArray &next) {
    Script s;
    s.name = Operation::SetPassword;
    s.busyText = BusyText;
    s.disable = {Button::SetPwd_But, Button::TelnetEventLog_But};
    s.prepare = [](SessionView &view) { view.setPeriodicTimersPaused(true); };
    s.firstLine = QStringLiteral("Changing password");
    s.login = current;
    s.commands = [current, next](const SessionView &) {
        // The router drops write access for the old name before it grants it to the new one.
        return QList<Step>{{"snmp access delete " + current + '\r', {}},
                           {"snmp access write " + next + '\r', {}},
                           {"snmp config save \r", {}},
                           {"config save\r", {}}};
    };
    s.resetTicks = true;
    s.enableOnError = {Button::SetPwd_But, Button::TelnetEventLog_But};
    s.timeoutLine = ForcedDisconnect;
    s.closing = [](SessionView &view) { view.setPeriodicTimersPaused(false); };
    return s;
}

} // namespace

QString NewPasswordProblem(QByteArrayView currentPassword, QByteArrayView newPassword) {
    // The router removes write access for the old name before it grants it to the new one, so a
    // name it cannot take whole would leave it without a write community.
    if (newPassword.isEmpty())
        return QStringLiteral("New password is empty ... nothing sent");
    for (char c : newPassword) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return QStringLiteral("New password must not hold blanks or control characters ... nothing sent");
    }
    // The router echoes what is typed. An echo that the output watcher takes for a final answer
    // (a password ending in "auto", one holding "usage") would end the session after the old name
    // lost write access and before the configuration is saved.
    for (const QByteArray &echo : {QByteArray("snmp access delete " + currentPassword.toByteArray() + "\r\n"),
                                   QByteArray("snmp access write " + newPassword.toByteArray() + "\r\n")}) {
        if (!IdTelnetClientDataAvailable(echo, Operation::SetPassword, AdslMode::None).lines.isEmpty())
            return QStringLiteral(
                "Password looks like a router answer and would end the session ... nothing sent");
    }
    return {};
}

PasswordBoxes RecordNewPassword(PasswordBoxes boxes) {
    if (boxes.community == boxes.current)
        boxes.community = boxes.next;
    boxes.current = boxes.next;
    boxes.next.clear();
    return boxes;
}

QString TelnetNotRespondingText() {
    return QStringLiteral("Telnet is not responding!\r\rPossible reasons include:\r\r"
                          "1) Incorrect router IP address; \r"
                          "2) Incorrect router SNMP community name;\r"
                          "3) Firmware with Telnet disabled; or\r"
                          "4) Existing Telnet connection to router.\r\r"
                          "Disabling telnet on startup!");
}

CommandSession::CommandSession(Connection &client, SessionView &view, std::chrono::milliseconds tick,
                               QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_view(view) {
    m_telnetTimer.setInterval(tick);
    m_splashTimer.setInterval(tick);
    connect(&m_telnetTimer, &QTimer::timeout, this, &CommandSession::Telnet_TimerTimer);
    connect(&m_splashTimer, &QTimer::timeout, this, &CommandSession::Splash_TimerTimer);
    connect(&m_client, &Connection::dataAvailable, this, &CommandSession::IdTelnetClientDataAvailable);
    connect(&m_client, &Connection::statusText, this, &CommandSession::IdTelnetClientStatus);
    connect(&m_client, &Connection::disconnected, this, &CommandSession::IdTelnetClientDisconnected);
    connect(&m_client, &Connection::dropped, this, &CommandSession::IdTelnetClientDropped);
}

CommandSession::~CommandSession() = default;

QCoro::Task<SessionResult> CommandSession::SetADSLMode_ButClick(Target target) {
    co_return co_await run(setAdslModeScript(target), target);
}

QCoro::Task<SessionResult> CommandSession::StartupModeProbe(Target target) {
    co_return co_await run(getAdslModeScript(target), target);
}

QCoro::Task<SessionResult> CommandSession::SetPwd_ButClick(Target target, QByteArray currentPassword,
                                                           QByteArray newPassword) {
    if (const QString problem = NewPasswordProblem(currentPassword, newPassword);
        !isBusy() && !problem.isEmpty()) {
        m_view.clearPane(Pane::Status);
        m_view.beep();
        m_view.addLine(Pane::Status, problem);
        co_return SessionResult{Outcome::Refused, problem, false, false};
    }
    SessionResult result = co_await run(setPasswordScript(currentPassword, newPassword), target);
    if (result.outcome != Outcome::Busy && !result.confirmed)
        m_view.addLine(Pane::Status, QStringLiteral("New password not confirmed ... current password kept"));
    co_return result;
}

QCoro::Task<SessionResult> CommandSession::run(Script script, Target target) {
    if (refuseWhenBusy(script))
        co_return SessionResult{Outcome::Busy, {}, false, false};
    m_running = true;
    QPointer<CommandSession> self(this);
    const Pane pane = PaneFor(script.name);

    if (script.wait == WaitKind::Countdown) {
        co_await countDownToSend();
        if (!self)
            co_return SessionResult{};
    }
    begin(script, pane);

    // 5. to 9.
    SessionResult result;
    QString error = co_await connectAndLogIn(script, target);
    if (!self)
        co_return SessionResult{};
    if (error.isEmpty())
        error = sendCommands(script);
    bool boundReached = false;
    if (error.isEmpty()) {
        boundReached = co_await awaitAnswers(script);
        if (!self)
            co_return SessionResult{};
        result.outcome = m_done                   ? Outcome::Done
                         : m_client.isConnected() ? Outcome::TimedOut
                                                  : Outcome::ClosedByRouter;
        error = m_dropped;
    }
    if (!error.isEmpty()) {
        result.outcome = Outcome::Failed;
        result.error = error;
        showError(script, pane, error);
    }

    co_await close(script, pane, boundReached);
    if (!self)
        co_return SessionResult{};
    finish(script);

    result.logonFailed = m_logonFailed;
    result.confirmed = result.outcome != Outcome::Failed && m_saved && !m_logonFailed;
    m_running = false;
    Q_EMIT idle();
    co_return result;
}

bool CommandSession::refuseWhenBusy(const Script &script) {
    // 1. The busy guard: the client is in use or another script is still between its steps.
    if (!isBusy())
        return false;
    if (script.busyText) {
        const Pane pane = PaneFor(script.name);
        m_view.clearPane(pane);
        addLines(m_view, pane, *script.busyText);
    }
    return true;
}

QCoro::Task<> CommandSession::countDownToSend() {
    m_countdown = CountdownStart;
    m_view.showCountdown(m_countdown);
    m_splashTimer.start();
    co_await waitUntil([this] { return m_countdown <= CountdownSendAt; });
}

void CommandSession::begin(const Script &script, Pane pane) {
    // 2. to 4.
    m_operation = script.name;
    m_done = false;
    m_logonFailed = false;
    m_saved = false;
    m_dropped.clear();
    for (Button button : script.disable)
        m_view.setButtonEnabled(button, false);
    if (script.prepare)
        script.prepare(m_view);
    m_view.clearPane(pane);
    m_view.addLine(pane, script.firstLine);
}

QCoro::Task<QString> CommandSession::connectAndLogIn(const Script &script, const Target &target) {
    QPointer<CommandSession> self(this);
    QString error = script.start ? script.start(m_view) : QString();
    if (error.isEmpty()) {
        error = co_await m_client.connectToHost(target.host, script.connectTimeout, target.port);
        if (!self)
            co_return QString();
    }
    if (error.isEmpty())
        error = m_client.write(QByteArray(script.login + '\r'));
    if (error.isEmpty())
        error = m_client.write("home\r");
    co_return error;
}

QString CommandSession::sendCommands(const Script &script) {
    if (!script.commands)
        return {};
    for (const Step &step : script.commands(m_view)) {
        QString error = step.action ? step.action() : m_client.write(step.text);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QCoro::Task<bool> CommandSession::awaitAnswers(const Script &script) {
    QPointer<CommandSession> self(this);
    if (script.wait == WaitKind::TelnetTimer) {
        if (script.resetTicks)
            m_ticks = 0;
        m_telnetTimer.start();
        co_await waitUntil(
            [this, &script] { return m_done || m_ticks >= script.tickBound || !m_client.isConnected(); });
        co_return self &&m_ticks >= script.tickBound;
    }
    co_await waitUntil([this] { return m_done || m_countdown <= 0 || !m_client.isConnected(); });
    co_return self &&m_countdown <= 0;
}

void CommandSession::showError(const Script &script, Pane pane, const QString &error) {
    // 11. The error path.
    m_view.beep();
    if (script.errorLine)
        m_view.addLine(pane, error);
    if (script.undo)
        script.undo(m_view);
    for (Button button : script.enableOnError)
        m_view.setButtonEnabled(button, true);
}

QCoro::Task<> CommandSession::close(const Script &script, Pane pane, bool boundReached) {
    // 12. Close, unless the router has closed already.
    if (!m_client.isConnected())
        co_return;
    if (boundReached && !m_done)
        m_view.addLine(pane, script.timeoutLine);
    (void)m_client.write("@close\r");
    m_client.disconnectFromHost();
    if (m_client.isBusy())
        co_await qCoro(&m_client, &Connection::disconnected, std::chrono::seconds(5));
}

void CommandSession::finish(const Script &script) {
    // 13. and 14.
    if (m_telnetTimer.isActive()) {
        m_telnetTimer.stop();
        m_ticks = 0;
    }
    m_splashTimer.stop();
    if (script.closing)
        script.closing(m_view);
}

QCoro::Task<> CommandSession::untilIdle() {
    // A signal awaiter is resumed through a queued call: one `idle` per session end, so that no
    // second queued resume reaches an awaiter that has gone.
    QPointer<CommandSession> self(this);
    while (self && isBusy())
        co_await qCoro(this, &CommandSession::idle);
}

void CommandSession::IdTelnetClientDataAvailable(const QByteArray &text) {
    const WatchResult watched = Telnet::IdTelnetClientDataAvailable(text, m_operation, m_view.checkedMode());
    for (const PaneLine &line : watched.lines) {
        if (line.beepFirst)
            m_view.beep();
        m_view.addLine(line.pane, line.text);
    }
    if (watched.check != AdslMode::None)
        m_view.checkMode(watched.check);
    m_logonFailed = m_logonFailed || watched.logonFailed;
    m_saved = m_saved || watched.configurationSaved;
    if (watched.done) {
        m_done = true;
        poke();
    }
}

void CommandSession::IdTelnetClientStatus(const QString &text) {
    m_view.addLine(PaneFor(m_operation), text);
}

void CommandSession::IdTelnetClientDisconnected() {
    m_view.setButtonEnabled(Button::TelnetEventLog_But, true);
    m_view.setButtonEnabled(Button::SetPwd_But, true);
    m_view.setButtonEnabled(Button::SetADSLMode_But, true);
    poke();
    if (!m_running)
        Q_EMIT idle();
}

void CommandSession::poke() {
    // A waiting coroutine is resumed through a queued call of its own for each `wake`: two wakes
    // before it runs would resume it twice, the second time after it has gone. One `wake` per
    // turn of the event loop, whatever happened in it, keeps that from happening.
    if (m_wakePending)
        return;
    m_wakePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_wakePending = false;
            Q_EMIT wake();
        },
        Qt::QueuedConnection);
}

void CommandSession::IdTelnetClientDropped(const QString &reason) {
    m_dropped = reason;
    poke();
}

void CommandSession::Telnet_TimerTimer() {
    ++m_ticks;
    poke();
}

void CommandSession::Splash_TimerTimer() {
    if (m_countdown > 0) {
        --m_countdown;
        m_view.showCountdown(m_countdown);
    }
    poke();
}

QCoro::Task<> CommandSession::waitUntil(std::function<bool()> over) {
    QPointer<CommandSession> self(this);
    while (self && !over())
        co_await qCoro(this, &CommandSession::wake);
}

} // namespace Telnet
