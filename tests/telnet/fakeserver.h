#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

namespace TelnetTests {

/// A telnet server on 127.0.0.1 (port chosen by the system) that only does what a test tells it:
/// sends `greeting` when a client connects, records every byte that arrives, and closes when told.
/// Closing after the greeting shuts down only the sending side, so what the client still writes
/// is recorded.
class FakeServer final : public QObject {
public:
    explicit FakeServer(QByteArray greeting = {}, bool closeAfterGreeting = false)
        : m_greeting(std::move(greeting))
        , m_closeAfterGreeting(closeAfterGreeting) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *peer = m_server.nextPendingConnection()) {
                m_peer = peer;
                ++connections;
                connect(peer, &QTcpSocket::readyRead, this, [this, peer] { received += peer->readAll(); });
                if (!m_greeting.isEmpty())
                    peer->write(m_greeting);
                if (m_closeAfterGreeting) {
                    peer->flush();
                    ::shutdown(static_cast<int>(peer->socketDescriptor()), SHUT_WR);
                }
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    quint16 port() const { return m_server.serverPort(); }
    /// Sends `bytes` to the connected client.
    void send(const QByteArray &bytes) {
        if (m_peer)
            m_peer->write(bytes);
    }
    /// Closes the connection from this side.
    void close() {
        if (m_peer)
            m_peer->disconnectFromHost();
    }
    bool peerConnected() const { return m_peer && m_peer->state() == QAbstractSocket::ConnectedState; }

    QByteArray received;
    int connections = 0;

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_peer;
    QByteArray m_greeting;
    bool m_closeAfterGreeting;
};

} // namespace TelnetTests
