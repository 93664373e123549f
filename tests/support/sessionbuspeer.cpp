/*
 * Sets up a D-Bus daemon private to the test and a notification service that records the calls it
 * gets. The peer writes a configuration, starts the daemon on it and reads the bus address from
 * the daemon's first line of output; connections are then made to that address, so starting has to
 * succeed first. A notification server is built on such a connection, and Qt calls its slots as
 * messages arrive in the event loop. Action signals go the other way, from the test to the bus's
 * clients.
 */
#include "sessionbuspeer.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <csignal>

#include <sys/prctl.h>

namespace TestSupport {

namespace {

const QString Path = QStringLiteral("/org/freedesktop/Notifications");
// Must stay equal to the interface in the class's Q_CLASSINFO, under which its slots are exported;
// the hand-made signal carries this one.
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

SessionBusPeer::~SessionBusPeer() {
    // Qt keeps named connections in a table for the whole process, so they are dropped by name;
    // otherwise a later bus could be handed the old connection under the same name.
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        // Collects the process after a kill; when it has already ended this returns at once.
        m_process.waitForFinished(5000);
    }
}

bool SessionBusPeer::available() {
    return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty();
}

bool SessionBusPeer::start() {
    // Both the configuration and the bus's socket live in this directory.
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    // A socket in our own directory, anyone on this bus may own any name: it is the test's alone.
    const QByteArray config =
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig>\n"
        "  <type>session</type>\n"
        "  <listen>unix:dir=" +
        QFile::encodeName(m_dir.path()) +
        "</listen>\n"
        "  <auth>EXTERNAL</auth>\n"
        "  <policy context=\"default\">\n"
        "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
        "    <allow eavesdrop=\"true\"/>\n"
        "    <allow own=\"*\"/>\n"
        "  </policy>\n"
        "</busconfig>\n";
    const QString configPath = m_dir.filePath(QStringLiteral("session.conf"));
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        m_error = QStringLiteral("cannot write %1").arg(configPath);
        return false;
    }
    // Writes out what is still buffered, because the daemon reads the file as soon as it starts.
    file.close();
    m_process.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking, the daemon stays the direct child, so its state, the terminate call and the
    // death signal apply to the right process. Its address goes to descriptor 1, the standard
    // output read below.
    m_process.setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                            QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    // The daemon goes with the test even when the test dies before it can stop it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The modifier above runs in the child between fork and exec. Linux sends that signal when the
    // thread that started the child ends, so call this from a thread that lives as long as the bus
    // is needed.
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // Some output is not enough: the loop goes on until a whole line is there, the time is up or
    // the daemon has ended.
    while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() == QProcess::Running)
        m_process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
    if (!m_process.canReadLine()) {
        m_error = QStringLiteral("dbus-daemon gave no address: ") +
                  QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }
    m_address = QString::fromLocal8Bit(m_process.readLine()).trimmed();
    return !m_address.isEmpty();
}

QDBusConnection SessionBusPeer::connect(const QString &name) {
    // Noted for the destructor. Qt returns the existing connection for a name already in use in
    // this process, so separate clients need different names.
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

NotificationServer::NotificationServer(QDBusConnection bus)
    : m_bus(std::move(bus)) {}

bool NotificationServer::start() {
    // The object comes first, so it is already there for a client that calls as soon as the
    // service name appears; if it cannot be registered, the name is not taken.
    return m_bus.registerObject(Path, this, QDBusConnection::ExportAllSlots) &&
           m_bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

void NotificationServer::invokeAction(uint id, const QString &action) {
    QDBusMessage signal = QDBusMessage::createSignal(Path, Interface, QStringLiteral("ActionInvoked"));
    // The order and types make the signal's arguments: the id as an unsigned integer, then the
    // action as a string.
    signal << id << action;
    m_bus.send(signal);
}

// Qt derives the D-Bus signature susssasa{sv}i from these parameter types; with one of them
// changed, a standard Notify call no longer finds this slot.
uint NotificationServer::Notify(const QString &app_name, uint replaces_id, const QString &app_icon,
                                const QString &summary, const QString &body, const QStringList &actions,
                                const QVariantMap &hints, int expire_timeout) {
    // Two new notices get 1 and 2; one that replaces 1 gets 1 again and leaves the counter at 3. A
    // `replaces_id` that was never handed out is accepted as it is.
    const uint id = replaces_id != 0 ? replaces_id : m_nextId++;
    // The values follow the field order of `Call`. A replacement is appended as a further entry,
    // so the earlier call stays visible.
    calls.append({app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, id});
    return id;
}

QStringList NotificationServer::GetCapabilities() {
    return {QStringLiteral("actions"), QStringLiteral("body")};
}

// Accepted so that the caller gets a reply; nothing is recorded and no signal is sent.
void NotificationServer::CloseNotification(uint) {}

// Qt turns the reference parameters into further output values, so the reply carries four strings:
// the returned name, the vendor, the version and the protocol version.
QString NotificationServer::GetServerInformation(QString &vendor, QString &version,
                                                 QString &protocolVersion) {
    vendor = QStringLiteral("Velmora tests");
    version = QStringLiteral("1");
    protocolVersion = QStringLiteral("1.2");
    return QStringLiteral("recorder");
}

} // namespace TestSupport
