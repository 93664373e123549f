#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <chrono>
#include <memory>

#include <qcoro/qcorotask.h>

#include "telnet/protocol.h"

namespace Telnet {

/// The router's telnet port.
inline constexpr quint16 DefaultPort = 23;
/// The most of our output that may wait for a router that does not read; beyond it the
/// connection is dropped.
inline constexpr qint64 MaxUnsent = qint64(64) * 1024;

/// A connection to the router's command line, as the sessions use it: the telnet client below,
/// or a stand-in that tests hand to the window.
class Connection : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Connection)

public:
    explicit Connection(QObject *parent = nullptr)
        : QObject(parent) {}
    ~Connection() override = default;

    /// Opens a connection to `host`:`port` within `timeout`; an empty text on success, otherwise
    /// the system's message text (refused, unreachable, host not found, timed out).
    virtual QCoro::Task<QString> connectToHost(QString host, std::chrono::milliseconds timeout,
                                               quint16 port = DefaultPort) = 0;
    /// Sends `text` as it is; an empty text on success, the reason otherwise.
    [[nodiscard]] virtual QString write(QByteArrayView text) = 0;
    /// True while the connection is open.
    virtual bool isConnected() const = 0;
    /// True from the start of a connect until the connection has closed again.
    virtual bool isBusy() const = 0;
    /// Closes the connection (after what was written has gone out); `disconnected` follows.
    virtual void disconnectFromHost() = 0;
    /// The host of the last connect.
    virtual QString host() const = 0;

Q_SIGNALS:
    /// The text received in one read, telnet commands removed; the next read's text continues it.
    void dataAvailable(const QByteArray &text);
    /// This side dropped the connection because of what the router did (`reason`, a sentence);
    /// `disconnected` follows.
    void dropped(const QString &reason);
    /// A progress report: "Resolving hostname %s.", "Connecting to %s.", "Connected.",
    /// "Disconnecting." or "Disconnected.".
    void statusText(const QString &text);
    /// The connection has closed, whoever closed it.
    void disconnected();
};

/// One telnet client connection to the router's command line (`IdTelnetClient`). Received text
/// arrives once per read with telnet commands removed and the top bit of every byte cleared; what
/// is written goes out as it is, with no line end added. Negotiation is answered within the read
/// that brought it, before the text is handed on. A read takes at most 64 KiB, and a router that
/// leaves more than `MaxUnsent` bytes of our output unread is dropped.
class Client final : public Connection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Client)

public:
    explicit Client(QObject *parent = nullptr);
    ~Client() override;

    QCoro::Task<QString> connectToHost(QString host, std::chrono::milliseconds timeout,
                                       quint16 port = DefaultPort) override;
    [[nodiscard]] QString write(QByteArrayView text) override;
    bool isConnected() const override;
    bool isBusy() const override;
    void disconnectFromHost() override;
    QString host() const override { return m_host; }

private:
    void onReadyRead();
    void onStateChanged(QAbstractSocket::SocketState state);
    void onDisconnected();
    /// Sends `bytes`; false once the connection was dropped for output the router does not take.
    bool send(const QByteArray &bytes);

    QTcpSocket m_socket;
    std::unique_ptr<Protocol> m_protocol;
    QString m_host;
};

} // namespace Telnet
