/*
 * Drives scripted telnet conversations with the router: setting or reading the ADSL mode, changing
 * the password, or running a script built elsewhere. A script is data plus hooks; `run` takes it
 * through the busy guard, preparation, connection, logon, commands, closing and clean-up, and
 * hands back how far it got. The slots for client and timer signals record what happened in shared
 * members such as `m_prompt`, `m_answer`, `m_ticks` and `m_dropped`, then call `poke`, whose
 * queued `wake` lets the waiting coroutine test its condition again. One script runs at a time,
 * since they all share those members.
 */
#include "session.h"

#include <QPointer>
#include <algorithm>

#include <qcoro/qcorosignal.h>

namespace Telnet {

namespace {

const QString ModeTimeout = QStringLiteral("Telnet mode timeout ...");
const QString LogonFailed = QStringLiteral("Incorrect password ... logon failed!");
const QString PasswordKept = QStringLiteral("New password not confirmed ... current password kept");
const QString ForcedDisconnect = QStringLiteral("Forced telnet disconnect ...");
const QString BusyText =
    QStringLiteral("Another telnet session is in progress ...\r\nPlease try again in a few seconds :)");
// The countdown drops by one per tick and is also the bound of the probe: 15 down to 12 passes
// before connecting, and the remaining 12 ticks cover connection, logon and command together.
constexpr int CountdownStart = 15;
// The start-up probe lets the countdown window show 15, 14 and 13 before it sends anything.
constexpr int CountdownSendAt = 12;

// The router's word for a mode, as it types it in "itex mode".
QByteArray modeWord(AdslMode mode) {
    // A mode without a word of its own, `None` included, falls to "auto".
    switch (mode) {
    case AdslMode::Ansi:
        return "ansi";
    case AdslMode::Gdmt:
        return "dmt";
    default:
        return "auto";
    }
}

// The router's answer names the mode at the end of its line.
QList<QByteArray> modeNamed(const QList<QByteArray> &words) {
    // The CR ties the word to the line end, because `readAnswerLine` matches against the line plus
    // CR LF: "dmt\r" is found in a line ending in "dmt", but not in one where more text follows
    // the word.
    QList<QByteArray> fragments;
    for (const QByteArray &word : words)
        fragments.append(word + '\r');
    return fragments;
}

const QList<QByteArray> Saved{"Configuration saved."};
const QList<QByteArray> Granted{"granted"};

void addLines(SessionView &view, Pane pane, const QString &text) {
    // A pane line holding CR LF shows as two lines; hand them over one by one.
    for (const QString &line : text.split(QStringLiteral("\r\n")))
        view.addLine(pane, line);
}

// A failure to connect or a refusal unchecks the mode again through `undo`; a timeout or a close
// by the router does not, as `run` skips `showError` for those.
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
    // Called by `converse` after the logon, so the mode sent is the one checked at that moment,
    // not when the button was clicked.
    s.commands = [](const SessionView &view) {
        const QByteArray mode = modeWord(view.checkedMode());
        return QList<Step>{{"itex mode " + mode + '\r', {}, modeNamed({mode}), {}, {}},
                           {"config save\r", {}, Saved, {}, {}}};
    };
    s.undo = [](SessionView &view) { view.checkMode(AdslMode::None); };
    s.enableOnError = {Button::SetADSLMode_But};
    s.timeoutLine = ModeTimeout;
    return s;
}

// Has no busy text, so a probe that finds the session taken ends without a word in the pane.
Script getAdslModeScript(const Target &target) {
    Script s;
    s.name = Operation::GetAdslMode;
    s.firstLine = QStringLiteral("Retrieving ADSL mode ...");
    s.connectTimeout = std::chrono::milliseconds(15000);
    s.login = target.community;
    s.commands = [](const SessionView &) {
        // One of the three words is enough to confirm the answer.
        return QList<Step>{{"itex mode\r", {}, modeNamed({"dmt", "auto", "ansi"}), {}, {}}};
    };
    s.wait = WaitKind::Countdown;
    // A failure to connect gives a beep without a line; a refusal by the router is still written
    // out.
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
    // Paired with `closing` below, which `finish` calls whatever the outcome. A script refused as
    // busy reaches neither, so the timers are not left paused.
    s.prepare = [](SessionView &view) { view.setPeriodicTimersPaused(true); };
    s.firstLine = QStringLiteral("Changing password");
    s.login = current;
    // `begin` puts the login in front of these, so both the old and the new name are starred out
    // in error texts.
    s.secrets = {next};
    // `SetPwd_ButClick` reads the counts `sent` and `answered` against the order of these four
    // steps. Adding, removing or moving a step means changing its messages too.
    s.commands = [current, next](const SessionView &) {
        // The router drops write access for the old name before it grants it to the new one; when
        // it refuses the new one, the old one gets its access back in the same session.
        return QList<Step>{
            {"snmp access delete " + current + '\r', {}, {"deleted"}, {}, {}},
            {"snmp access write " + next + '\r', {}, Granted, "snmp access write " + current + '\r', Granted},
            {"snmp config save \r", {}, {"stored", "saved"}, {}, {}},
            {"config save\r", {}, Saved, {}, {}}};
    };
    s.resetTicks = true;
    s.enableOnError = {Button::SetPwd_But, Button::TelnetEventLog_But};
    s.timeoutLine = ForcedDisconnect;
    s.closing = [](SessionView &view) { view.setPeriodicTimersPaused(false); };
    return s;
}

} // namespace

