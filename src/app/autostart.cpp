/*
 * Keeps a desktop entry file in step with one on/off choice. Each call works the path out again
 * from the configuration directory; enabled() parses whatever stands there, and setEnabled()
 * replaces or deletes it. entryText() passes the program path through two escapers:
 * DesktopExecArgument quotes it as a command argument and then calls DesktopStringValue, while
 * TryExec, a plain string, needs only the latter.
 */
#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

#include "app/view.h"

namespace App {

namespace {

QString autostartDirectory(const QString &configHome) {
    return QDir(configHome).filePath(QStringLiteral("autostart"));
}

} // namespace

QString DesktopStringValue(const QString &text) {
    QString escaped;
    // The final length is at least this, since each character becomes one or two.
    escaped.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QString DesktopExecArgument(const QString &argument) {
    // The desktop entry format's reserved characters force quotes; within them these four take a
    // backslash. `%` starts a field code anywhere, so a literal one is doubled.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    static const QString escapedInQuotes = QStringLiteral("\"`$\\");
    // The quotes go round the whole argument, so the decision has to be made before the first
    // character is copied.
    const bool quote =
        std::any_of(argument.cbegin(), argument.cend(), [](QChar c) { return reserved.contains(c); });
    QString arg;
    if (quote)
        arg += u'"';
    for (const QChar c : argument) {
        if (quote && escapedInQuotes.contains(c))
            arg += u'\\';
        arg += c;
        if (c == u'%')
            arg += u'%';
    }
    if (quote)
        arg += u'"';
    // The order matters: the string escape must also cover the backslashes just added. For /opt/$a
    // the loop gives "/opt/\$a" in quotes, and this turns it into "/opt/\\$a"; a reader undoes the
    // two layers in reverse.
    return DesktopStringValue(arg);
}

Autostart::Autostart(QString configHome, QString program)
    : m_configHome(std::move(configHome))
    , m_program(std::move(program)) {}

QString Autostart::DefaultConfigHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

QString Autostart::path() const {
    return QDir(autostartDirectory(m_configHome)).filePath(DesktopFileId + QStringLiteral(".desktop"));
}

bool Autostart::enabled() const {
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            // Keys count only inside this group; any other header switches them off again until
            // the group returns.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // The first line that switches the entry off decides; a later one cannot switch it on
        // again. Key and value must match in case too.
        if (key == QStringLiteral("Hidden") && value == QStringLiteral("true"))
            return false;
        if (key == QStringLiteral("X-GNOME-Autostart-enabled") && value == QStringLiteral("false"))
            return false;
    }
    return true;
}

QString Autostart::setEnabled(bool on) const {
    const QString file = path();
    if (!on) {
        // A file that is already gone counts as switched off, so calling this twice succeeds.
        if (!QFileInfo::exists(file) || QFile::remove(file))
            return {};
        return QStringLiteral("Cannot remove %1").arg(QDir::toNativeSeparators(file));
    }
    const QString directory = autostartDirectory(m_configHome);
    if (!QDir().mkpath(directory))
        return QStringLiteral("Cannot create the directory %1").arg(QDir::toNativeSeparators(directory));
    QSaveFile out(file);
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a failure at
    // any of the three steps leaves an earlier entry as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(entryText()) < 0 || !out.commit())
        return QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(file), out.errorString());
    return {};
}

// The closing X-GNOME-Autostart-enabled=true is the value enabled() accepts, so a freshly written
// entry reads back as on.
QByteArray Autostart::entryText() const {
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=") +
                         AppTitle +
                         QStringLiteral("\n"
                                        "Comment=Watch and administer a small ADSL router\n"
                                        "Exec=") +
                         DesktopExecArgument(m_program) + QStringLiteral("\nTryExec=") +
                         DesktopStringValue(m_program) + QStringLiteral("\nIcon=") + DesktopFileId +
                         QStringLiteral("\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n");
    return text.toUtf8();
}

} // namespace App
