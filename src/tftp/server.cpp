/*
 * Runs one incoming TFTP transfer at a time over two sockets: the listening one takes requests,
 * and each accepted request gets a socket of its own for the data. A request that passes all
 * checks creates the file and a Transfer; from then on each datagram goes through the Receiver,
 * whose reaction says what to write and what to answer. One single-shot timer serves both the
 * resending of the last ACK and the lingering after the final one, told apart by the receiver's
 * state. Transfers end through `endTransfer`, which removes an incomplete file, and `m_arrived`
 * blocks further requests until the next `start`.
 */
#include "server.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkDatagram>
#include <algorithm>

#include "net/guard.h"
#include "tftp/packet.h"
#include "tftp/receiver.h"

namespace Tftp {

namespace {

// A transfer may end inside its own socket's readyRead: the socket goes once that has returned.
struct DeleteLater {
    // Disconnecting first means no further signal of this socket reaches the server, although the
    // object lives on until the event loop deletes it.
    void operator()(QUdpSocket *socket) const {
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    }
};

// A name as a reason may quote it: what the sender wrote, its control characters shown as '?'.
QString quoted(QByteArrayView name) {
    // Cut to 128 bytes, so an overlong name cannot swell the reason text. Bytes from 0x7F up are
    // replaced too, not just control characters.
    QByteArray text = name.first(std::min(name.size(), MaxFileNameLength)).toByteArray();
    for (char &c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7f)
            c = '?';
    }
    return QLatin1Char('"') + QString::fromLatin1(text) + QLatin1Char('"');
}

} // namespace

// All that belongs to one accepted request. It outlives the last block for a while, so a non-null
// `m_transfer` does not mean that data is still expected; ask the receiver's state for that.
struct Server::Transfer {
    Transfer(Mode mode, qint64 maxSize)
        : socket(new QUdpSocket)
        , receiver(mode, maxSize) {}

    // Bound to a port of its own; its deleter allows the transfer to be dropped from inside the
    // socket's own signal.
    std::unique_ptr<QUdpSocket, DeleteLater> socket;
    QHostAddress peer;
    quint16 peerPort = 0;
    QString fileName;
    std::unique_ptr<QFile> file;
    Receiver receiver;
    // The datagram the timer sends again when the sender goes quiet.
    QByteArray lastReply;
    // Resends still allowed for `lastReply`; the first send is already taken off.
    int triesLeft = 0;
};

// Tells apart the two causes the user can act on, a port in use and a missing privilege; the rest
// fall back to the system's own text. The privilege hint needs both a port below 1024 and an
// access error, since an access error on a higher port has some other cause.
QString BindFailureText(quint16 port, QAbstractSocket::SocketError error, const QString &systemText,
                        const QString &program) {
    const QString head = QStringLiteral("Cannot start the TFTP server on UDP port %1: ").arg(port);
    if (error == QAbstractSocket::AddressInUseError)
        return head + QStringLiteral("another program uses that port (another TFTP server?)");
    if (port < 1024 && error == QAbstractSocket::SocketAccessError)
        return head + QStringLiteral("ports below 1024 need a privilege; allow it once with "
                                     "\"sudo setcap cap_net_bind_service=+ep %1\"")
                          .arg(program);
    return head + systemText;
}

Server::Server(QObject *parent)
    : QObject(parent) {
    // Single-shot, so every wait is started explicitly, and starting it again replaces the wait
    // under way.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Server::onTimeout);
    connect(&m_listen, &QUdpSocket::readyRead, this, &Server::onRequest);
}

Server::~Server() {
    stop();
}

// Stopping first may emit `failed` for the old transfer, so that comes before the new settings are
// stored. Clearing `m_arrived` is what lets a server that has already taken its file accept
// another.
QString Server::start(const ServerSettings &settings, const QHostAddress &peer, const QString &directory,
                      const QString &fileName) {
    stop();
    m_settings = settings;
    m_peer = peer;
    m_directory = directory;
    m_fileName = fileName;
    m_arrived = false;
    // A non-empty text here ends the start before any socket is bound.
    if (QString refused = Net::refusal(settings.address); !refused.isEmpty())
        return QStringLiteral("Cannot start the TFTP server on UDP port %1: ").arg(settings.port) + refused;
    if (!m_listen.bind(settings.address, settings.port)) {
        QString text = BindFailureText(settings.port, m_listen.error(), m_listen.errorString(),
                                       QCoreApplication::applicationFilePath());
        m_listen.close();
        return text;
    }
    return {};
}

