#pragma once

#include <QByteArray>
#include <QString>

namespace App {

/// The id of the installed menu entry (`<id>.desktop`), which the autostart entry and the
/// window's desktop file name share so that desktops match the window to its entry.
inline const QString DesktopFileId = QStringLiteral("org.velmora.Velmora");

/// "Start with the desktop": an entry in the XDG autostart directory that the desktop session
/// starts when the user logs in. The file on disk is the state; nothing else remembers it.
class Autostart final {
public:
    /// `configHome` is the user's configuration directory (DefaultConfigHome() in the program),
    /// `program` the absolute path of the program the entry starts.
    Autostart(QString configHome, QString program);

    /// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
    static QString DefaultConfigHome();

    /// `<configHome>/autostart/org.velmora.Velmora.desktop`.
    QString path() const;
    /// True when the entry exists and no desktop has switched it off (`Hidden=true` or
    /// `X-GNOME-Autostart-enabled=false`).
    bool enabled() const;
    /// Writes the entry (whole or not at all) or removes it. Returns an empty text on success,
    /// else why it failed.
    QString setEnabled(bool on) const;
    /// The text of the entry the program writes.
    QByteArray entryText() const;

private:
    QString m_configHome;
    QString m_program;
};

/// `argument` as one argument of a desktop entry's `Exec` key: quoted when it holds a reserved
/// character, `%` doubled, and escaped as a string value.
QString DesktopExecArgument(const QString &argument);

/// `text` escaped as a desktop entry string value (backslash, newline, tab, carriage return).
QString DesktopStringValue(const QString &text);

} // namespace App
