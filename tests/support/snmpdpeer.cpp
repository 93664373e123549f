/*
 * Runs a real snmpd on a loopback UDP port, with a configuration written to a temporary directory.
 * Starting writes that file once and then tries up to five ports; the daemon counts as ready only
 * when a request sent to its port brings something back, since a started process may not be
 * listening yet. All of it blocks the calling thread, and the destructor stops the daemon.
 */
#include "snmpdpeer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QUdpSocket>

#include "freeport.h"
#include "snmp/codec/message.h"

namespace TestSupport {

namespace {
// One synchronous probe: a GetRequest for sysUpTime.0, answered or not within 200 ms.
bool answers(quint16 port) {
    QUdpSocket socket;
    const auto name = Snmp::Ber::parseOidText("1.3.6.1.2.1.1.3.0");
    // The community has to match the read-only one written to the configuration below, or the
    // daemon stays silent.
    socket.writeDatagram(Snmp::encodeRequest("public", Snmp::Ber::GetRequest, 1, *name),
                         QHostAddress::LocalHost, port);
    // Any datagram counts as an answer; its content is not decoded.
    return socket.waitForReadyRead(200) && socket.hasPendingDatagrams();
}
} // namespace

SnmpdPeer::SnmpdPeer(const QStringList &extraConfig)
    : m_extra(extraConfig) {}

SnmpdPeer::~SnmpdPeer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool SnmpdPeer::available() {
    // The search covers PATH, which often lacks /usr/sbin for ordinary users, hence the fixed
    // place as well.
    return !QStandardPaths::findExecutable(QStringLiteral("snmpd")).isEmpty() ||
           QFile::exists(QStringLiteral("/usr/sbin/snmpd"));
}

QString SnmpdPeer::configPath() const {
    return m_dir.filePath(QStringLiteral("snmpd.conf"));
}

bool SnmpdPeer::start() {
    QFile config(configPath());
    if (!m_dir.isValid() || !config.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the snmpd configuration");
        return false;
    }
    config.write("rocommunity public 127.0.0.1\n"
                 "rwcommunity private 127.0.0.1\n"
                 "dontLogTCPWrappersConnects yes\n");
    // Each entry is one directive without its line break, placed after the defaults above.
    for (const auto &line : m_extra)
        config.write(line.toUtf8() + '\n');
    // Writes out what is buffered before snmpd reads the file.
    config.close();

    QString program = QStandardPaths::findExecutable(QStringLiteral("snmpd"));
    if (program.isEmpty())
        program = QStringLiteral("/usr/sbin/snmpd");
    // Another process may take the port between asking and binding: try a few.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeUdpPort();
        auto env = QProcessEnvironment::systemEnvironment();
        // Keeps the state that snmpd saves inside the temporary directory, so it goes away with
        // the test and does not mix with the system's own.
        env.insert(QStringLiteral("SNMP_PERSISTENT_DIR"), m_dir.filePath(QStringLiteral("persist")));
        env.insert(QStringLiteral("MIBS"), QString());
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // In the foreground the daemon stays the direct child that can be stopped later. Its log
        // goes to standard output, to be quoted in the error, and only the configuration given
        // here is read, not the installed ones.
        m_process.start(program, {QStringLiteral("-f"), QStringLiteral("-Lo"), QStringLiteral("-C"),
                                  QStringLiteral("-I"), QStringLiteral("-smux"), QStringLiteral("-c"),
                                  configPath(), QStringLiteral("udp:127.0.0.1:%1").arg(m_port)});
        // Another port would not help a program that cannot be started, so there is no further
        // attempt.
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("snmpd did not start: %1").arg(m_process.errorString());
            return false;
        }
        QDeadlineTimer deadline(10000);
        // A daemon that lost its port and exited ends the loop at once instead of using up the 10
        // s. The probe's own wait of up to 200 ms paces the loop.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (answers(m_port))
                return true;
        }
        // Each failed attempt overwrites the message, so the caller sees the last one.
        m_error = QStringLiteral("snmpd did not answer: %1").arg(QString::fromLocal8Bit(m_process.readAll()));
        m_process.kill();
        // QProcess refuses to start again while the old process runs, so it has to be gone before
        // the next attempt.
        m_process.waitForFinished(3000);
    }
    return false;
}

} // namespace TestSupport
