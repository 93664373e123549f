/*
 * Drives one TCP connection from the caller's event loop and parses what came back as HTTP
 * responses on demand. Socket signals update the flags, the count of sent bytes and the receive
 * buffer, and the waits turn the event loop until these meet their condition. No parsing state is
 * kept: each query starts again at the first byte received, so responses seen earlier stay in the
 * list. A connection has to be started before anything is sent or dribbled.
 */
#include "rawhttpclient.h"

#include <QHostAddress>
#include <QTest>

namespace TestSupport {

RawHttpClient::RawHttpClient(quint16 port, QObject *parent)
    : QObject(parent)
    , m_port(port) {
    connect(&m_socket, &QTcpSocket::connected, this, [this] { m_connected = true; });
    connect(&m_socket, &QTcpSocket::readyRead, this, &RawHttpClient::readSome);
    connect(&m_socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { m_sent += bytes; });
    connect(&m_socket, &QTcpSocket::disconnected, this, [this] { m_closed = true; });
    // A refused connection never stood, so `disconnected` is not emitted for it; without this a
    // refusal would be noticed only when the wait runs out.
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError ||
            error == QAbstractSocket::ConnectionRefusedError || error == QAbstractSocket::NetworkError)
            m_closed = true;
    });
    m_dribbleTimer.setSingleShot(false);
    connect(&m_dribbleTimer, &QTimer::timeout, this, &RawHttpClient::sendNextDribble);
}

RawHttpClient::~RawHttpClient() {
    // Drops the connection at once, unsent bytes included, while the members that the signal
    // handlers write to still exist.
    m_socket.abort();
}

void RawHttpClient::open() {
    m_socket.connectToHost(QHostAddress(QHostAddress::LocalHost), m_port);
}

bool RawHttpClient::connectNow(int timeoutMs) {
    // A connection already begun with `open` is waited for, not started a second time.
    if (m_socket.state() == QAbstractSocket::UnconnectedState)
        open();
    // A refusal ends the wait early with false. `m_connected` is not reset on closing, so a server
    // that accepts and then closes at once still counts as connected.
    return QTest::qWaitFor([this] { return m_connected || m_closed; }, timeoutMs) && m_connected;
}

void RawHttpClient::send(const QByteArray &bytes) {
    m_socket.write(bytes);
}

void RawHttpClient::dribble(const QByteArray &bytes, int intervalMs) {
    // A second call adds to what is still unsent and sets the new interval for all of it. The
    // first byte leaves after one interval, not at once.
    m_dribble += bytes;
    m_dribbleTimer.start(intervalMs);
}

void RawHttpClient::sendNextDribble() {
    if (m_dribble.isEmpty() || m_closed) {
        m_dribbleTimer.stop();
        return;
    }
    m_socket.write(m_dribble.left(1));
    m_dribble.remove(0, 1);
}

void RawHttpClient::stopReading() {
    // The flag keeps later bytes out of `m_received`. The buffer limit is 1 because 0 means
    // unlimited to Qt.
    m_reading = false;
    // Qt then leaves what arrives in the system's receive buffer.
    m_socket.setReadBufferSize(1);
}

void RawHttpClient::readSome() {
    if (m_reading)
        m_received += m_socket.readAll();
}

bool RawHttpClient::waitForClose(int timeoutMs) {
    return QTest::qWaitFor([this] { return m_closed; }, timeoutMs);
}

bool RawHttpClient::waitForResponses(int count, int timeoutMs, bool toHead) {
    return QTest::qWaitFor([this, count, toHead] { return responses(toHead).size() >= count; }, timeoutMs);
}

std::optional<QByteArray> RawHttpClient::Response::header(const QByteArray &name) const {
    // The first matching line wins. Lines are split at the line feed, so trimming also removes the
    // carriage return left at the end.
    for (const QByteArray &line : head.split('\n')) {
        const auto colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return std::nullopt;
}

QList<RawHttpClient::Response> RawHttpClient::responses(bool toHead) const {
    QList<Response> out;
    qsizetype at = 0;
    while (at < m_received.size()) {
        const auto end = m_received.indexOf("\r\n\r\n", at);
        if (end < 0)
            break;
        Response response;
        // Keeps the line break of the last header but not the blank line: with `at` 0 and the
        // separator found at 30, the head is 32 bytes and the body starts at 34.
        response.head = m_received.mid(at, end + 2 - at);
        const QList<QByteArray> status = response.head.left(response.head.indexOf('\r')).split(' ');
        // "HTTP/1.1 404 Not Found" splits at its spaces and gives 404; a line with fewer than two
        // parts gives 0.
        response.status = status.size() >= 2 ? status.at(1).toInt() : 0;
        qsizetype length = 0;
        if (!toHead) {
            if (const auto declared = response.header("Content-Length"))
                length = declared->toLongLong();
        }
        // The body has not fully arrived, so this response is left out until a later call finds it
        // whole.
        if (m_received.size() < end + 4 + length)
            break;
        response.body = m_received.mid(end + 4, length);
        out.append(response);
        at = end + 4 + length;
    }
    return out;
}

RawHttpClient::Response exchange(quint16 port, const QByteArray &request, int timeoutMs) {
    RawHttpClient client(port);
    if (!client.connectNow(timeoutMs))
        return {};
    client.send(request);
    // A response to HEAD may declare the length of a body that never follows; counting it would
    // make the wait run out.
    const bool head = request.startsWith("HEAD ");
    if (!client.waitForResponses(1, timeoutMs, head))
        return {};
    return client.responses(head).first();
}

} // namespace TestSupport
