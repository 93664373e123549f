/*
 * Builds and parses TFTP packets and drives one upload over UDP as a stop-and-wait exchange. The
 * encode functions put a 16-bit opcode in front of their fields, and decodePacket checks a
 * datagram before handing out a Packet. Put::start sends the write request, then each matching ACK
 * read in onReadyRead advances the offset and triggers the next block. send keeps a copy of the
 * packet and arms the timer, from which onTimeout retransmits. Success and failure both end in
 * finish, which emits the signal once.
 */
#include "tftp.h"

#include <QNetworkDatagram>

namespace RouterSim::Tftp {

namespace {

// Network byte order, high byte first whatever the host: 0x0203 goes out as 02 03.
void appendU16(QByteArray &out, std::uint16_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

// The caller guarantees that `at + 1` is inside `bytes`. Each byte is made unsigned before
// widening; otherwise a signed char such as 0xFF would sign-extend and spoil the high byte.
std::uint16_t readU16(QByteArrayView bytes, qsizetype at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}

// A zero-terminated string starting at `pos`; nothing when the terminator is missing.
std::optional<QByteArray> takeString(QByteArrayView bytes, qsizetype &pos) {
    const qsizetype end = bytes.indexOf('\0', pos);
    if (end < 0)
        return std::nullopt;
    QByteArray text = bytes.sliced(pos, end - pos).toByteArray();
    // Steps past the terminator so that the next call starts at the following string. On failure
    // `pos` stays where it was.
    pos = end + 1;
    return text;
}

} // namespace

QByteArray encodeWriteRequest(QByteArrayView fileName, QByteArrayView mode) {
    QByteArray out;
    appendU16(out, Wrq);
    out.append(fileName);
    out.append('\0');
    out.append(mode);
    out.append('\0');
    return out;
}

QByteArray encodeData(std::uint16_t block, QByteArrayView data) {
    QByteArray out;
    appendU16(out, Data);
    appendU16(out, block);
    // Longer input is cut to BlockSize without notice, so the caller has to advance by the same
    // clipped size.
    out.append(data.first(std::min(data.size(), BlockSize)));
    return out;
}

QByteArray encodeAck(std::uint16_t block) {
    QByteArray out;
    appendU16(out, Ack);
    appendU16(out, block);
    return out;
}

QByteArray encodeError(std::uint16_t code, QByteArrayView message) {
    QByteArray out;
    appendU16(out, Error);
    appendU16(out, code);
    out.append(message);
    out.append('\0');
    return out;
}

std::optional<Packet> decodePacket(QByteArrayView bytes) {
    // Four bytes cover the opcode and the 16-bit field after it, which makes the reads at offset 2
    // below valid.
    if (bytes.size() < 4)
        return std::nullopt;
    Packet packet;
    const std::uint16_t opcode = readU16(bytes, 0);
    qsizetype pos = 2;
    switch (opcode) {
    case Rrq:
    case Wrq: {
        const auto name = takeString(bytes, pos);
        const auto mode = name ? takeString(bytes, pos) : std::nullopt;
        // Options (RFC 2347) may follow the mode; they are not used here but do not spoil the request.
        if (!name || !mode || name->isEmpty() || mode->isEmpty())
            return std::nullopt;
        packet.fileName = *name;
        packet.mode = *mode;
        break;
    }
    case Data:
        // A packet of exactly 4 bytes passes and yields empty data, the form the last block takes
        // when the content is a multiple of 512.
        if (bytes.size() > 4 + BlockSize)
            return std::nullopt;
        packet.block = readU16(bytes, 2);
        packet.data = bytes.sliced(4).toByteArray();
        break;
    case Ack:
        if (bytes.size() != 4)
            return std::nullopt;
        packet.block = readU16(bytes, 2);
        break;
    case Error: {
        packet.errorCode = readU16(bytes, 2);
        pos = 4;
        const auto message = takeString(bytes, pos);
        if (!message)
            return std::nullopt;
        packet.errorMessage = *message;
        break;
    }
    default:
        return std::nullopt;
    }
    // Reached just for the opcodes handled above, so the cast always gives a named enumerator.
    packet.opcode = static_cast<Opcode>(opcode);
    return packet;
}

Put::Put(QObject *parent)
    : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &Put::onTimeout);
    connect(&m_socket, &QUdpSocket::readyRead, this, &Put::onReadyRead);
    // Other socket errors are ignored here; a lost exchange then ends through the retry timer.
    connect(&m_socket, &QUdpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // Nothing listening at the server's port: the refusal comes back as a socket error.
        if (error == QAbstractSocket::ConnectionRefusedError)
            finish(QStringLiteral("no TFTP server answers at %1 port %2")
                       .arg(m_server.toString())
                       .arg(m_requestPort));
    });
}