// The transfer is cut off without an ERROR packet to the sender. If its file is already complete
// and it only lingers, the file stays and no `failed` is emitted.
void Server::stop() {
    if (m_transfer)
        abandon(QStringLiteral("the server was stopped"), {});
    m_listen.close();
}

// Stays true after the file has arrived: the server goes on listening, and refusing, until it is
// stopped.
bool Server::isActive() const {
    return m_listen.state() == QAbstractSocket::BoundState;
}

quint16 Server::port() const {
    return m_listen.localPort();
}

// False during the linger after the last block, although the transfer still exists then.
bool Server::isReceiving() const {
    return m_transfer && m_transfer->receiver.state() == Receiver::State::Receiving;
}

// One readyRead may stand for several datagrams, so the queue is drained. The read limit of 4 +
// 512 + 1024 = 1540 bytes leaves room for names and options beyond a data block.
void Server::onRequest() {
    while (m_listen.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_listen.receiveDatagram(4 + BlockSize + 1024);
        if (!datagram.isValid())
            continue;
        handleRequest(datagram.data(), datagram.senderAddress(), static_cast<quint16>(datagram.senderPort()));
    }
}

// The answer leaves from the listening port, as a refused request has no transfer socket. `code`
// is the number of an `ErrorCode`.
void Server::refuse(const QHostAddress &to, quint16 port, int code, const char *message,
                    const QString &reason) {
    m_listen.writeDatagram(encodeError(static_cast<ErrorCode>(code), message), to, port);
    Q_EMIT refused(reason);
}

