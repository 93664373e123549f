#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include "app/view.h"
#include "tasks/detached.h"

namespace Ui {

/// The icon of a plain message box: an "Error:" text gets the error icon, a "Warning:" or "Note:"
/// text the warning icon, any other none.
QMessageBox::Icon messageIcon(const QString &text);

/// Message boxes and the save dialog as window-modal dialogs that are awaited, not exec()'d.
class WidgetDialogs final : public App::Dialogs {
public:
    explicit WidgetDialogs(QWidget *parent)
        : m_parent(parent) {}

    QCoro::Task<> information(QString text) override;
    QCoro::Task<> error(QString text) override;
    QCoro::Task<bool> question(QString text) override;
    QCoro::Task<QString> saveFileName(QString defaultName, QStringList filters,
                                      QString defaultSuffix) override;

private:
    QPointer<QWidget> m_parent;
};

/// The report for a handler started with Tasks::StartDetached: an error that escaped it is shown in
/// an error box with its own text, and the program goes on. Once `context` is gone it is only logged.
Tasks::FailureReport ShowFailure(QObject *context, App::Dialogs &dialogs);

} // namespace Ui
