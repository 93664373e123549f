/*
 * Turns a text pane's lines into file bytes or printed pages, and ties button names to the panes
 * they act on. A save runs from savePane through writePaneFile to paneFileBytes, and its result
 * tells the caller what to change in the window. Printing takes two calls in order: printedLines
 * fits the lines to the paper width, then printPages cuts its output into pages. Nothing is
 * remembered between calls.
 */
#include "paneoutput.h"

#include <QFileInfo>
#include <QSaveFile>

#include "pages/systempage.h"

namespace Output {

namespace {

struct PaneInfo {
    Pane pane;
    const char *name;
    const char *file;
    const char *copy;
    const char *save;
    const char *print;
    const char *clear;
};

// The rows must stand in the order of enum Pane, since info() uses the enumerator's value as the
// index: TcpTable is 3 and finds the fourth row. A null button means the pane has no button for
// that action.
const PaneInfo Panes[] = {
    {Pane::AddrTable, "AddrTable_Memo", "velmora_addrtable", "AddrTableCopy_But", "AddrTableSave_But",
     "AddrTablePrint_But", nullptr},
    {Pane::RouteTable, "RouteTable_Memo", "velmora_routetable", "RouteTableCopy_But", "RouteTableSave_But",
     "RouteTablePrint_But", nullptr},
    {Pane::MediaTable, "MediaTable_Memo", "velmora_mediatable", "MediaTableCopy_But", "MediaTableSave_But",
     "MediaTablePrint_But", nullptr},
    {Pane::TcpTable, "TCPTable_Memo", "velmora_tcptable", "TCPTableCopy_But", "TCPSave_But",
     "TCPTablePrint_But", nullptr},
    {Pane::UdpTable, "UDPTable_Memo", "velmora_udptable", "UDPTableCopy_But", "UDPTableSave_But",
     "UDPTablePrint_But", nullptr},
    {Pane::LinkLog, "LinkLog_Memo", "velmora_connlog", nullptr, "SaveLog_But", nullptr, "ClearLog_But"},
    {Pane::DebugLog, "DebugLog_Memo", "velmora_debuglog", "DebugLogCopy_But", "SaveDebugLog_But",
     "DebugPrint_But", "DebugLogClear_But"},
};

const PaneInfo &info(Pane pane) {
    return Panes[static_cast<int>(pane)];
}

} // namespace

QString paneName(Pane pane) {
    return QString::fromLatin1(info(pane).name);
}

std::optional<Pane> paneForButton(QStringView buttonName, Action action) {
    for (const auto &p : Panes) {
        const char *button = action == Action::Copy    ? p.copy
                             : action == Action::Save  ? p.save
                             : action == Action::Print ? p.print
                                                       : p.clear;
        // The null test comes first, so an action the pane lacks is skipped: "ClearLog_But" gives
        // LinkLog for Clear, but nothing for Copy.
        if (button && buttonName == QLatin1String(button))
            return p.pane;
    }
    return std::nullopt;
}

QString defaultFileName(Pane pane) {
    return QString::fromLatin1(info(pane).file);
}

SaveDialogSettings saveDialogSettings(Pane pane) {
    SaveDialogSettings settings;
    settings.proposedName = defaultFileName(pane);
    return settings;
}

QString withDefaultExtension(const QString &path) {
    // Just the last path component is searched for a dot, so "logs.d/tcp" becomes "logs.d/tcp.log"
    // while "tcp.txt" stays; an empty path stays empty instead of turning into ".log".
    if (path.isEmpty() || QFileInfo(path).fileName().contains(QLatin1Char('.')))
        return path;
    return path + QStringLiteral(".log");
}

QByteArray paneFileBytes(const QStringList &lines) {
    qsizetype size = 0;
    for (const auto &line : lines)
        size += line.size() + 2;
    QByteArray bytes;
    bytes.reserve(size);
    for (const auto &line : lines) {
        bytes.append(line.toLatin1());
        bytes.append("\r\n", 2);
    }
    return bytes;
}

QString writePaneFile(const QString &path, const QStringList &lines) {
    const QFileInfo target(path);
    // A file without write permission is refused even for a user who could override it.
    const auto anyWrite = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (target.exists() && (!target.isWritable() || !(target.permissions() & anyWrite)))
        return QStringLiteral("Cannot write %1: the file is read-only.").arg(path);
    // Written beside the target and renamed over it, so a failed write leaves the old file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    const QByteArray bytes = paneFileBytes(lines);
    // A short or failed write skips commit(), and the QSaveFile then drops its temporary file when
    // it goes out of scope.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

QStringList debugLogSaveLines(const QString &firmwareLabel, const QString &descriptionLabel) {
    // Each value under the System page's caption.
    using namespace Pages::SystemPage;
    return {QStringLiteral(" "), QLatin1String(FirmwareLabel.caption) + QLatin1Char(' ') + firmwareLabel,
            QLatin1String(DescriptionLabel.caption) + QLatin1Char(' ') + descriptionLabel};
}

SaveResult savePane(Pane pane, const QString &path, const QStringList &paneLines,
                    const QString &firmwareLabel, const QString &descriptionLabel) {
    SaveResult result;
    QStringList lines = paneLines;
    if (pane == Pane::DebugLog) {
        result.appendToPane = debugLogSaveLines(firmwareLabel, descriptionLabel);
        lines += result.appendToPane;
    }
    result.error = writePaneFile(path, lines);
    result.clearLinkLogChanged = pane == Pane::LinkLog && result.error.isEmpty();
    return result;
}

QStringList printedLines(const QStringList &lines, int columns) {
    // At least 1, because a width of 0 would keep the cutting loop below from advancing.
    const qsizetype width = qMax(1, columns);
    QStringList printed;
    printed.reserve(lines.size());
    for (const QString &line : lines) {
        QString expanded;
        expanded.reserve(line.size());
        // Tabs are expanded before the line is cut, counting columns from the start of the pane
        // line: after 3 characters a tab adds 5 blanks, after 8 it adds 8.
        for (const QChar c : line) {
            if (c == QLatin1Char('\t'))
                expanded.append(QString(8 - expanded.size() % 8, QLatin1Char(' ')));
            else
                expanded.append(c);
        }
        // Appended without a test, so an empty line still gives one printed line. With 80 columns
        // a line of 200 gives pieces of 80, 80 and 40, and one of exactly 80 gives no blank extra.
        printed.append(expanded.left(width));
        for (qsizetype from = width; from < expanded.size(); from += width)
            printed.append(expanded.mid(from, width));
    }
    return printed;
}

QList<QStringList> printPages(const QStringList &lines, int linesPerPage) {
    QList<QStringList> pages;
    const qsizetype perPage = qMax(1, linesPerPage);
    // 120 lines at 50 a page give pages of 50, 50 and 20, as mid() stops at the end of the list.
    for (qsizetype i = 0; i < lines.size(); i += perPage)
        pages.append(lines.mid(i, perPage));
    return pages;
}

} // namespace Output
