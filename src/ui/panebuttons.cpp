/*
 * Prints, copies, saves and clears the text of a pane when its buttons are pressed. `attach` asks
 * by object name which actions a button has and connects the matching handlers, which look the
 * pane up again through `paneFor` at each click. Saving and printing are coroutines that wait for
 * a dialog, so they check afterwards that the object and the pane still exist.
 */
#include "panebuttons.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include <qcoro/qcorosignal.h>

#include "ui/dialogs.h"
#include "ui/pagehost.h"
#include "ui/scrollmemo.h"

namespace Ui {

QString printLines(QPrinter &printer, const QStringList &lines) {
    QPainter painter;
    if (!painter.begin(&printer))
        return QStringLiteral("The printer could not be opened.");
    // Fixed pitch, so the tables' columns line up on paper and a line's width is its length.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(9);
    painter.setFont(font);
    // Taken from the painter after `setFont`, so the sizes are in the printer's pixels and match
    // the paper rectangle below.
    const QFontMetrics metrics = painter.fontMetrics();
    const int lineHeight = std::max(1, metrics.lineSpacing());
    const QRect paper = printer.pageLayout().paintRectPixels(printer.resolution());
    // A paper height of 1000 with lines of 30 gives 33 lines. The lower bounds of 1 prevent a
    // division by zero and a page or line with no room at all.
    const int linesPerPage = std::max(1, paper.height() / lineHeight);
    const int columns = std::max(1, paper.width() / std::max(1, metrics.horizontalAdvance(QLatin1Char('M'))));
    QString error;
    bool first = true;
    for (const QStringList &page : Output::printPages(Output::printedLines(lines, columns), linesPerPage)) {
        // The painter starts on a first page of its own, so `newPage` is called only from the
        // second one on; otherwise the print would begin with a blank sheet.
        if (!first && !printer.newPage()) {
            error = QStringLiteral("The printer could not start a new page.");
            break;
        }
        first = false;
        // `drawText` takes the baseline, not the top. With an ascent of 12 and a line height of
        // 16, lines are drawn at 12, 28, 44.
        int y = metrics.ascent();
        for (const QString &line : page) {
            painter.drawText(QPoint(0, y), line);
            y += lineHeight;
        }
    }
    // Also reached after a failed page change, whose error text is then kept.
    if (!painter.end() && error.isEmpty())
        error = QStringLiteral("The print job could not be finished.");
    return error;
}

PaneButtons::PaneButtons(PageHost &host, QPlainTextEdit *pane)
    : QObject(pane)
    , m_host(host)
    , m_pane(pane)
    , m_chooser(&PaneButtons::showPrintDialog) {}

PaneButtons *PaneButtons::attach(PageHost &host, QPlainTextEdit *pane,
                                 std::initializer_list<QPushButton *> buttons) {
    auto *self = new PaneButtons(host, pane);
    for (QPushButton *button : buttons) {
        const QString name = button->objectName();
        // The four tests are independent, so a button known for several actions gets a handler for
        // each.
        if (Output::paneForButton(name, Output::Action::Copy))
            connect(button, &QPushButton::clicked, self,
                    [self, button] { self->GenericCopy_ButClick(button); });
        if (Output::paneForButton(name, Output::Action::Save))
            connect(button, &QPushButton::clicked, self, [self, button] {
                Tasks::StartDetached(self->GenericSave_ButClick(button),
                                     ShowFailure(self, self->m_host.dialogs()));
            });
        if (Output::paneForButton(name, Output::Action::Print))
            connect(button, &QPushButton::clicked, self, [self, button] {
                Tasks::StartDetached(self->GenericPrint_ButClick(button),
                                     ShowFailure(self, self->m_host.dialogs()));
            });
        if (Output::paneForButton(name, Output::Action::Clear))
            connect(button, &QPushButton::clicked, self,
                    [self, button] { self->GenericClear_ButClick(button); });
    }
    return self;
}

// Prefers the attached pane and otherwise searches its whole window by name. `which` is written as
// soon as the button's pane is known, even if no such widget is then found.
QPlainTextEdit *PaneButtons::paneFor(QPushButton *button, Output::Action action, Output::Pane *which) const {
    const auto pane = Output::paneForButton(button->objectName(), action);
    if (!pane || !m_pane)
        return nullptr;
    if (which)
        *which = *pane;
    if (m_pane->objectName() == Output::paneName(*pane))
        return m_pane;
    return m_pane->window()->findChild<QPlainTextEdit *>(Output::paneName(*pane));
}

void PaneButtons::GenericCopy_ButClick(QPushButton *button) {
    QPlainTextEdit *pane = paneFor(button, Output::Action::Copy);
    if (!pane)
        return;
    // Leaves the text visibly selected; the clipboard is filled from `paneLines`, not from that
    // selection.
    pane->selectAll();
    QApplication::clipboard()->setText(paneLines(pane).join(QLatin1Char('\n')));
}

QCoro::Task<> PaneButtons::GenericSave_ButClick(QPushButton *button) {
    const App::Guard alive(this);
    App::Running running(this, m_saving);
    if (!running.entered())
        co_return;
    Output::Pane which{};
    QPointer<QPlainTextEdit> pane = paneFor(button, Output::Action::Save, &which);
    if (!pane)
        co_return;
    const auto dialog = Output::saveDialogSettings(which);
    const QString chosen =
        co_await m_host.dialogs().saveFileName(dialog.proposedName, dialog.nameFilters, dialog.defaultSuffix);
    // The dialog may have stayed open for long: the object or the pane can be gone, and an empty
    // name ends the save without writing.
    if (!alive || chosen.isEmpty() || !pane)
        co_return;
    QString firmware;
    QString description;
    // Only the debug log carries the router's identity; for other panes both strings stay empty.
    if (which == Output::Pane::DebugLog) {
        const auto identity = m_host.routerIdentity();
        firmware = identity.firmware;
        description = identity.description;
    }
    const auto saved =
        Output::savePane(which, Output::withDefaultExtension(chosen), paneLines(pane), firmware, description);
    // Appended after `savePane` was given the pane's lines, so these lines were not among them.
    if (!saved.appendToPane.isEmpty())
        pane->appendPlainText(saved.appendToPane.join(QLatin1Char('\n')));
    if (saved.clearLinkLogChanged && m_savedOrCleared)
        m_savedOrCleared();
    if (!saved.error.isEmpty())
        co_await m_host.dialogs().error(saved.error);
}

QCoro::Task<bool> PaneButtons::showPrintDialog(QPrinter &printer, QWidget *parent) {
    // Shown window-modal and awaited, so the window's timers and router reads go on meanwhile.
    auto *dialog = new QPrintDialog(&printer, parent);
    dialog->setObjectName(QStringLiteral("PrintDlg"));
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    // Not deleted directly, because the coroutine may be resuming from within the dialog's own
    // `finished` signal.
    dialog->deleteLater();
    co_return result == QDialog::Accepted;
}

QCoro::Task<> PaneButtons::GenericPrint_ButClick(QPushButton *button) {
    const App::Guard alive(this);
    App::Running running(this, m_printing);
    if (!running.entered())
        co_return;
    QPointer<QPlainTextEdit> pane = paneFor(button, Output::Action::Print);
    if (!pane)
        co_return;
    // Lives in the coroutine's frame, so the reference handed to the chooser stays valid
    // throughout the wait.
    QPrinter printer;
    const bool print = co_await m_chooser(printer, pane->window());
    if (!alive || !print || !pane)
        co_return;
    const QString error = printLines(printer, paneLines(pane));
    if (!error.isEmpty())
        co_await m_host.dialogs().error(error);
}

void PaneButtons::GenericClear_ButClick(QPushButton *button) {
    QPlainTextEdit *pane = paneFor(button, Output::Action::Clear);
    if (!pane)
        return;
    pane->clear();
    if (m_savedOrCleared)
        m_savedOrCleared();
}

} // namespace Ui
