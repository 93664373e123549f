#pragma once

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

/// What the output watcher makes of one delivery of received text.
struct WatchResult {
    QList<PaneLine> lines;           ///< in the order they are added
    bool done = false;               ///< `TelnetDone` is set
    AdslMode check = AdslMode::None; ///< the mode button to check, `None` for no change
    bool logonFailed = false;        ///< the router refused the password
    bool configurationSaved = false; ///< the router reported "Configuration saved."
};

/// The output watcher (`IdTelnetClientDataAvailable`): tests one delivery of received text against
/// the router's fragments, in order and ignoring ASCII letter case. `checked` is the mode button
/// that is checked when the text arrives.
WatchResult IdTelnetClientDataAvailable(QByteArrayView text, const QString &operation, AdslMode checked);

/// Whether `text` contains `fragment`, ignoring ASCII letter case.
bool ContainsNoCase(QByteArrayView text, QByteArrayView fragment);

} // namespace Telnet
