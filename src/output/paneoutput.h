#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// Copy, save, print and clear of the text panes, apart from the dialogs and the printer.
namespace Output {

/// The seven panes with output buttons.
enum class Pane { AddrTable, RouteTable, MediaTable, TcpTable, UdpTable, LinkLog, DebugLog };
/// What an output button does.
enum class Action { Copy, Save, Print, Clear };

/// The pane's objectName ("AddrTable_Memo").
QString paneName(Pane pane);
/// The pane an output button works on for that action; nothing for a button that has no such action.
std::optional<Pane> paneForButton(QStringView buttonName, Action action);
/// The file name the save dialog proposes, without extension ("velmora_tcptable").
QString defaultFileName(Pane pane);
/// The name proposed when the connection log is saved at close.
inline QString closingLogFileName() {
    return QStringLiteral("velmora_connection");
}

/// The save dialog's settings for every save.
struct SaveDialogSettings {
    QString defaultSuffix = QStringLiteral("log"); ///< added to a typed name without extension
    QStringList nameFilters{QStringLiteral("Log file (*.log)"), QStringLiteral("Text file (*.txt)"),
                            QStringLiteral("Any file (*.*)")};
    QString proposedName;
};
/// The dialog settings for a pane's save button.
SaveDialogSettings saveDialogSettings(Pane pane);
/// A chosen path with ".log" added when its file name has no extension.
QString withDefaultExtension(const QString &path);

/// The bytes of a saved pane: each line as 8-bit text (one byte per character, '?' for a character
/// beyond 8 bits) followed by CR LF. An empty pane gives no bytes.
QByteArray paneFileBytes(const QStringList &lines);
/// Writes the pane's lines to `path`, replacing an existing file only once the new one is complete;
/// a read-only file is refused. Returns the error text, empty on success.
QString writePaneFile(const QString &path, const QStringList &lines);

/// The three lines the debug log gets before it is saved: " ", "Firmware: " + firmware,
/// "Description:  " + description.
QStringList debugLogSaveLines(const QString &firmwareLabel, const QString &descriptionLabel);

/// What a save did once the dialog gave a path.
struct SaveResult {
    QStringList appendToPane; ///< lines the pane gets (the debug log's three), also when writing fails
    QString error;            ///< empty on success
    bool clearLinkLogChanged = false;
};
/// Saves a pane after the dialog: the debug log first gets its three lines (and they are saved with
/// it); the connection log's changed flag is cleared only when the file was written.
SaveResult savePane(Pane pane, const QString &path, const QStringList &paneLines,
                    const QString &firmwareLabel = {}, const QString &descriptionLabel = {});

/// The pane's lines as printed in a fixed-pitch font `columns` characters wide: tabs become blanks up
/// to the next multiple of 8 columns, and a line too long for the paper goes on over as many printed
/// lines as it needs, so no character is lost. An empty line stays one empty printed line.
QStringList printedLines(const QStringList &lines, int columns);

/// The printed pages: one printed line per pane line, `linesPerPage` to a page. An empty pane gives
/// no page (the job starts and ends with nothing printed).
QList<QStringList> printPages(const QStringList &lines, int linesPerPage);

} // namespace Output