// The checks run from cheap to costly: sender, packet, state of the server, mode and name, and
// only then the disk. Nothing is created before all the earlier ones have passed, and `m_transfer`
// is set only when both the file and the socket are ready.
void Server::handleRequest(const QByteArray &datagram, const QHostAddress &from, quint16 fromPort) {
    // The tolerant comparison matters when listening on both IP versions: an IPv4 sender may then
    // show up as an IPv4-mapped IPv6 address and must still equal the plain IPv4 peer.
    if (!from.isEqual(m_peer, QHostAddress::TolerantConversion))
        return refuse(from, fromPort, 2, "Access violation",
                      QStringLiteral("a request from %1, not the router").arg(from.toString()));
    const auto packet = decodePacket(datagram);
    if (!packet)
        return refuse(from, fromPort, 4, "Illegal TFTP operation", QStringLiteral("a malformed request"));
    if (packet->opcode == Opcode::Rrq)
        return refuse(from, fromPort, 2, "Access violation", QStringLiteral("a read request"));
    if (packet->opcode != Opcode::Wrq)
        return refuse(from, fromPort, 4, "Illegal TFTP operation",
                      QStringLiteral("a packet that is not a request"));

    // One file: after it, whatever comes is refused, and the transfer still lingers for a repeated
    // last block.
    if (m_arrived)
        return refuse(from, fromPort, 2, "Access violation",
                      QStringLiteral("a request for %1 after %2 had arrived")
                          .arg(quoted(packet->fileName), quoted(m_fileName.toLatin1())));
    if (m_transfer) {
        // The sender did not hear our first ACK and asks again from the same transfer identifier.
        if (fromPort == m_transfer->peerPort && m_transfer->receiver.received() == 0) {
            m_transfer->socket->writeDatagram(m_transfer->lastReply, m_transfer->peer, m_transfer->peerPort);
            return;
        }
        return refuse(from, fromPort, 0, "Server busy, try again later",
                      QStringLiteral("a request while another file arrives"));
    }

    const auto mode = parseMode(packet->mode);
    if (!mode)
        return refuse(from, fromPort, 4, "Unsupported mode",
                      QStringLiteral("a request in mode %1").arg(quoted(packet->mode)));
    // Only the name the router was given: whoever else sends from its address writes nothing.
    if (!isPlainFileName(packet->fileName) || packet->fileName != m_fileName.toLatin1())
        return refuse(from, fromPort, 2, "Access violation",
                      QStringLiteral("a request for the name %1").arg(quoted(packet->fileName)));
    // Options (RFC 2347) are ignored: the plain ACK 0 tells the sender to use 512-byte blocks.

    auto transfer = std::make_unique<Transfer>(*mode, m_settings.maxSize);
    // Until it is moved into `m_transfer`, the transfer is local: each early return below also
    // closes its socket and file.
    transfer->peer = from;
    transfer->peerPort = fromPort;
    transfer->fileName = m_fileName;
    transfer->file = std::make_unique<QFile>(QDir(m_directory).filePath(transfer->fileName));
    // Created here or not at all: a file (or a link) that stands under the name is left alone.
    const QString path = transfer->file->fileName();
    // `exists` follows links and is false for one whose target is missing, so links are asked
    // about separately.
    const auto taken = [&path] {
        const QFileInfo info(path);
        return info.exists() || info.isSymLink();
    };
    const QString exists =
        QStringLiteral("a request for %1, which exists already").arg(quoted(packet->fileName));
    if (taken())
        return refuse(from, fromPort, 6, "File already exists", exists);
    // `NewOnly` makes the open itself fail if a file turned up after the check above. Asking
    // `taken` again then separates that case from a real failure to create the file.
    if (!transfer->file->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (taken())
            return refuse(from, fromPort, 6, "File already exists", exists);
        const QString reason = transfer->file->errorString();
        m_listen.writeDatagram(encodeError(ErrorCode::AccessViolation, "Cannot create file"), from, fromPort);
        Q_EMIT failed(transfer->fileName, reason);
        return;
    }
    // RFC 1350, 4: the transfer goes on from a port of its own, the server's transfer identifier.
    if (!transfer->socket->bind(m_listen.localAddress(), 0)) {
        const QString reason = transfer->socket->errorString();
        // The file was just created by the open above, so it must go again or the name would stay
        // blocked for the next request.
        transfer->file->remove();
        m_listen.writeDatagram(encodeError(ErrorCode::NotDefined, "Cannot open a transfer port"), from,
                               fromPort);
        Q_EMIT failed(transfer->fileName, reason);
        return;
    }
    m_transfer = std::move(transfer);
    connect(m_transfer->socket.get(), &QUdpSocket::readyRead, this, &Server::onTransferDatagram);
    m_transfer->lastReply = m_transfer->receiver.firstReply();
    // The send below counts as the first try: with 5 tries, 4 resends remain.
    m_transfer->triesLeft = m_settings.tries - 1;
    m_transfer->socket->writeDatagram(m_transfer->lastReply, from, fromPort);
    m_timer.start(m_settings.retryInterval);
}

