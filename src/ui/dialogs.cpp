#include "dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <qcoro/qcorosignal.h>

namespace Ui {

namespace {
QCoro::Task<int> show(QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons,
                      QWidget *parent) {
    // Deleted by us once its answer is in: QCoro delivers the signal queued, and a box deleted on
    // close would be gone by then, leaving the awaiting handler suspended for ever.
    auto *box = new QMessageBox(icon, App::AppTitle, text, buttons, parent);
    box->setObjectName(QStringLiteral("MessageBox"));
    // The texts carry router and web server data, which must not be taken for markup.
    box->setTextFormat(Qt::PlainText);
    if (!parent || !parent->isVisible()) {
        // At start-up the window is not shown yet: the box would open at its hidden corner.
        const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        if (screen) {
            box->adjustSize();
            QRect frame = box->frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            box->move(frame.topLeft());
        }
    }
    box->open();
    const int result = co_await qCoro(box, &QMessageBox::finished);
    box->deleteLater();
    co_return result;
}
} // namespace

QMessageBox::Icon messageIcon(const QString &text) {
    const QString start = text.trimmed();
    if (start.startsWith(QLatin1String("Error:")))
        return QMessageBox::Critical;
    if (start.startsWith(QLatin1String("Warning:")) || start.startsWith(QLatin1String("Note:")))
        return QMessageBox::Warning;
    return QMessageBox::NoIcon;
}

QCoro::Task<> WidgetDialogs::information(QString text) {
    co_await show(messageIcon(text), text, QMessageBox::Ok, m_parent);
}

QCoro::Task<> WidgetDialogs::error(QString text) {
    co_await show(QMessageBox::Critical, text, QMessageBox::Ok, m_parent);
}

QCoro::Task<bool> WidgetDialogs::question(QString text) {
    const int result =
        co_await show(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, m_parent);
    co_return result == QMessageBox::Yes;
}

QCoro::Task<QString> WidgetDialogs::saveFileName(QString defaultName, QStringList filters,
                                                 QString defaultSuffix) {
    auto *dialog = new QFileDialog(m_parent);
    dialog->setObjectName(QStringLiteral("SaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(filters);
    dialog->setDefaultSuffix(defaultSuffix);
    dialog->selectFile(defaultName);
    dialog->open();
    const int result = co_await qCoro(dialog, &QFileDialog::finished);
    dialog->deleteLater();
    if (result != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        co_return QString();
    co_return dialog->selectedFiles().constFirst();
}

Tasks::FailureReport ShowFailure(QObject *context, App::Dialogs &dialogs) {
    return [context = QPointer<QObject>(context), &dialogs](const QString &text) {
        const auto log = [](const QString &failure) { qCritical("%s", qUtf8Printable(failure)); };
        if (!context) {
            log(text);
            return;
        }
        Tasks::StartDetached(dialogs.error(text), log);
    };
}

} // namespace Ui
