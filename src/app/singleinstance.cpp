#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace App {

namespace {

const QString LockName = QStringLiteral("Velmora.lock");
const QString SocketName = QStringLiteral("Velmora.socket");
const QByteArray ShowRequest = "show\n";
constexpr int ConnectMs = 2000;

// A directory of our own that nobody else can write into or replace.
bool privateDirectory(const QByteArray &path) {
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return false;
    return (info.st_mode & 077) == 0 || ::chmod(path.constData(), 0700) == 0;
}

} // namespace

QString RuntimeDirectory() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir())
        return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/velmora-%1").arg(::geteuid());
    return privateDirectory(QFile::encodeName(fallback)) ? fallback : QString();
}

SingleInstance::SingleInstance(QString directory, QObject *parent)
    : QObject(parent)
    , m_directory(std::move(directory)) {}

SingleInstance::~SingleInstance() {
    if (m_server)
        m_server->close();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SingleInstance::acquire() {
    if (m_directory.isEmpty())
        return true;
    const QByteArray path = QFile::encodeName(QDir(m_directory).filePath(LockName));
    // A symbolic link or anything but a plain file in the lock's place is not ours to follow: it
    // goes, once, and a plain file takes its place. What the file holds never matters.
    int fd = -1;
    for (int attempt = 0; attempt < 2 && fd < 0; ++attempt) {
        fd =
            ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != ELOOP)
                break;
        } else if (struct stat info{}; ::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) {
            ::close(fd);
            fd = -1;
        } else {
            break;
        }
        ::unlink(path.constData());
    }
    // No lock can be made (a directory in its place, an unwritable directory): start as if no
    // other copy ran rather than never.
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error != EWOULDBLOCK;
    }
    m_fd = fd;
    listen();
    return true;
}

void SingleInstance::listen() {
    const QString name = QDir(m_directory).filePath(SocketName);
    // Holding the lock, any socket file there is left by a copy that has ended.
    QLocalServer::removeServer(name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                while (socket->canReadLine()) {
                    if (socket->readLine() == ShowRequest)
                        Q_EMIT activationRequested();
                }
                // A request is one short line; anything longer is not one of ours.
                if (socket->bytesAvailable() > ShowRequest.size())
                    socket->abort();
            });
        }
    });
    m_server->listen(name);
}

bool SingleInstance::activateRunning() {
    if (m_directory.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(QDir(m_directory).filePath(SocketName));
    if (!socket.waitForConnected(ConnectMs))
        return false;
    const bool sent = socket.write(ShowRequest) == ShowRequest.size() &&
                      (socket.waitForBytesWritten(ConnectMs) || socket.bytesToWrite() == 0);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(ConnectMs);
    return sent;
}

} // namespace App
