/*
 * Carries a router's command line over one TCP socket, with a Protocol between the socket and the
 * text. Outgoing text is framed by it before being queued, and incoming bytes are split by it into
 * text to emit and a reply to send back. Both kinds of output count against the same unsent limit,
 * and passing it ends the connection. A connect has to come first, since it creates the Protocol.
 */
#include "client.h"

#include <QDeadlineTimer>

#include <qcoro/qcorosignal.h>

#include "net/guard.h"

namespace Telnet {

namespace {

// One read's worth; what the router sends beyond it waits in the system's buffer.
constexpr qint64 ReadSize = qint64(64) * 1024;

} // namespace

Client::Client(QObject *parent)
    : Connection(parent) {
    // The cap equals what onReadyRead asks for, so one read empties the socket's buffer.
    m_socket.setReadBufferSize(ReadSize);
    connect(&m_socket, &QTcpSocket::readyRead, this, &Client::onReadyRead);
    connect(&m_socket, &QTcpSocket::stateChanged, this, &Client::onStateChanged);
    connect(&m_socket, &QTcpSocket::disconnected, this, &Client::onDisconnected);
}

Client::~Client() {
    // No events from a dying client.
    m_socket.disconnect(this);
    m_socket.abort();
}

QCoro::Task<QString> Client::connectToHost(QString host, std::chrono::milliseconds timeout, quint16 port) {
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        co_return QStringLiteral("Already connected.");
    if (QString refused = Net::refusal(host); !refused.isEmpty())
        co_return refused;
    m_host = host;
    // A new Protocol for each connect keeps state of the previous connection out of this one.
    m_protocol = std::make_unique<Protocol>();
    Q_EMIT statusText(QStringLiteral("Resolving hostname %1.").arg(host));
    m_socket.connectToHost(host, port);

    // Every state change brings the socket nearer to connected or unconnected, so this ends.
    const QDeadlineTimer deadline(timeout);
    // The steps share one deadline: with 5000 ms, a look-up that takes 2000 leaves 3000 for
    // connecting.
    while (m_socket.state() != QAbstractSocket::ConnectedState &&
           m_socket.state() != QAbstractSocket::UnconnectedState && !deadline.hasExpired()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline.remainingTimeAsDuration());
        // The cast cuts 0.4 ms down to 0, so the wait is kept at 1 ms or more.
        co_await qCoro(&m_socket, &QAbstractSocket::stateChanged,
                       std::max(left, std::chrono::milliseconds(1)));
    }
    if (m_socket.state() == QAbstractSocket::ConnectedState)
        co_return QString();

    // Chosen before abort(), which leaves the socket unconnected and would hide a time-out.
    QString error = m_socket.state() == QAbstractSocket::UnconnectedState
                        ? m_socket.errorString()
                        : QStringLiteral("Connection timed out.");
    m_socket.abort();
    if (error.isEmpty())
        error = QStringLiteral("Connection failed.");
    co_return error;
}

QString Client::write(QByteArrayView text) {
    if (!isConnected() || !m_protocol)
        return QStringLiteral("Not connected.");
    const QByteArray framed = m_protocol->send(text);
    if (m_socket.write(framed) != framed.size())
        return m_socket.errorString();
    // Queues nothing more; it only applies the unsent limit to what was just written.
    if (!send({}))
        return QStringLiteral("Connection dropped.");
    return {};
}

bool Client::send(const QByteArray &bytes) {
    if (!bytes.isEmpty())
        m_socket.write(bytes);
    // Checked after queueing: 65536 bytes waiting pass, 65537 do not.
    if (m_socket.bytesToWrite() <= MaxUnsent)
        return true;
    // A router that sends but never reads would have our answers pile up without end.
    const QString reason =
        QStringLiteral("The router does not read what it is sent: more than %1 bytes wait unsent, "
                       "so the connection was dropped.")
            .arg(MaxUnsent);
    // Emitted before abort(), which runs onDisconnected at once, so listeners learn the reason
    // first.
    Q_EMIT dropped(reason);
    m_socket.abort();
    return false;
}

bool Client::isConnected() const {
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

bool Client::isBusy() const {
    return m_socket.state() != QAbstractSocket::UnconnectedState;
}

void Client::disconnectFromHost() {
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return;
    Q_EMIT statusText(QStringLiteral("Disconnecting."));
    m_socket.flush();
    m_socket.disconnectFromHost();
}

void Client::onReadyRead() {
    const QByteArray bytes = m_socket.read(ReadSize);
    if (!m_protocol || bytes.isEmpty())
        return;
    const Received received = m_protocol->receive(bytes);
    // The reply is skipped on a closing socket, but the text is still delivered. If send() drops
    // the connection, this read's text is discarded.
    if (!received.reply.isEmpty() && m_socket.state() == QAbstractSocket::ConnectedState &&
        !send(received.reply))
        return;
    if (!received.text.isEmpty())
        Q_EMIT dataAvailable(received.text);
}

void Client::onStateChanged(QAbstractSocket::SocketState state) {
    if (state == QAbstractSocket::ConnectingState)
        Q_EMIT statusText(QStringLiteral("Connecting to %1.").arg(m_host));
    else if (state == QAbstractSocket::ConnectedState)
        Q_EMIT statusText(QStringLiteral("Connected."));
}

void Client::onDisconnected() {
    Q_EMIT statusText(QStringLiteral("Disconnected."));
    Q_EMIT disconnected();
}

} // namespace Telnet
