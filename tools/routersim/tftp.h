#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QUdpSocket>
#include <cstdint>
#include <optional>

/// The TFTP packets of RFC 1350 as bytes, and the sending side of a write request.
namespace RouterSim::Tftp {

enum Opcode : std::uint16_t { Rrq = 1, Wrq = 2, Data = 3, Ack = 4, Error = 5 };

/// Bytes of data in every DATA packet but the last (RFC 1350, 2).
inline constexpr qsizetype BlockSize = 512;

/// One decoded packet; which fields hold something depends on the opcode.
struct Packet {
    Opcode opcode = Error;
    QByteArray fileName;         ///< RRQ, WRQ
    QByteArray mode;             ///< RRQ, WRQ, as sent (compare without case)
    std::uint16_t block = 0;     ///< DATA, ACK
    QByteArray data;             ///< DATA
    std::uint16_t errorCode = 0; ///< ERROR
    QByteArray errorMessage;     ///< ERROR
};

/// A write request for `fileName` in octet mode.
QByteArray encodeWriteRequest(QByteArrayView fileName, QByteArrayView mode = "octet");
/// A DATA packet; `data` holds at most BlockSize bytes.
QByteArray encodeData(std::uint16_t block, QByteArrayView data);
QByteArray encodeAck(std::uint16_t block);
QByteArray encodeError(std::uint16_t code, QByteArrayView message);
/// Decodes one datagram; nothing when it is not a well-formed packet (unknown opcode, missing
/// terminating zero, wrong length). Never reads outside `datagram`.
std::optional<Packet> decodePacket(QByteArrayView datagram);

/// Sends one file to a TFTP server with a write request in octet mode. Retransmits the last packet
/// when no acknowledgement comes within the retry interval, gives up after a few tries.
class Put final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Put)
public:
    explicit Put(QObject *parent = nullptr);

    /// Starts the transfer; `finished` follows exactly once, also when the start fails.
    void start(const QHostAddress &server, quint16 port, const QByteArray &fileName,
               const QByteArray &content);
    void setRetry(int intervalMs, int tries) {
        m_retryMs = intervalMs;
        m_tries = tries;
    }

Q_SIGNALS:
    /// The transfer ended: `error` is empty on success, else says why it failed.
    void finished(const QString &error);

private:
    void onReadyRead();
    void onTimeout();
    void sendBlock();
    void send(const QByteArray &packet);
    void finish(const QString &error);

    QUdpSocket m_socket;
    QTimer m_timer;
    QHostAddress m_server;
    quint16 m_requestPort = 0;
    quint16 m_peerPort = 0; ///< the server's transfer identifier, 0 until its first answer
    QByteArray m_content;
    QByteArray m_lastPacket;
    std::uint16_t m_block = 0; ///< the block last sent (0: the request)
    qsizetype m_offset = 0;    ///< where the block last sent starts
    int m_retryMs = 1000;
    int m_tries = 5;
    int m_triesLeft = 0;
    bool m_done = false;
};

} // namespace RouterSim::Tftp
