#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace TestSupport {

/// A session bus of the test's own: dbus-daemon with a configuration in a temporary directory,
/// listening on a socket there. The machine's session bus is never touched.
class SessionBusPeer {
public:
    SessionBusPeer() = default;
    ~SessionBusPeer();
    Q_DISABLE_COPY_MOVE(SessionBusPeer)

    /// Whether dbus-daemon is installed.
    static bool available();
    /// Starts the daemon and waits (bounded) for its address; false with `error()` otherwise.
    bool start();
    QString address() const { return m_address; }
    QString error() const { return m_error; }
    /// A new connection to the bus under `name` (dropped again when the peer goes).
    QDBusConnection connect(const QString &name);

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};

/// A notification server on a bus: owns org.freedesktop.Notifications and records every Notify call.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = 0;
        uint id = 0;
    };

    explicit NotificationServer(QDBusConnection bus);
    /// Registers the object and takes the service name; false when either fails.
    bool start();
    /// The user invoked `action` on notice `id`: the signal the service sends.
    void invokeAction(uint id, const QString &action);

    QList<Call> calls;

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints,
                int expire_timeout);
    QStringList GetCapabilities();
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion);

private:
    QDBusConnection m_bus;
    uint m_nextId = 1;
};

} // namespace TestSupport
