#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "monitor/httpfetcher.h"

using namespace Monitor;

namespace {

constexpr qint64 Chunk = 64 * 1024;

/// An HTTP server on 127.0.0.1 and a port the OS picks that answers one GET with 200 and a body of
/// `bodySize` bytes, written a chunk at a time as the client takes them, with or without a
/// Content-Length. It records how much of the body it handed over before the client went away.
class StreamingServer : public QObject {
public:
    StreamingServer(qint64 bodySize, bool withLength)
        : m_bodySize(bodySize)
        , m_withLength(withLength)
        , m_chunk(Chunk, 'x') {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v.txt").arg(m_server.serverPort())); }
    bool listening() const { return m_server.isListening(); }
    /// Body bytes handed to the socket so far.
    qint64 sent() const { return m_sent; }
    /// Whether the client closed the connection before the whole body was handed over.
    bool cutShort() const { return m_cutShort; }
    bool done() const { return m_done; }

private:
    void accept() {
        QTcpSocket *socket = m_server.nextPendingConnection();
        if (!socket || m_socket) {
            delete socket;
            return;
        }
        m_socket = socket;
        socket->setParent(this);
        QObject::connect(socket, &QTcpSocket::readyRead, this, [this] {
            m_request += m_socket->readAll();
            if (!m_answered && m_request.contains("\r\n\r\n")) {
                m_answered = true;
                QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n";
                if (m_withLength)
                    head += "Content-Length: " + QByteArray::number(m_bodySize) + "\r\n";
                m_socket->write(head + "\r\n");
                feed();
            }
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, this, [this] { feed(); });
        QObject::connect(socket, &QTcpSocket::disconnected, this, [this] {
            m_cutShort = m_sent < m_bodySize;
            m_done = true;
        });
    }

    void feed() {
        // Keep a little queued, so the client sets the pace and nothing piles up here.
        while (m_socket->state() == QAbstractSocket::ConnectedState && m_sent < m_bodySize &&
               m_socket->bytesToWrite() < 2 * Chunk) {
            const qint64 n = std::min(Chunk, m_bodySize - m_sent);
            m_socket->write(m_chunk.constData(), n);
            m_sent += n;
        }
        if (m_sent == m_bodySize && m_socket->bytesToWrite() == 0)
            m_socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    qint64 m_bodySize;
    bool m_withLength;
    QByteArray m_chunk;
    QByteArray m_request;
    bool m_answered = false;
    qint64 m_sent = 0;
    bool m_cutShort = false;
    bool m_done = false;
};

} // namespace

class TestHttpFetcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bodyIsBounded_data();
    void bodyIsBounded();
};

void TestHttpFetcher::bodyIsBounded_data() {
    QTest::addColumn<qint64>("bodySize");
    QTest::addColumn<bool>("withLength");
    QTest::addColumn<qint64>("maxBody");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("bodyRead");
    QTest::addColumn<bool>("cutShort");

    const qint64 bound = DefaultMaxBody;
    // Far more than the kernel's socket buffers hold, so a client that stops reading early shows.
    const qint64 huge = 32 * 1024 * 1024;
    QTest::newRow("at the bound, length given") << bound << true << bound << true << bound << false;
    QTest::newRow("at the bound, no length") << bound << false << bound << true << bound << false;
    QTest::newRow("one byte over, no length") << bound + 1 << false << bound << false << qint64(0) << false;
    QTest::newRow("length announces too much") << huge << true << bound << false << qint64(0) << true;
    QTest::newRow("endless, no length") << huge << false << bound << false << qint64(0) << true;
    QTest::newRow("no body wanted") << huge << true << qint64(0) << true << qint64(0) << true;
    QTest::newRow("no body wanted, no length") << huge << false << qint64(0) << true << qint64(0) << true;
}

void TestHttpFetcher::bodyIsBounded() {
    QFETCH(qint64, bodySize);
    QFETCH(bool, withLength);
    QFETCH(qint64, maxBody);
    QFETCH(bool, ok);
    QFETCH(qint64, bodyRead);
    QFETCH(bool, cutShort);

    StreamingServer server(bodySize, withLength);
    QVERIFY(server.listening());
    NetworkHttpFetcher http;
    HttpOptions options;
    options.timeout = std::chrono::milliseconds(10000);
    options.maxBody = maxBody;
    const auto result = QCoro::waitFor(http.Get(server.url(), options));
    QCOMPARE(result.ok, ok);
    QCOMPARE(result.status, 200);
    QCOMPARE(result.body.size(), bodyRead);
    if (!ok)
        QCOMPARE(result.error, QStringLiteral("The server's answer is larger than 64 KiB"));
    else
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
    if (cutShort) {
        QTRY_VERIFY_WITH_TIMEOUT(server.done(), 10000);
        QVERIFY2(server.cutShort(), qPrintable(QString::number(server.sent())));
    }
}

QTEST_GUILESS_MAIN(TestHttpFetcher)
#include "tst_httpfetcher.moc"
