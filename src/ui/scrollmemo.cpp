#include "scrollmemo.h"

#include <QElapsedTimer>
#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <chrono>

#include <qcoro/qcorotimer.h>

namespace Ui {

void ScrollMemo(QPlainTextEdit *pane, int direction) {
    // One jump of the scroll bar: the same view as paging line by line, at any length.
    QScrollBar *bar = pane->verticalScrollBar();
    bar->setValue(direction == 0 ? bar->minimum() : bar->maximum());
}

QPlainTextEdit *makeTablePane(const char *objectName) {
    auto *pane = new QPlainTextEdit;
    pane->setObjectName(QLatin1String(objectName));
    pane->setReadOnly(true);
    pane->setUndoRedoEnabled(false);
    pane->setLineWrapMode(QPlainTextEdit::NoWrap);
    pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font(QStringLiteral("Courier"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(13);
    pane->setFont(font);
    return pane;
}

namespace {

/// Lines up to this count are set in one call, as they always were.
constexpr qsizetype OneGoLines = 4096;
/// Lines joined into one insertion; a slice is a run of these.
constexpr qsizetype ChunkLines = 512;
/// How long one slice may keep the event loop waiting.
constexpr qint64 SliceBudgetMs = 15;

/// The end of the chunk that starts at `from`. A chunk never ends on a line that ends in a carriage
/// return: joined, that CR and the next line feed would make one line break, not two.
qsizetype chunkEnd(const QStringList &lines, qsizetype from) {
    qsizetype end = std::min(lines.size(), from + ChunkLines);
    while (end < lines.size() && lines.at(end - 1).endsWith(QLatin1Char('\r')))
        ++end;
    return end;
}

QString joined(const QStringList &lines, qsizetype from, qsizetype to) {
    return QStringList(lines.begin() + from, lines.begin() + to).join(QLatin1Char('\n'));
}

} // namespace

QCoro::Task<bool> FillPane(QPointer<QPlainTextEdit> pane, QStringList lines, bool append) {
    if (!pane)
        co_return false;
    if (lines.size() <= OneGoLines) {
        if (!append)
            pane->setPlainText(lines.join(QLatin1Char('\n')));
        else if (!lines.isEmpty())
            pane->appendPlainText(lines.join(QLatin1Char('\n')));
        co_return true;
    }

    QScrollBar *bar = pane->verticalScrollBar();
    // appendPlainText keeps a view that was at the end at the end; a fresh text starts at the top.
    const bool followEnd = append && bar->value() >= bar->maximum();
    qsizetype from = 0;
    qsizetype to = chunkEnd(lines, 0);
    if (!append) {
        pane->setPlainText(joined(lines, 0, to)); // resets the caret, the view and the formats
    } else {
        // As appendPlainText: a new line below any text there is, in the caret's formats.
        QTextCursor cursor(pane->document());
        cursor.movePosition(QTextCursor::End);
        if (!pane->document()->isEmpty())
            cursor.insertBlock(pane->textCursor().blockFormat(), pane->textCursor().charFormat());
        else
            cursor.setCharFormat(pane->textCursor().charFormat());
        cursor.insertText(joined(lines, 0, to));
    }
    QElapsedTimer slice;
    slice.start();
    for (from = to; from < lines.size(); from = to) {
        if (slice.elapsed() >= SliceBudgetMs) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!pane)
                co_return false;
            slice.restart();
        }
        to = chunkEnd(lines, from);
        QTextCursor cursor(pane->document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock(); // the formats of the line above, as within one insertion
        cursor.insertText(joined(lines, from, to));
    }
    if (followEnd)
        bar->setValue(bar->maximum());
    co_return true;
}

QStringList paneLines(const QPlainTextEdit *pane) {
    // Taken block by block: the plain-text export would turn a no-break space into a blank.
    const QTextDocument *document = pane->document();
    if (document->isEmpty())
        return {};
    QStringList lines;
    lines.reserve(document->blockCount());
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines << block.text();
    return lines;
}

} // namespace Ui
