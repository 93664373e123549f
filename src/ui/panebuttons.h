#pragma once

#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringList>
#include <functional>

#include <qcoro/qcorotask.h>

#include "output/paneoutput.h"

class QPrinter;
class QPushButton;
class QWidget;

namespace Ui {

class PageHost;

/// Prints the pane's lines in a fixed-pitch font, a line too long for the paper continued on the
/// next printed line (Output::printedLines), starting a new page when one is full. The device is closed on
/// every path. Returns the error text, empty on success.
QString printLines(QPrinter &printer, const QStringList &lines);

/// The copy, save, print and clear buttons of one text pane. The button that was pressed picks the
/// pane and the action (its objectName, as Output::paneForButton knows it), so one set of handlers
/// serves every pane:
///
///     Ui::PaneButtons::attach(host, LinkLog_Memo, {SaveLog_But, ClearLog_But});
///
/// The object lives as long as the pane.
class PaneButtons final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaneButtons)

public:
    /// Shows the print dialog for `printer` (print to file offered); true when the user chose to print.
    using PrinterChooser = std::function<QCoro::Task<bool>(QPrinter &printer, QWidget *parent)>;

    /// Binds every button to the handlers of the actions that it has for `pane`; a button without any
    /// is left alone.
    static PaneButtons *attach(PageHost &host, QPlainTextEdit *pane,
                               std::initializer_list<QPushButton *> buttons);

    QPlainTextEdit *pane() const { return m_pane; }
    /// Called after the pane was written to a file or cleared (the connection log's changed flag).
    void setSavedOrCleared(std::function<void()> handler) { m_savedOrCleared = std::move(handler); }
    /// Replaces the print dialog (tests print to a PDF file without a dialog).
    void setPrinterChooser(PrinterChooser chooser) { m_chooser = std::move(chooser); }
    /// The print dialog as the window shows it.
    static QCoro::Task<bool> showPrintDialog(QPrinter &printer, QWidget *parent);

    void GenericCopy_ButClick(QPushButton *button);
    QCoro::Task<> GenericSave_ButClick(QPushButton *button);
    QCoro::Task<> GenericPrint_ButClick(QPushButton *button);
    void GenericClear_ButClick(QPushButton *button);

private:
    PaneButtons(PageHost &host, QPlainTextEdit *pane);
    /// The pane for that button and action, or nullptr when the button has no such action here.
    QPlainTextEdit *paneFor(QPushButton *button, Output::Action action, Output::Pane *which = nullptr) const;

    PageHost &m_host;
    QPointer<QPlainTextEdit> m_pane;
    std::function<void()> m_savedOrCleared;
    PrinterChooser m_chooser;
    bool m_saving = false;
    bool m_printing = false;
};

} // namespace Ui