QString NewPasswordProblem(QByteArrayView, QByteArrayView newPassword) {
    // The router removes write access for the old name before it grants it to the new one, so a
    // name it cannot take whole would leave it without a write community.
    if (newPassword.isEmpty())
        return QStringLiteral("New password is empty ... nothing sent");
    for (char c : newPassword) {
        // Without the cast, a byte from 0x80 up would be negative where `char` is signed and would
        // be refused as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7f)
            return QStringLiteral("New password must not hold blanks or control characters ... nothing sent");
    }
    return {};
}

// The comparison has to come before `current` is overwritten. With community "a", current "a" and
// next "b", both become "b" and next is emptied; with community "c" it stays "c", since it was not
// the name that changed.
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
    // While a session runs, the check of the password is passed over, so that `run` answers with
    // the busy text instead.
    if (const QString problem = NewPasswordProblem(currentPassword, newPassword);
        !isBusy() && !problem.isEmpty()) {
        m_view.clearPane(Pane::Status);
        m_view.beep();
        m_view.addLine(Pane::Status, problem);
        co_return SessionResult{Outcome::Refused, problem, false, false};
    }
    SessionResult result = co_await run(setPasswordScript(currentPassword, newPassword), target);
    // What remains below is a script that ended early, a wrong logon included: its outcome is
    // `Done`, but `confirmed` stays false and `sent` is 0.
    if (result.outcome == Outcome::Busy || result.confirmed)
        co_return result;
    // What the router was left with: the commands are "delete" the current name, "write" the new
    // one, and two saves. Nothing is saved before the last, so a restart undoes the rest.
    QString state;
    // Either no counted command went out, or the router refused the "delete" itself (`sent` 1,
    // `answered` 0): the current name still holds.
    if (result.sent == 0 || (result.answered == 0 && result.refusal)) {
        // The "delete" went out but no clear answer came back, so either state of the router is
        // possible.
        state = PasswordKept;
    } else if (result.answered == 0) {
        state = QStringLiteral("The router did not confirm the removal of the current password ... it may no "
                               "longer take it: log in with it to check; nothing was saved, so restarting "
                               "the router brings it back");
    } else if (result.answered == 1 && result.undone) {
        // The step's `undo` was granted: "delete" was answered, "write" was not, and the old name
        // was written back.
        m_view.addLine(Pane::Status, QStringLiteral("The router did not take the new password and gave the "
                                                    "current one back its write access"));
        state = PasswordKept;
    } else if (result.answered == 1 && result.refusal) {
        state = QStringLiteral("The router's old write community was removed; its new one was refused ... "
                               "nothing was saved, so restarting the router brings the old one back; until "
                               "then log in with another write community to repair");
    } else if (result.answered == 1) {
        state = QStringLiteral("The router's old write community was removed and the new one was not "
                               "confirmed ... log in with the new password to check; nothing was saved, so "
                               "restarting the router brings the old one back");
    } else {
        // Two or more answers: "delete" and "write" both went through, and one of the saves did
        // not.
        state = QStringLiteral("The router took the new password but did not confirm saving it ... it takes "
                               "the new password until it restarts, then the current one again");
    }
    m_view.addLine(Pane::Status, state);
    co_return result;
}

