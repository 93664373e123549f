#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace TestSupport {

/// An HTTP client on loopback that does exactly what a test tells it, well-behaved or not: it sends
/// any bytes, dribbles them, stops reading, and reports what came back and whether the server closed
/// the connection. Everything runs on the caller's event loop, so it can face a server in the same
/// thread; every wait is bounded.
class RawHttpClient final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RawHttpClient)

public:
    explicit RawHttpClient(quint16 port, QObject *parent = nullptr);
    ~RawHttpClient() override;

    /// Starts connecting to 127.0.0.1 and returns at once.
    void open();
    /// Connects and waits (at most `timeoutMs`) until the connection stands.
    bool connectNow(int timeoutMs = 5000);
    /// Queues `bytes` to be sent as fast as the server takes them.
    void send(const QByteArray &bytes);
    /// Sends `bytes` one at a time, one every `intervalMs`.
    void dribble(const QByteArray &bytes, int intervalMs);
    /// Reads nothing more: what the server sends stays in the system's buffers until they are full.
    void stopReading();

    /// Everything received so far.
    QByteArray received() const { return m_received; }
    /// Bytes handed to the system so far.
    qint64 sent() const { return m_sent; }
    /// Whether the connection stood at some point.
    bool wasConnected() const { return m_connected; }
    /// Whether the server closed the connection (end of stream or reset) after it stood, or refused it.
    bool closedByServer() const { return m_closed; }

    /// Waits (at most `timeoutMs`) until the server has closed the connection.
    bool waitForClose(int timeoutMs);
    /// Waits (at most `timeoutMs`) until `count` complete responses have come back (to HEAD
    /// requests with `toHead`).
    bool waitForResponses(int count, int timeoutMs, bool toHead = false);

    /// The complete responses received so far: status line and headers up to the blank line, and
    /// the body by its Content-Length; with `toHead`, the requests were HEAD and no response has one.
    struct Response {
        int status = 0;
        QByteArray head;
        QByteArray body;
        /// The value of header `name` (case-insensitive), or nothing.
        std::optional<QByteArray> header(const QByteArray &name) const;
    };
    QList<Response> responses(bool toHead = false) const;

private:
    void readSome();
    void sendNextDribble();

    quint16 m_port;
    QTcpSocket m_socket;
    QTimer m_dribbleTimer;
    QByteArray m_dribble;
    QByteArray m_received;
    qint64 m_sent = 0;
    bool m_reading = true;
    bool m_connected = false;
    bool m_closed = false;
};

/// One whole exchange: connects, sends `request`, and returns the first response when it came
/// within `timeoutMs` (status 0 otherwise).
RawHttpClient::Response exchange(quint16 port, const QByteArray &request, int timeoutMs = 5000);

} // namespace TestSupport
