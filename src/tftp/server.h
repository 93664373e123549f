#pragma once

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUdpSocket>
#include <chrono>
#include <memory>

namespace Tftp {

/// The well-known TFTP port, the only one the router sends to.
inline constexpr quint16 DefaultPort = 69;
/// The largest file the server takes.
inline constexpr qint64 DefaultMaxSize = qint64(64) * 1024 * 1024;

/// How the server listens and how patient it is.
struct ServerSettings {
    quint16 port = DefaultPort;                    ///< 0: one the system picks
    QHostAddress address = QHostAddress::Any;      ///< where to listen
    qint64 maxSize = DefaultMaxSize;               ///< larger files get ERROR 3
    std::chrono::milliseconds retryInterval{1000}; ///< silence before the last ACK is sent again
    int tries = 5;                                 ///< sends of one ACK before the transfer is abandoned
};

/// The text shown when the server cannot listen on `port`: what failed and, for a port below
/// 1024, how to give `program` the right to bind it.
QString BindFailureText(quint16 port, QAbstractSocket::SocketError error, const QString &systemText,
                        const QString &program);

/// A TFTP server (RFC 1350) that only receives, and only the one file it awaits: while started it
/// takes a write request for that name from one peer address, stores the file in one directory and
/// refuses everything else: other names, other senders, a second file after it. It never replaces
/// a file: the name must be free when the request comes, and a transfer cut short removes what it
/// wrote.
class Server final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Server)

public:
    explicit Server(QObject *parent = nullptr);
    ~Server() override;

    /// Listens for a request from `peer` to write `fileName`, which is stored in `directory`. An
    /// empty text on success, otherwise the reason (`BindFailureText`). A started server is
    /// stopped first.
    QString start(const ServerSettings &settings, const QHostAddress &peer, const QString &directory,
                  const QString &fileName);
    /// Stops listening; a transfer under way is cut off and its temporary file removed.
    void stop();
    bool isActive() const;
    /// The port listened on (the one picked when the settings asked for 0).
    quint16 port() const;
    /// The address listened on.
    QHostAddress address() const { return m_listen.localAddress(); }
    /// Whether a file is being received.
    bool isReceiving() const;

Q_SIGNALS:
    /// A file arrived whole and now stands at `path`.
    void received(const QString &path, qint64 bytes);
    /// A transfer that had been accepted was given up; what it wrote is gone again.
    void failed(const QString &fileName, const QString &reason);
    /// A request was refused with an ERROR packet; `reason` is a phrase ("a request for ...").
    void refused(const QString &reason);

private:
    struct Transfer;

    void onRequest();
    void onTransferDatagram();
    void onTimeout();
    void handleRequest(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort);
    void refuse(const QHostAddress &to, quint16 port, int code, const char *message, const QString &reason);
    void abandon(const QString &reason, const QByteArray &errorPacket);
    void endTransfer();

    QUdpSocket m_listen;
    QTimer m_timer;
    ServerSettings m_settings;
    QHostAddress m_peer;
    QString m_directory;
    QString m_fileName;
    bool m_arrived = false;
    std::unique_ptr<Transfer> m_transfer;
};

} // namespace Tftp