// Script and target are taken by value so that they live in the coroutine's frame; the coroutines
// awaited below hold references to them across their suspensions.
QCoro::Task<SessionResult> CommandSession::run(Script script, Target target) {
    if (refuseWhenBusy(script))
        co_return SessionResult{Outcome::Busy, {}, false, false};
    // Set before the first `co_await`, because the countdown waits while the client is not yet
    // connected and a second script must not slip in.
    m_running = true;
    // The session may be destroyed while a `co_await` is suspended. After each one `self` is
    // tested before a member is touched.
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
    // A text here means that `start` or the connection failed; then no conversation is tried.
    const QString error = co_await connectTo(script, target);
    if (!self)
        co_return SessionResult{};
    if (error.isEmpty()) {
        result = co_await converse(script);
        if (!self)
            co_return SessionResult{};
    } else {
        result.outcome = Outcome::Failed;
        result.error = error;
    }
    // Timeouts and closes by the router skip the error path: the first gets its line in `close`,
    // and the buttons come back when the client disconnects.
    if (result.outcome == Outcome::Failed || result.outcome == Outcome::Rejected)
        showError(script, pane, result);

    // The bound is read before `finish` sets the ticks back to 0.
    co_await close(script, pane, boundReached(script));
    if (!self)
        co_return SessionResult{};
    // Order matters: timers and `closing` first, then the flag, then `idle`, so that whoever is
    // told finds the session free. After the signal only the local result is used.
    finish(script);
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

// Shows 15 at once and returns on the third tick, when the count is 12. The timer is left running,
// as the rest of the countdown bounds the conversation.
QCoro::Task<> CommandSession::countDownToSend() {
    m_countdown = CountdownStart;
    m_view.showCountdown(m_countdown);
    m_splashTimer.start();
    co_await waitUntil([this] { return m_countdown <= CountdownSendAt; });
}

// Clears what the script before left in the shared members. This must come before the connection,
// whose signals write to the same members and use `m_operation` to choose a pane.
void CommandSession::begin(const Script &script, Pane pane) {
    // 2. to 4.
    m_operation = script.name;
    m_done = false;
    m_loggedIn = false;
    m_dropped.clear();
    m_secrets = script.secrets;
    m_secrets.prepend(script.login);
    m_answer = Answer{};
    m_prompt = Watcher::Prompt::None;
    m_failureShown = false;
    for (Button button : script.disable)
        m_view.setButtonEnabled(button, false);
    if (script.prepare)
        script.prepare(m_view);
    m_view.clearPane(pane);
    m_view.addLine(pane, script.firstLine);
}

QCoro::Task<QString> CommandSession::connectTo(const Script &script, const Target &target) {
    QPointer<CommandSession> self(this);
    // `start` runs before the connection and can prevent it by returning a text; the event log
    // uses it to have its TFTP server listening before the router is told to send.
    QString error = script.start ? script.start(m_view) : QString();
    if (error.isEmpty()) {
        error = co_await m_client.connectToHost(target.host, script.connectTimeout, target.port);
        if (!self)
            co_return QString();
    }
    co_return error;
}

// Waits for the password prompt, logs in, then sends "home" and the script's steps one by one.
// Each early return keeps the counts reached so far, which callers use to tell what the router has
// carried out.
QCoro::Task<SessionResult> CommandSession::converse(const Script &script) {
    QPointer<CommandSession> self(this);
    SessionResult result;
    const auto failed = [&result](const QString &error) {
        result.outcome = Outcome::Failed;
        result.error = error;
        return result;
    };
    // 8. The bound of the wait counts from the connection on.
    if (script.wait == WaitKind::TelnetTimer) {
        if (script.resetTicks)
            m_ticks = 0;
        m_telnetTimer.start();
    }

    // 6. The password goes out at the router's prompt, after whatever it negotiated first; what it
    // printed before the prompt answers nothing.
    m_answer = Answer{};
    m_prompt = Watcher::Prompt::None;
    m_watcher.awaitPasswordPrompt();
    const bool prompted = co_await awaitPrompt(script);
    if (!self)
        co_return result;
    if (!prompted)
        co_return cutShort(result);
    // Cleared before the write: `awaitPrompt` ends as soon as `m_prompt` is set, so the password
    // prompt just seen would pass for the answer to the login.
    m_answer = Answer{};
    m_prompt = Watcher::Prompt::None;
    m_watcher.awaitLoginAnswer();
    // A write that fails on a live connection is an error of its own; on a lost one `cutShort`
    // works out the reason.
    if (const QString error = m_client.write(QByteArray(script.login + '\r')); !error.isEmpty())
        co_return m_client.isConnected() ? failed(error) : cutShort(result);
    const bool loginAnswered = co_await awaitPrompt(script);
    if (!self)
        co_return result;
    if (!loginAnswered)
        co_return cutShort(result);
    // Being asked for the password a second time means that the first was not accepted, even if no
    // line said so.
    if (m_prompt == Watcher::Prompt::Password || m_answer.logonFailed) {
        m_done = true;
        // A failure line means that the fragment table has already beeped and written its own
        // text.
        if (m_answer.failureLine.isEmpty()) {
            m_view.beep();
            m_view.addLine(PaneFor(m_operation), LogonFailed);
        }
        // `Done` keeps `run` from taking the error path, as the pane already tells of the failure.
        result.outcome = Outcome::Done;
        result.logonFailed = true;
        co_return result;
    }
    if (!m_answer.refusal.isEmpty()) {
        m_done = true;
        result.outcome = Outcome::Rejected;
        result.error = QStringLiteral("The router refused the logon: %1").arg(shown(m_answer.refusal));
        co_return result;
    }
    // From here on `close` may send "@close", which would be read as a password before this point.
    m_loggedIn = true;

    // 7. One command at a time: each goes out once the one before is confirmed.
    QList<Step> steps{Step{"home\r", {}, {}, {}, {}}};
    // Built after `start` has run, so a step can use what it worked out, such as the event log's
    // file name.
    if (script.commands)
        steps += script.commands(m_view);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        // An action step does local work between two commands and sends nothing, so it enters
        // neither count. Its error text ends the script.
        if (step.action) {
            if (const QString error = step.action(); !error.isEmpty())
                co_return failed(error);
            continue;
        }
        // "home" at index 0 is left out, so `sent` 1 means that the script's own first command
        // went out.
        const bool counted = i > 0;
        const QString writeError = co_await ask(step.text, step.confirmations);
        if (!self)
            co_return result;
        if (!writeError.isEmpty())
            co_return m_client.isConnected() ? failed(writeError) : cutShort(result);
        // Raised before the wait: a command that went out without an answer leaves `sent` one
        // above `answered`, for example 2 and 1.
        if (counted)
            ++result.sent;
        const bool answered = co_await awaitPrompt(script);
        if (!self)
            co_return result;
        if (!answered)
            co_return cutShort(result);
        const QString refusal = verdict(step.text);
        if (refusal.isEmpty()) {
            if (counted)
                ++result.answered;
            continue;
        }
        m_done = true;
        result.outcome = Outcome::Rejected;
        result.error = refusal;
        // True when the router's words read as a refusal, false when a confirmation was merely
        // missing; `SetPwd_ButClick` words the two differently.
        result.refusal = !m_answer.refusal.isEmpty();
        // Must be taken before the undo below, since `ask` empties `m_answer`.
        m_failureShown = !m_answer.failureLine.isEmpty();
        if (step.undo.isEmpty())
            co_return result;
        // The outcome stays `Rejected` even when the undo works; `undone` alone tells that it did.
        const QString undoError = co_await ask(step.undo, step.undoConfirmations);
        if (!self || !undoError.isEmpty())
            co_return result;
        const bool undoAnswered = co_await awaitPrompt(script);
        result.undone = self && undoAnswered && verdict(step.undo).isEmpty();
        co_return result;
    }
    m_done = true;
    result.outcome = Outcome::Done;
    result.confirmed = true;
    co_return result;
}

