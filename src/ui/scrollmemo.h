#pragma once

#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

class QPlainTextEdit;

namespace Ui {

/// Shows the first line of a text pane (direction 0) or its last line (any other direction). The
/// caret and the selection stay where they are.
void ScrollMemo(QPlainTextEdit *pane, int direction);

/// A read-only text pane for tables and logs: fixed-width Courier at 13 pixels, a vertical scroll
/// bar, no wrapping and no undo history (a large table is set in one go).
QPlainTextEdit *makeTablePane(const char *objectName);

/// Sets a pane's text to `lines` (`append`: adds them below what it holds), exactly as one
/// `setPlainText` (`appendPlainText`) of the lines joined by line feeds would. A few thousand lines go
/// in at once; a larger table goes in slices of about 15 ms with the event loop turning between them,
/// so the window never stalls while it fills. False when the pane went away before it was full.
QCoro::Task<bool> FillPane(QPointer<QPlainTextEdit> pane, QStringList lines, bool append);

/// The pane's lines, every character as it was set (a no-break space stays one); an empty pane
/// has none.
QStringList paneLines(const QPlainTextEdit *pane);

} // namespace Ui
