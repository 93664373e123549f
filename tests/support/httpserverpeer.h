#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

/// Python's http.server on 127.0.0.1 and a free port, serving files from its own temporary
/// directory, and counting the GET requests it logs.
class HttpServerPeer {
public:
    /// With `redirectRoot`, a GET of "/" is answered with a redirect to "/landing.html".
    explicit HttpServerPeer(bool redirectRoot = false);
    ~HttpServerPeer();
    Q_DISABLE_COPY_MOVE(HttpServerPeer)

    /// Writes a file to serve at `path` ("/a/b.txt").
    bool addFile(const QString &path, const QByteArray &content);
    /// Starts the server and waits (bounded) until its port answers; false with `error()` otherwise.
    bool start();
    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    /// GET requests logged so far for `path` (any path when empty).
    int gets(const QString &path = QString());

private:
    QTemporaryDir m_dir;
    bool m_redirectRoot;
    QProcess m_process;
    QByteArray m_log;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace TestSupport