QCoro::Task<QString> CommandSession::ask(QByteArray command, QList<QByteArray> confirmations) {
    // The old answer and prompt go, and the watcher is set, before the write, so that nothing of
    // the reply is judged against the previous command.
    m_answer = Answer{};
    m_answer.confirmations = std::move(confirmations);
    m_prompt = Watcher::Prompt::None;
    QByteArray echo = command;
    while (echo.endsWith('\r') || echo.endsWith('\n'))
        echo.chop(1);
    m_watcher.awaitAnswer(echo);
    co_return m_client.write(command);
}

// Empty means that the command passed. A refusal outweighs a confirmation in the same answer, and
// a step without confirmations passes on anything but a refusal. If "config save" brings a prompt
// and no other line, the text is: The router did not confirm "config save": no answer.
QString CommandSession::verdict(const QByteArray &command) const {
    QByteArray typed = command;
    while (typed.endsWith('\r') || typed.endsWith('\n'))
        typed.chop(1);
    if (!m_answer.refusal.isEmpty())
        return QStringLiteral("The router refused \"%1\": %2").arg(shown(typed), shown(m_answer.refusal));
    if (!m_answer.confirmations.isEmpty() && !m_answer.confirmed)
        return QStringLiteral("The router did not confirm \"%1\": %2")
            .arg(shown(typed),
                 m_answer.first.isEmpty() ? QStringLiteral("no answer") : shown(m_answer.first));
    return {};
}

