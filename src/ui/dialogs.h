#pragma once

#include <QPointer>
#include <QWidget>

#include "app/view.h"

namespace Ui {

/// Message boxes and the save dialog as window-modal dialogs that are awaited, not exec()'d.
class WidgetDialogs final : public App::Dialogs {
public:
    explicit WidgetDialogs(QWidget *parent) : m_parent(parent) {}

    QCoro::Task<> information(QString text) override;
    QCoro::Task<> error(QString text) override;
    QCoro::Task<bool> question(QString text) override;
    QCoro::Task<QString> saveFileName(QString defaultName, QStringList filters, QString defaultSuffix) override;

private:
    QPointer<QWidget> m_parent;
};

} // namespace Ui
