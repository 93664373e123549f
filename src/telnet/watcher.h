#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <QLatin1StringView>

namespace Telnet {

/// The two panes that telnet scripts write into.
enum class Pane {
    ModeLog, ///< `ADSLModeLog_Memo`, for "setadslmode" and "getadslmode"
    Status,  ///< `Status_Memo`, for every other operation and the empty name
};

/// The default ADSL mode radio buttons; `None` when none is checked.
enum class AdslMode { None, Auto, Gdmt, Ansi };

/// Names of the running operation (`TelnetOperation`).
namespace Operation {
inline constexpr QLatin1StringView SetAdslMode{"setadslmode"};
inline constexpr QLatin1StringView GetAdslMode{"getadslmode"};
inline constexpr QLatin1StringView SetPassword{"setpassword"};
inline constexpr QLatin1StringView EventLog{"eventlog"};
} // namespace Operation

/// The pane of an operation's progress lines and status texts.
Pane PaneFor(const QString &operation);

/// One line for a pane.
struct PaneLine {
    Pane pane = Pane::Status;
    QString text;
    bool beepFirst = false; ///< the computer beeps just before the line is added

    bool operator==(const PaneLine &) const = default;
};

/// What the router's fragments in one text call for.
struct WatchResult {
    QList<PaneLine> lines;           ///< in the order they are added
    AdslMode check = AdslMode::None; ///< the mode button to check, `None` for no change
    bool logonFailed = false;        ///< the router refused the password
};

/// The table of the router's fragments (`IdTelnetClientDataAvailable`): tests `text` against each,
/// in order and ignoring ASCII letter case. The session hands it one line of an answer at a time,
/// with "\r\n" after it. `checked` is the mode button that is checked when the text arrives.
WatchResult IdTelnetClientDataAvailable(QByteArrayView text, const QString &operation, AdslMode checked);

/// Whether `text` contains `fragment`, ignoring ASCII letter case.
bool ContainsNoCase(QByteArrayView text, QByteArrayView fragment);

/// Whether a line of the router's answer refuses what it was asked ("Error: ...", "... failed",
/// "... denied", "Unknown command", a usage text and the like).
bool LooksLikeRefusal(QByteArrayView line);

/// The router's output read as one stream, whatever the deliveries it comes in: the line under way
/// is kept across deliveries (at most `MaxLine` bytes, the last ones) and only what the session
/// waits for is handed out. A command's answer is the lines after its echo, up to the next prompt.
class Watcher final {
public:
    /// The longest line kept whole; of a longer one the last part is kept.
    static constexpr qsizetype MaxLine = 4096;

    /// A prompt that ended a wait.
    enum class Prompt { None, Password, Command };

    /// What one delivery brings.
    struct Reading {
        QList<QByteArray> lines;      ///< lines of the awaited answer, without their line ends
        Prompt prompt = Prompt::None; ///< the prompt that ended the wait; `None` while it goes on
    };

    /// Waits for the router's password prompt: what comes before it answers nothing.
    void awaitPasswordPrompt();
    /// The password has been sent: the lines up to the next prompt answer it; a password prompt
    /// means the router wants it again.
    void awaitLoginAnswer();
    /// `command` (without its line end) has been sent: its echo, then the lines up to the next
    /// command prompt ("-->" at the start of a line).
    void awaitAnswer(QByteArrayView command);
    /// Reads one delivery of received text.
    Reading read(QByteArrayView text);

private:
    enum class Waiting { Nothing, PasswordPrompt, LoginAnswer, Echo, Answer };

    void endLine(Reading &reading);

    Waiting m_waiting = Waiting::Nothing;
    QByteArray m_line;
    QByteArray m_command;
    bool m_afterCr = false;
};

} // namespace Telnet
