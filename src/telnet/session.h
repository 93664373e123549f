#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "telnet/client.h"
#include "telnet/sessionview.h"
#include "telnet/watcher.h"

namespace Telnet {

/// Where a script connects and how it logs in by default.
struct Target {
    QString host;         ///< the text of `IPaddress_Edit`
    QByteArray community; ///< the text of `community_edit`, also the router's telnet password
    quint16 port = DefaultPort;
};

/// One thing a script does after the login: a command, written as it is and confirmed by the
/// router's answer to it, or a local step whose non-empty result is the failure's message text.
struct Step {
    QByteArray text;                 ///< the command with its "\r"
    std::function<QString()> action; ///< the local step, when there is no command
    /// Fragments of the answer of which one confirms the command (ignoring letter case, each line
    /// read with "\r\n" after it); none: any answer that refuses nothing will do.
    QList<QByteArray> confirmations;
    /// A command, with its "\r", that puts back what the commands before this one changed; sent
    /// when the router does not confirm this one.
    QByteArray undo;
    QList<QByteArray> undoConfirmations; ///< the fragments that confirm `undo`
};

/// How a script waits for the router's answer.
enum class WaitKind {
    TelnetTimer, ///< `Telnet_Timer` counts `TelnetTicks` up to the bound
    Countdown,   ///< the start-up countdown window counts down from 15 to 0
};

/// One row of the per-script table: what a script puts into each step of the session pattern
/// (1 busy guard, 2 operation named, 3 preparation, 4 first line, 5 connect, 8 timer started,
/// 6 login at the router's password prompt, 7 commands, each sent once the one before is
/// confirmed, 9 bound of the wait, 11 error path, 12 close, 13 timer stopped, 14 closing).
struct Script {
    QString name;                               ///< `TelnetOperation`
    std::optional<QString> busyText;            ///< step 1; none: the script has no busy guard
    QList<Button> disable;                      ///< step 3
    std::function<void(SessionView &)> prepare; ///< step 3, anything besides the buttons
    QString firstLine;                          ///< step 4
    /// step 4, after the first line: a local start whose non-empty result is the failure's text,
    /// taken before anything is sent to the router
    std::function<QString(SessionView &)> start;
    std::chrono::milliseconds connectTimeout{10000};          ///< step 5
    QByteArray login;                                         ///< step 6, without its "\r"
    std::function<QList<Step>(const SessionView &)> commands; ///< step 7, after "home"
    /// Texts never shown: where a command or an answer is quoted, each of their characters is a
    /// '*'. The login is always one of them.
    QList<QByteArray> secrets;
    WaitKind wait = WaitKind::TelnetTimer;      ///< step 8
    bool resetTicks = false;                    ///< step 8: `TelnetTicks` set to 0 before the timer starts
    int tickBound = 15;                         ///< step 9
    bool errorLine = true;                      ///< step 11: the failure's text goes into the pane
    std::function<void(SessionView &)> undo;    ///< step 11
    QList<Button> enableOnError;                ///< step 11
    QString timeoutLine;                        ///< step 12
    std::function<void(SessionView &)> closing; ///< step 14
};

/// How a session ended.
enum class Outcome {
    Busy,           ///< another session runs; only the busy text was shown
    Refused,        ///< the script refused its input before connecting
    Failed,         ///< connecting, writing or a local step failed, or the router's output was
                    ///< more than the connection takes (`SessionResult::error`)
    Rejected,       ///< the router refused a command, or answered it without confirming it
                    ///< (`SessionResult::error` names the command and quotes the answer)
    Done,           ///< the router confirmed every command, or refused the password
    TimedOut,       ///< the wait ended on its bound
    ClosedByRouter, ///< the router closed the connection during the wait
};

/// What a session reports to its caller.
struct SessionResult {
    Outcome outcome = Outcome::Failed;
    QString error;            ///< the failure's message text
    bool logonFailed = false; ///< the router refused the password
    bool confirmed = false;   ///< the router took the password and confirmed every command
    int sent = 0;             ///< the script's commands written ("home" and an undo not counted)
    int answered = 0;         ///< of those, the ones the router confirmed, in order
    bool refusal = false;     ///< the router refused that command outright, not only left it unconfirmed
    bool undone = false;      ///< the router confirmed the undo of the command it did not confirm
};

/// The texts of the three password boxes.
struct PasswordBoxes {
    QByteArray community; ///< `community_edit`
    QByteArray current;   ///< `CurPwd_Edit`
    QByteArray next;      ///< `NewPwd_Edit`
    bool operator==(const PasswordBoxes &) const = default;
};

/// Why the password change cannot be sent to the router, empty when it can: the new password must
/// not be empty and must hold no blank or control character (it is one word of a command line).
QString NewPasswordProblem(QByteArrayView currentPassword, QByteArrayView newPassword);

/// The boxes after a confirmed change: the community follows when it was the current password.
PasswordBoxes RecordNewPassword(PasswordBoxes boxes);

/// The message box text when the start-up probe cannot reach the router (lines separated by CR).
QString TelnetNotRespondingText();

/// The scripted telnet command sessions (`CommandSession`) over the one client: connect, log in at
/// the password prompt, send each command once the one before is confirmed, close. Only the
/// router's answer to a command, after its echo and up to its next prompt, counts for it: a
/// refusal or an answer without its confirmation ends the session there. One session at a time.
class CommandSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CommandSession)

