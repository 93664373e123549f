#include "pagehost.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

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

bool applyPageResult(PageHost &host, QWidget *page, const Pages::PageResult &result) {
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
        // Filled in one go: a large table must not be appended line by line.
        if (pane.append) {
            if (!pane.lines.isEmpty())
                memo->appendPlainText(pane.lines.join(QLatin1Char('\n')));
        } else {
            memo->setPlainText(pane.lines.join(QLatin1Char('\n')));
        }
    }
    if (result.helpContext)
        host.stampHelpContext(*result.helpContext);
    host.setStatusText(result.status);
    if (result.beep)
        host.beep();
    return !result.decisiveReadFailed;
}

} // namespace Ui
