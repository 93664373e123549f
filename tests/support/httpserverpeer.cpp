/*
 * Serves files over loopback HTTP from a python3 child process and counts GET requests from what
 * that process logs to stderr. addFile() writes below the directory the server is given, start()
 * returns true once the port accepts a connection, and gets() adds new log output to the text kept
 * from earlier calls before counting.
 */
#include "httpserverpeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include "freeport.h"

namespace TestSupport {

namespace {
// send_response() calls log_request(), which is muted for "/" because do_GET already logs that
// redirect by hand; otherwise one GET of "/" would count twice.
const char RedirectingServer[] = R"(
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        if self.path == '/':
            self.send_response(302)
            self.send_header('Location', '/landing.html')
            self.send_header('Content-Length', '0')
            self.end_headers()
            self.log_message('"GET / HTTP/1.1" 302 -')
            return
        super().do_GET()
    def log_request(self, code='-', size='-'):
        if self.path != '/':
            super().log_request(code, size)
handler = functools.partial(Handler, directory=sys.argv[2])
http.server.ThreadingHTTPServer(('127.0.0.1', int(sys.argv[1])), handler).serve_forever()
)";

// Connects without sending a request, so probing adds no GET line to the log.
bool answers(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}
} // namespace

HttpServerPeer::HttpServerPeer(bool redirectRoot)
    : m_redirectRoot(redirectRoot) {}

HttpServerPeer::~HttpServerPeer() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

bool HttpServerPeer::addFile(const QString &path, const QByteArray &content) {
    // The path is appended as is and needs its leading slash: "/a/b.html" creates the folder a
    // below the served directory.
    const QString file = m_dir.path() + path;
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

bool HttpServerPeer::start() {
    const QString python = QFile::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    // freeTcpPort() has released the port before python binds it, so another process can take it
    // in between; each attempt picks a new one. A python that cannot be launched ends the loop at
    // once.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeTcpPort();
        const QString port = QString::number(m_port);
        QStringList arguments{QStringLiteral("-u")};
        if (m_redirectRoot)
            arguments << QStringLiteral("-c") << QString::fromLatin1(RedirectingServer) << port
                      << m_dir.path();
        else
            arguments << QStringLiteral("-m") << QStringLiteral("http.server") << port
                      << QStringLiteral("--bind") << QStringLiteral("127.0.0.1")
                      << QStringLiteral("--directory") << m_dir.path();
        m_process.start(python, arguments);
        if (!m_process.waitForStarted(5000)) {
            m_error = QStringLiteral("python3 did not start: %1").arg(m_process.errorString());
            return false;
        }
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            if (answers(m_port))
                return true;
            // Doubles as the pause between probes and ends early if the server exits, which also
            // stops the polling loop.
            m_process.waitForFinished(50);
        }
        m_error = QStringLiteral("http.server did not answer: %1")
                      .arg(QString::fromLocal8Bit(m_process.readAllStandardError()));
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    return false;
}

int HttpServerPeer::gets(const QString &path) {
    m_log += m_process.readAllStandardError();
    // The trailing space makes the path match whole: "/a" does not count a request for "/ab". An
    // empty path counts GETs for any path.
    const QByteArray needle = path.isEmpty() ? QByteArray("\"GET ") : "\"GET " + path.toUtf8() + ' ';
    return static_cast<int>(m_log.count(needle));
}

} // namespace TestSupport