// `m_transfer` is tested again in each round because ending the transfer destroys the socket being
// read. For the same reason every path that calls `abandon` returns without touching `t`
// afterwards.
void Server::onTransferDatagram() {
    while (m_transfer && m_transfer->socket->hasPendingDatagrams()) {
        Transfer &t = *m_transfer;
        // The limit is well above the 516 bytes of a full DATA packet, so an oversized one is seen
        // as too long and rejected instead of being cut down to a valid-looking block.
        const QNetworkDatagram datagram = t.socket->receiveDatagram(4 + BlockSize + 1024);
        if (!datagram.isValid())
            continue;
        const auto fromPort = static_cast<quint16>(datagram.senderPort());
        if (!datagram.senderAddress().isEqual(t.peer, QHostAddress::TolerantConversion) ||
            fromPort != t.peerPort) {
            // RFC 1350, 4: a stranger gets ERROR 5 and the transfer goes on undisturbed.
            t.socket->writeDatagram(encodeError(ErrorCode::UnknownTransferId, "Unknown transfer ID"),
                                    datagram.senderAddress(), fromPort);
            continue;
        }
        // Kept from before the call, since only the step from Receiving to Complete may finish the
        // file; a repeated last block finds the state already Complete.
        const Receiver::State before = t.receiver.state();
        Receiver::Reaction reaction = t.receiver.onDatagram(datagram.data());
        if (reaction.state == Receiver::State::Failed) {
            // The reply is empty when the sender itself sent an ERROR, so an ERROR is not answered
            // with another.
            abandon(reaction.reason, reaction.reply);
            return;
        }
        // Written before the ACK goes out: the sender does not repeat a block once it is
        // acknowledged, so a failed write has to be noticed first.
        if (!reaction.write.isEmpty() && t.file->write(reaction.write) != reaction.write.size()) {
            abandon(t.file->errorString(), encodeError(ErrorCode::DiskFull, "Cannot write file"));
            return;
        }
        if (reaction.state == Receiver::State::Complete && before == Receiver::State::Receiving) {
            // The final ACK goes out only once the file stands under its name, so a sender that
            // hears it can say the file has arrived.
            const QString path = t.file->fileName();
            // QFile buffers its writes, so an error such as a full disk may show up only here,
            // which is still before the final ACK.
            if (!t.file->flush()) {
                abandon(t.file->errorString(), encodeError(ErrorCode::DiskFull, "Cannot write file"));
                return;
            }
            t.file->close();
            m_arrived = true;
            t.lastReply = reaction.reply;
            t.socket->writeDatagram(reaction.reply, t.peer, t.peerPort);
            // Linger a while to answer a repeated last block (RFC 1350, 6).
            m_timer.start(m_settings.retryInterval * m_settings.tries);
            // Emitted last, because a slot may stop the server and destroy the transfer. The count
            // is of bytes as received, which for netascii can differ from the size of the file.
            Q_EMIT received(path, t.receiver.received());
            return;
        }
        // An empty reply means the datagram was ignored, such as a block out of turn. It does not
        // restart the timer, so stray blocks cannot keep a stalled transfer alive.
        if (!reaction.reply.isEmpty()) {
            t.socket->writeDatagram(reaction.reply, t.peer, t.peerPort);
            t.lastReply = reaction.reply;
            if (t.receiver.state() == Receiver::State::Receiving) {
                t.triesLeft = m_settings.tries - 1;
                m_timer.start(m_settings.retryInterval);
            }
        }
    }
}

// In the Receiving state this is a silence to be bridged by a resend; otherwise the linger is over
// and the finished transfer is released with its file kept.
void Server::onTimeout() {
    if (!m_transfer)
        return;
    Transfer &t = *m_transfer;
    if (t.receiver.state() != Receiver::State::Receiving) {
        endTransfer();
        return;
    }
    // With 5 tries at 1000 ms, the ACK leaves at 0, 1, 2, 3 and 4 seconds, and the timeout at 5
    // seconds gives up; hence the 5000 ms in the text.
    if (t.triesLeft <= 0) {
        abandon(QStringLiteral("no data from the sender for %1 ms")
                    .arg((m_settings.retryInterval * m_settings.tries).count()),
                encodeError(ErrorCode::NotDefined, "Transfer timed out"));
        return;
    }
    --t.triesLeft;
    t.socket->writeDatagram(t.lastReply, t.peer, t.peerPort);
    m_timer.start(m_settings.retryInterval);
}

// The order matters: the ERROR packet needs the socket, and the state and name must be read before
// `endTransfer` destroys them. The signal comes last, when the server is already free for a new
// start from a slot.
void Server::abandon(const QString &reason, const QByteArray &errorPacket) {
    if (!m_transfer)
        return;
    Transfer &t = *m_transfer;
    // True for a failed receiver as well; only a completed file keeps `failed` from being emitted.
    const bool wasReceiving = t.receiver.state() != Receiver::State::Complete;
    if (!errorPacket.isEmpty())
        t.socket->writeDatagram(errorPacket, t.peer, t.peerPort);
    const QString name = t.fileName;
    endTransfer();
    if (wasReceiving)
        Q_EMIT failed(name, reason);
}

// Stopping the timer here keeps a wait meant for this transfer from firing into a later one.
void Server::endTransfer() {
    m_timer.stop();
    // A file cut short goes: the transfer created it, and nothing else stood under its name.
    if (m_transfer && m_transfer->file && m_transfer->receiver.state() != Receiver::State::Complete)
        m_transfer->file->remove();
    m_transfer.reset();
}

} // namespace Tftp