// Ends on a prompt, the bound, or the loss of the connection. True means a prompt came, even if
// the bound was reached in the same turn. The caller must test its own `self` after it.
QCoro::Task<bool> CommandSession::awaitPrompt(const Script &script) {
    QPointer<CommandSession> self(this);
    co_await waitUntil([this, &script] {
        return m_prompt != Watcher::Prompt::None || boundReached(script) || !m_client.isConnected() ||
               !m_dropped.isEmpty();
    });
    co_return self &&m_prompt != Watcher::Prompt::None;
}

SessionResult CommandSession::cutShort(SessionResult result) const {
    // A recorded reason for the drop comes first. Without one, a connection that still stands can
    // only have run out of time.
    if (!m_dropped.isEmpty()) {
        result.outcome = Outcome::Failed;
        result.error = m_dropped;
    } else {
        result.outcome = m_client.isConnected() ? Outcome::TimedOut : Outcome::ClosedByRouter;
    }
    return result;
}

bool CommandSession::boundReached(const Script &script) const {
    // The ticks count up to the script's bound, the countdown counts down to 0.
    return script.wait == WaitKind::TelnetTimer ? m_ticks >= script.tickBound : m_countdown <= 0;
}

// Replaces each match, whatever its case, with as many stars, so the length and later positions
// stay the same: with the secret "admin", "user Admin ok" becomes "user ***** ok".
QByteArray CommandSession::masked(QByteArrayView text) const {
    QByteArray out = text.toByteArray();
    for (const QByteArray &secret : m_secrets) {
        // An empty secret would match at the same position again and again, and the loop would not
        // end.
        if (secret.isEmpty())
            continue;
        const QByteArray lowerSecret = secret.toLower();
        for (qsizetype at = out.toLower().indexOf(lowerSecret); at >= 0;
             at = out.toLower().indexOf(lowerSecret, at + secret.size()))
            out.replace(at, secret.size(), QByteArray(secret.size(), '*'));
    }
    return out;
}

QString CommandSession::shown(QByteArrayView text) const {
    // Masked before the cut below, which could otherwise split a secret so that its first part no
    // longer matches.
    QByteArray out = masked(text);
    for (char &c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            c = ' ';
    }
    constexpr qsizetype Longest = 160;
    // The dots count towards the limit: 200 bytes become 157 and "...", 160 in all.
    if (out.size() > Longest)
        out = out.left(Longest - 3) + "...";
    return QString::fromLatin1(out);
}

void CommandSession::showError(const Script &script, Pane pane, const SessionResult &result) {
    // 11. The error path. A refusal the fragment table has shown already (with its beep) is not
    // shown twice; a refusal is shown even where a failure to connect is not.
    const bool shownAlready = result.outcome == Outcome::Rejected && m_failureShown;
    if (!shownAlready)
        m_view.beep();
    if (!shownAlready && (script.errorLine || result.outcome == Outcome::Rejected))
        m_view.addLine(pane, result.error);
    // This puts the view back; a step's `undo`, sent to the router, has been through `converse` by
    // now.
    if (script.undo)
        script.undo(m_view);
    for (Button button : script.enableOnError)
        m_view.setButtonEnabled(button, true);
}

QCoro::Task<> CommandSession::close(const Script &script, Pane pane, bool boundReached) {
    // 12. Close, unless the router has closed already. "@close" is a command: at the password
    // prompt it would be taken for one more password.
    if (!m_client.isConnected())
        co_return;
    // `m_done` keeps the line away when the bound passes after the script has already reached its
    // end.
    if (boundReached && !m_done)
        m_view.addLine(pane, script.timeoutLine);
    if (m_loggedIn)
        (void)m_client.write("@close\r");
    m_client.disconnectFromHost();
    // If the client is free already, its signal has passed and waiting would take the full five
    // seconds; otherwise five seconds is the most a silent router can hold things up.
    if (m_client.isBusy())
        co_await qCoro(&m_client, &Connection::disconnected, std::chrono::seconds(5));
}

