/*
 * Runs in.tftpd as a child process on a loopback port. start() looks up the program, tries up to
 * five ports and returns true once its own bind of the port is refused; port() and filePath() are
 * of use after that, error() after a failure. The destructor asks the process to end and kills it
 * if three seconds are not enough.
 */
#include "tftpdpeer.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QUdpSocket>

#include <pwd.h>
#include <unistd.h>

#include "support/freeport.h"

TftpdPeer::~TftpdPeer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString TftpdPeer::program() {
    const QString fromEnv = qEnvironmentVariable("VELMORA_TFTPD");
    // A set variable decides alone: if its path is not executable the result is empty, with no
    // fallback to the source directory.
    if (!fromEnv.isEmpty())
        return QFileInfo(fromEnv).isExecutable() ? fromEnv : QString();
    const QString underSource =
        qEnvironmentVariable("VELMORA_SOURCE_DIR") + QStringLiteral("/.tools/tftpd-hpa/usr/sbin/in.tftpd");
    return QFileInfo(underSource).isExecutable() ? underSource : QString();
}

bool TftpdPeer::start() {
    const QString server = program();
    if (server.isEmpty() || !m_dir.isValid()) {
        m_error = QStringLiteral("in.tftpd not found (run scripts/install-deps.sh or set VELMORA_TFTPD)");
        return false;
    }
    // The server drops to this user, who owns the directory it writes into.
    const passwd *user = getpwuid(getuid());
    const QString userName = user ? QString::fromLocal8Bit(user->pw_name) : QStringLiteral("nobody");
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The port is merely free when asked for. Another process may take it before the server
        // does, so each attempt asks anew.
        m_port = TestSupport::freeUdpPort();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(server, {QStringLiteral("-L"), QStringLiteral("-a"),
                                 QStringLiteral("127.0.0.1:%1").arg(m_port), QStringLiteral("-c"),
                                 QStringLiteral("-s"), QStringLiteral("-u"), userName, m_dir.path()});
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("in.tftpd did not start: %1").arg(m_process.errorString());
            return false;
        }
        // Bound once our own bind of the port fails.
        QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            QUdpSocket probe;
            if (!probe.bind(QHostAddress::LocalHost, m_port))
                return true;
            probe.close();
            // Serves as the pause between probes and also ends early if the server exits, which
            // stops the loop.
            m_process.waitForFinished(20);
        }
        m_error =
            QStringLiteral("in.tftpd did not listen: %1").arg(QString::fromLocal8Bit(m_process.readAll()));
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    return false;
}
