#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QString>

#include "notify/notifier.h"

namespace Notify {

/// How the program names itself to the notification service.
struct Identity {
    QString appName;      ///< the "app_name" argument
    QString iconName;     ///< the "app_icon" argument: a freedesktop icon name
    QString iconPath;     ///< an image file of the icon, sent as the "image-path" hint when set
    QString desktopEntry; ///< the "desktop-entry" hint when set
};

/// Sends notices to the desktop's notification service (org.freedesktop.Notifications) on the bus
/// it is given, and reports the default action the user invokes on one of them.
class DesktopNotifications final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifications)

public:
    DesktopNotifications(QDBusConnection bus, Identity identity, QObject *parent = nullptr);

    /// Whether a notification service is on the bus now, or can be started by it.
    bool serviceAnswers() const;
    /// Sends a notice without waiting; a notice about the same thing as the previous one (the link
    /// back after it dropped) replaces it. An error reply is reported through `failed`.
    void show(const Notice &notice);
    /// The bus the notices go to.
    const QDBusConnection &bus() const { return m_bus; }

Q_SIGNALS:
    /// The service took the notice and gave it `id`.
    void shown(uint id, const QString &page);
    /// The service refused the notice or did not answer; `error` is its message.
    void failed(const Notify::Notice &notice, const QString &error);
    /// The user invoked the default action of a notice: open `page`.
    void activated(const QString &page);

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    Identity m_identity;
    QHash<uint, QString> m_pages;     ///< notices on show: their pages
    QHash<int, uint> m_lastBySubject; ///< the latest notice of each subject, to be replaced
};

} // namespace Notify