void CommandSession::finish(const Script &script) {
    // 13. and 14.
    if (m_telnetTimer.isActive()) {
        // The next script that does not ask for `resetTicks` relies on this zero.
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
    // Tested again after each `idle`, as another script may have begun before this coroutine was
    // resumed.
    while (self && isBusy())
        co_await qCoro(this, &CommandSession::idle);
}

void CommandSession::IdTelnetClientDataAvailable(const QByteArray &text) {
    // The lines are taken in before the prompt is published, so that the coroutine it wakes finds
    // the answer complete.
    const Watcher::Reading reading = m_watcher.read(text);
    for (const QByteArray &line : reading.lines)
        readAnswerLine(line);
    if (reading.prompt != Watcher::Prompt::None) {
        m_prompt = reading.prompt;
        poke();
    }
}

void CommandSession::readAnswerLine(const QByteArray &line) {
    // The fragment table reads each line of an answer with its line end.
    const QByteArray ended = line + "\r\n";
    // The qualifier picks the free function of the namespace; without it the name would mean this
    // class's own slot.
    const WatchResult watched = Telnet::IdTelnetClientDataAvailable(ended, m_operation, m_view.checkedMode());
    for (const PaneLine &paneLine : watched.lines) {
        // However often the router repeats itself, a pane gets each of the table's lines once.
        if (m_answer.shown.contains(paneLine.text))
            continue;
        m_answer.shown.append(paneLine.text);
        if (paneLine.beepFirst) {
            m_view.beep();
            m_answer.failureLine = paneLine.text;
        }
        m_view.addLine(paneLine.pane, paneLine.text);
    }
    if (watched.check != AdslMode::None)
        m_view.checkMode(watched.check);
    // Once set, it holds for the rest of the answer; later lines do not clear it.
    m_answer.logonFailed = m_answer.logonFailed || watched.logonFailed;
    const QByteArray trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    constexpr qsizetype Kept = 512;
    // The first line that is not blank is what `verdict` quotes when no confirmation came.
    if (m_answer.first.isEmpty())
        m_answer.first = trimmed.left(Kept);
    // A router that echoes a password is not refusing anything because the password reads so.
    if (m_answer.refusal.isEmpty() && LooksLikeRefusal(masked(trimmed)))
        m_answer.refusal = trimmed.left(Kept);
    // Matched against the line with its CR LF, which the mode fragments ending in CR need.
    if (std::any_of(m_answer.confirmations.cbegin(), m_answer.confirmations.cend(),
                    [&ended](const QByteArray &fragment) { return ContainsNoCase(ended, fragment); }))
        m_answer.confirmed = true;
}

void CommandSession::IdTelnetClientStatus(const QString &text) {
    m_view.addLine(PaneFor(m_operation), text);
}

void CommandSession::IdTelnetClientDisconnected() {
    // All three come back whichever script ran, which also covers the outcomes that skip
    // `showError`.
    m_view.setButtonEnabled(Button::TelnetEventLog_But, true);
    m_view.setButtonEnabled(Button::SetPwd_But, true);
    m_view.setButtonEnabled(Button::SetADSLMode_But, true);
    poke();
    // While a script runs, `run` sends `idle` itself after its clean-up; sending it here as well
    // would announce one end twice.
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
    // With `this` as context, the queued call is dropped if the session is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a `poke` made in answer to it queues a new
            // `wake`.
            m_wakePending = false;
            Q_EMIT wake();
        },
        Qt::QueuedConnection);
}

void CommandSession::IdTelnetClientDropped(const QString &reason) {
    // Stored before the poke, as `awaitPrompt` tests it and `cutShort` reports it as the error.
    m_dropped = reason;
    poke();
}

void CommandSession::Telnet_TimerTimer() {
    ++m_ticks;
    // Each tick has the waiting coroutine compare the count with its bound; without it a silent
    // router would not be noticed.
    poke();
}

void CommandSession::Splash_TimerTimer() {
    // The count stops at 0, which `boundReached` takes as the end.
    if (m_countdown > 0) {
        --m_countdown;
        m_view.showCountdown(m_countdown);
    }
    poke();
}

// The condition is tested before the first wait, so one already met returns at once. It also
// returns when the session has gone, so callers that use members afterwards must check for that.
QCoro::Task<> CommandSession::waitUntil(std::function<bool()> over) {
    QPointer<CommandSession> self(this);
    while (self && !over())
        co_await qCoro(this, &CommandSession::wake);
}

} // namespace Telnet