void Put::start(const QHostAddress &server, quint16 port, const QByteArray &fileName,
                const QByteArray &content) {
    m_server = server;
    m_requestPort = port;
    m_content = content;
    // Only ever talk to a server on this machine.
    if (!server.isLoopback()) {
        // Deferred to the event loop so that `finished` never fires inside start, and a caller may
        // still connect to it after start returns.
        QTimer::singleShot(0, this, [this] { finish(QStringLiteral("the server is not on loopback")); });
        return;
    }
    const QHostAddress local = server.protocol() == QAbstractSocket::IPv6Protocol
                                   ? QHostAddress::LocalHostIPv6
                                   : QHostAddress::LocalHost;
    // Port 0 lets the system pick a free local port. The loopback address has to be of the
    // server's address family.
    if (!m_socket.bind(local, 0)) {
        const QString reason = m_socket.errorString();
        QTimer::singleShot(0, this, [this, reason] { finish(reason); });
        return;
    }
    m_block = 0;
    m_offset = 0;
    m_triesLeft = m_tries;
    send(encodeWriteRequest(fileName));
}

// Until the server has answered, m_peerPort is 0 and packets go to the request port; afterwards
// they go to the port it answered from.
void Put::send(const QByteArray &packet) {
    m_lastPacket = packet;
    m_socket.writeDatagram(packet, m_server, m_peerPort ? m_peerPort : m_requestPort);
    m_timer.start(m_retryMs);
}

void Put::sendBlock() {
    const qsizetype size = std::min(BlockSize, m_content.size() - m_offset);
    // Each new block gets the full number of tries; retransmissions bypass this method and so use
    // them up.
    m_triesLeft = m_tries;
    send(encodeData(m_block, QByteArrayView(m_content).sliced(m_offset, size)));
}

void Put::onReadyRead() {
    while (m_socket.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket.receiveDatagram();
        if (m_done)
            return;
        if (!datagram.isValid())
            continue;
        const quint16 from = static_cast<quint16>(datagram.senderPort());
        // The tolerant comparison also matches an IPv4 address reported in its IPv6-mapped form.
        if (!datagram.senderAddress().isEqual(m_server, QHostAddress::TolerantConversion))
            continue;
        if (m_peerPort != 0 && from != m_peerPort) {
            // RFC 1350, 4: a packet from another transfer identifier gets an error; the transfer goes on.
            m_socket.writeDatagram(encodeError(5, "Unknown transfer ID"), datagram.senderAddress(), from);
            continue;
        }
        // Malformed datagrams are dropped without touching the timer, so the pending
        // retransmission still happens.
        const auto packet = decodePacket(datagram.data());
        if (!packet)
            continue;
        if (packet->opcode == Error)
            return finish(QStringLiteral("the server refused: %1 (error %2)")
                              .arg(QString::fromLatin1(packet->errorMessage))
                              .arg(packet->errorCode));
        // Only the acknowledgement of the block last sent moves the transfer on; a duplicate is ignored
        // rather than answered, which would double every later packet (the Sorcerer's Apprentice).
        if (packet->opcode != Ack || packet->block != m_block)
            continue;
        // The sender's port is fixed only after a valid ACK of the request; from then on the check
        // above rejects other ports.
        if (m_peerPort == 0)
            m_peerPort = from;
        if (m_block > 0) {
            // Recomputes the size sendBlock used, as m_offset still points at the acknowledged
            // block. With 1000 bytes, block 1 carries 512 and block 2 carries 488, which ends the
            // transfer. With 1024 bytes, a third, empty block has to be acknowledged first.
            const qsizetype sent = std::min(BlockSize, m_content.size() - m_offset);
            m_offset += sent;
            if (sent < BlockSize)
                return finish({});
        }
        ++m_block;
        sendBlock();
    }
}

void Put::onTimeout() {
    if (m_done)
        return;
    // The first send counts as a try: with 5 tries and 1000 ms, four timeouts retransmit and the
    // fifth gives up, about 5 seconds after the first send.
    if (--m_triesLeft <= 0)
        return finish(QStringLiteral("no acknowledgement of block %1 from %2 port %3")
                          .arg(m_block)
                          .arg(m_server.toString())
                          .arg(m_peerPort ? m_peerPort : m_requestPort));
    m_socket.writeDatagram(m_lastPacket, m_server, m_peerPort ? m_peerPort : m_requestPort);
    m_timer.start(m_retryMs);
}

void Put::finish(const QString &error) {
    if (m_done)
        return;
    // Set before the socket is closed and the signal emitted, so that a nested call returns at
    // once. Nothing clears it, so one Put carries one transfer.
    m_done = true;
    m_timer.stop();
    m_socket.close();
    Q_EMIT finished(error);
}

} // namespace RouterSim::Tftp