public:
    /// `tick` is the period of `Telnet_Timer` and of the start-up countdown.
    CommandSession(Connection &client, SessionView &view,
                   std::chrono::milliseconds tick = std::chrono::milliseconds(1000),
                   QObject *parent = nullptr);
    ~CommandSession() override;

    /// "Set value" of the default ADSL mode: the "setadslmode" script.
    QCoro::Task<SessionResult> SetADSLMode_ButClick(Target target);
    /// The start-up read of the default ADSL mode behind the countdown window: "getadslmode". On
    /// `Outcome::Failed` the window shows `TelnetNotRespondingText()` and turns the probe off.
    QCoro::Task<SessionResult> StartupModeProbe(Target target);
    /// "Set value" of the password: the "setpassword" script. Record the new password with
    /// `RecordNewPassword` only when the result is `confirmed`. A change that went part of the way
    /// ends with a line that says what the router was left with and what to do.
    QCoro::Task<SessionResult> SetPwd_ButClick(Target target, QByteArray currentPassword,
                                               QByteArray newPassword);
    /// Runs any script of the table.
    QCoro::Task<SessionResult> run(Script script, Target target);

    /// The script that runs or ran last.
    QString TelnetOperation() const { return m_operation; }
    bool TelnetDone() const { return m_done; }
    int TelnetTicks() const { return m_ticks; }
    /// Whether `Telnet_Timer` runs.
    bool telnetTimerActive() const { return m_telnetTimer.isActive(); }
    /// Whether a session runs (from its guard to its closing).
    bool isRunning() const { return m_running; }
    /// Whether a new script would meet the busy guard.
    bool isBusy() const { return m_running || m_client.isBusy(); }
    /// Completes once no session runs and the connection has closed.
    QCoro::Task<> untilIdle();

Q_SIGNALS:
    /// Something the wait looks at has changed (a tick, `TelnetDone`, the connection).
    void wake();
    /// A session has ended, or a connection made outside any session has closed.
    void idle();

private:
    void IdTelnetClientDataAvailable(const QByteArray &text);
    void readAnswerLine(const QByteArray &line);
    void IdTelnetClientStatus(const QString &text);
    void IdTelnetClientDisconnected();
    void IdTelnetClientDropped(const QString &reason);
    /// Emits `wake` once the event loop turns, once however often it is asked for meanwhile.
    void poke();
    void Telnet_TimerTimer();
    void Splash_TimerTimer();
    QCoro::Task<> waitUntil(std::function<bool()> over);

    // The steps of `run`.
    bool refuseWhenBusy(const Script &script);
    QCoro::Task<> countDownToSend();
    void begin(const Script &script, Pane pane);
    QCoro::Task<QString> connectTo(const Script &script, const Target &target);
    QCoro::Task<SessionResult> converse(const Script &script);
    /// Writes `command` (with its "\r") to await the answer that one of `confirmations`
    /// confirms; empty, or why it could not be written.
    QCoro::Task<QString> ask(QByteArray command, QList<QByteArray> confirmations);
    /// Waits for the prompt that ends what the watcher awaits; false when the wait ended first.
    QCoro::Task<bool> awaitPrompt(const Script &script);
    /// Empty when the answer to `command` confirms it, otherwise the failure's text.
    QString verdict(const QByteArray &command) const;
    /// The outcome of a wait that ended without the router's prompt.
    SessionResult cutShort(SessionResult result) const;
    bool boundReached(const Script &script) const;
    /// `text` with each character of each secret replaced by '*'.
    QByteArray masked(QByteArrayView text) const;
    /// `text` as a pane may show it: no secret, no control character, not too long.
    QString shown(QByteArrayView text) const;
    void showError(const Script &script, Pane pane, const SessionResult &result);
    QCoro::Task<> close(const Script &script, Pane pane, bool boundReached);
    void finish(const Script &script);

    Connection &m_client;
    SessionView &m_view;
    QTimer m_telnetTimer;
    QTimer m_splashTimer;
    QString m_operation;
    bool m_done = false;
    int m_ticks = 0;
    int m_countdown = 0;
    bool m_running = false;
    bool m_loggedIn = false;
    bool m_failureShown = false;
    QString m_dropped;
    QList<QByteArray> m_secrets;
    Watcher m_watcher;
    Watcher::Prompt m_prompt = Watcher::Prompt::None;
    /// What the answer under way has shown so far.
    struct Answer {
        QList<QByteArray> confirmations;
        bool confirmed = false;
        bool logonFailed = false;
        QByteArray first;    ///< its first line that is not blank
        QByteArray refusal;  ///< its first line that refuses
        QString failureLine; ///< a line of the fragment table that came with a beep
        QStringList shown;   ///< the fragment table's lines shown for it, each shown once
    } m_answer;
    bool m_wakePending = false;
};

} // namespace Telnet
