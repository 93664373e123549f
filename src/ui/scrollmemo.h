#pragma once

#include <QStringList>

class QPlainTextEdit;

namespace Ui {

/// Shows the first line of a text pane (direction 0) or its last line (any other direction). The
/// caret and the selection stay where they are.
void ScrollMemo(QPlainTextEdit *pane, int direction);

/// A read-only text pane for tables and logs: fixed-width Courier at 13 pixels, a vertical scroll
/// bar, no wrapping and no undo history (a large table is set in one go).
QPlainTextEdit *makeTablePane(const char *objectName);

/// The pane's lines, every character as it was set (a no-break space stays one); an empty pane
/// has none.
QStringList paneLines(const QPlainTextEdit *pane);

} // namespace Ui
