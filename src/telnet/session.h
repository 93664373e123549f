#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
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

/// One thing a script does after the login: write a text as it is, or run a local step whose
/// non-empty result is the failure's message text.
struct Step {
    QByteArray text;
    std::function<QString()> action;
};

/// How a script waits for the router's answer.
enum class WaitKind {
    TelnetTimer, ///< `Telnet_Timer` counts `TelnetTicks` up to the bound
    Countdown,   ///< the start-up countdown window counts down from 15 to 0
};

/// One row of the per-script table: what a script puts into each step of the session pattern
/// (1 busy guard, 2 operation named, 3 preparation, 4 first line, 5 connect, 6 login, 7 commands,
/// 8 timer started, 9 wait, 10 after-work, 11 error path, 12 close, 13 timer stopped, 14 closing).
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
    std::function<QList<Step>(const SessionView &)> commands; ///< step 7, each text with its "\r"
    WaitKind wait = WaitKind::TelnetTimer;                    ///< step 8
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
    Done,           ///< the watcher ended the wait
    TimedOut,       ///< the wait ended on its bound
    ClosedByRouter, ///< the router closed the connection during the wait
};

/// What a session reports to its caller.
struct SessionResult {
    Outcome outcome = Outcome::Failed;
    QString error;            ///< the failure's message text
    bool logonFailed = false; ///< the router answered "logon failed"
    bool confirmed = false;   ///< the router answered "Configuration saved." and did not refuse the logon
};

/// The texts of the three password boxes.
struct PasswordBoxes {
    QByteArray community; ///< `community_edit`
    QByteArray current;   ///< `CurPwd_Edit`
    QByteArray next;      ///< `NewPwd_Edit`
    bool operator==(const PasswordBoxes &) const = default;
};

/// Why the password change cannot be sent to the router, empty when it can: the new password must
/// not be empty, must hold no blank or control character (it is one word of a command line), and
/// the router's echo of neither command may look like an answer that ends the session.
QString NewPasswordProblem(QByteArrayView currentPassword, QByteArrayView newPassword);

/// The boxes after a confirmed change: the community follows when it was the current password.
PasswordBoxes RecordNewPassword(PasswordBoxes boxes);

/// The message box text when the start-up probe cannot reach the router (lines separated by CR).
QString TelnetNotRespondingText();

/// The scripted telnet command sessions (`CommandSession`) over the one client: connect, log in,
/// type the whole script, wait while the output watcher reports, close. One session at a time.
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
    /// `RecordNewPassword` only when the result is `confirmed`.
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
    QCoro::Task<QString> connectAndLogIn(const Script &script, const Target &target);
    QString sendCommands(const Script &script);
    /// Whether the wait ran into its bound.
    QCoro::Task<bool> awaitAnswers(const Script &script);
    void showError(const Script &script, Pane pane, const QString &error);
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
    bool m_logonFailed = false;
    bool m_saved = false;
    QString m_dropped;
    bool m_wakePending = false;
};

} // namespace Telnet
