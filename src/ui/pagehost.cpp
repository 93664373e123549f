/*
 * Carries what a page has read onto its widgets and the window. Labels come first, then panes,
 * then the help context, status and beep. Filling a pane may suspend the coroutine, so a guard on
 * the page decides whether the later steps still run.
 */
#include "pagehost.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>

#include "scrollmemo.h"

namespace Ui {

namespace {
QColor colourOf(Pages::LabelColour colour) {
    switch (colour) {
    case Pages::LabelColour::Green:
        return QColor(0, 128, 0);
    case Pages::LabelColour::Red:
        return QColor(255, 0, 0);
    case Pages::LabelColour::Yellow:
        return QColor(255, 255, 0);
    }
    return {};
}
} // namespace

// `result` is taken by value so that its lines stay alive in the coroutine's frame while a pane is
// being filled.
QCoro::Task<bool> applyPageResult(PageHost &host, QWidget *page, Pages::PageResult result) {
    const QPointer<QWidget> alive(page);
    for (const auto &label : result.labels) {
        QWidget *control = page->findChild<QWidget *>(label.name);
        if (!control)
            continue;
        if (label.text) {
            if (auto *text = qobject_cast<QLabel *>(control)) {
                // Whatever a page reads comes from the router: never markup, on any page.
                text->setTextFormat(Qt::PlainText);
                text->setText(*label.text);
            } else if (auto *edit = qobject_cast<QLineEdit *>(control))
                edit->setText(*label.text);
            else if (auto *box = qobject_cast<QGroupBox *>(control))
                box->setTitle(*label.text);
        }
        if (label.colour) {
            QPalette palette = control->palette();
            palette.setColor(QPalette::WindowText, colourOf(*label.colour));
            control->setPalette(palette);
        }
    }
    for (const auto &pane : result.panes) {
        auto *memo = page->findChild<QPlainTextEdit *>(pane.name);
        if (!memo)
            continue;
        // `alive` is tested after the wait, before `page` is used again. Leaving here also skips
        // the remaining panes, the help context, the status and the beep.
        if (!co_await FillPane(memo, pane.lines, pane.append) || !alive)
            co_return false;
    }
    if (result.helpContext)
        host.stampHelpContext(*result.helpContext);
    host.setStatusText(result.status);
    if (result.beep)
        host.beep();
    co_return !result.decisiveReadFailed;
}

} // namespace Ui
