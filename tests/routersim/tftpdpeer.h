#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

/// tftpd-hpa's in.tftpd on 127.0.0.1 and a free port, receiving into a temporary directory (new files
/// allowed). Found through VELMORA_TFTPD or, as scripts/install-deps.sh unpacks it, under .tools/ in
/// the source directory.
class TftpdPeer {
public:
    TftpdPeer() = default;
    ~TftpdPeer();
    Q_DISABLE_COPY_MOVE(TftpdPeer)

    /// The server program, empty when it is not there.
    static QString program();
    /// Starts the server and waits (bounded) until it has bound its port; false with `error()` otherwise.
    bool start();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    /// Where received files land.
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};
