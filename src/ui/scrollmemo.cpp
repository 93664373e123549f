#include "scrollmemo.h"

#include <QFont>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextDocument>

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
