#include "receiver.h"

namespace Tftp {

Receiver::Receiver(Mode mode, qint64 maxSize)
    : m_mode(mode)
    , m_maxSize(maxSize) {}

Receiver::Reaction Receiver::fail(QByteArray reply, QString reason) {
    m_state = State::Failed;
    return {std::move(reply), {}, m_state, std::move(reason)};
}

Receiver::Reaction Receiver::onDatagram(QByteArrayView datagram) {
    if (m_state == State::Failed)
        return {{}, {}, m_state, {}};
    const auto packet = decodePacket(datagram);
    if (!packet)
        return fail(encodeError(ErrorCode::IllegalOperation, "Illegal TFTP operation"),
                    QStringLiteral("the sender sent a malformed packet"));
    if (packet->opcode == Opcode::Error)
        return fail({}, QStringLiteral("the sender gave up: %1 (error %2)")
                            .arg(QString::fromLatin1(packet->errorMessage))
                            .arg(packet->errorCode));
    if (packet->opcode != Opcode::Data)
        return fail(encodeError(ErrorCode::IllegalOperation, "Illegal TFTP operation"),
                    QStringLiteral("the sender sent a packet other than DATA"));

    // A duplicate of the block last acknowledged means that acknowledgement was lost: answer it
    // again, write nothing (RFC 1350, 2). The sender must not answer a duplicate ACK in turn, so
    // this does not multiply packets.
    if (packet->block == m_block && (m_block != 0 || m_received > 0 || m_state == State::Complete))
        return {lastReply(), {}, m_state, {}};
    if (m_state == State::Complete)
        return {{}, {}, m_state, {}};
    // Block numbers wrap after 65535 as the common clients do, so files beyond 32 MiB still pass.
    const auto expected = static_cast<std::uint16_t>(m_block + 1);
    if (packet->block != expected)
        return {{}, {}, m_state, {}}; // not in lock-step: the sender will send the right one again
    if (m_received + packet->data.size() > m_maxSize)
        return fail(encodeError(ErrorCode::DiskFull, "File too large"),
                    QStringLiteral("the file is larger than %1 bytes").arg(m_maxSize));

    Reaction reaction;
    m_block = expected;
    m_received += packet->data.size();
    reaction.write = m_mode == Mode::Netascii ? m_netascii.decode(packet->data) : packet->data;
    if (packet->data.size() < BlockSize) {
        if (m_mode == Mode::Netascii)
            reaction.write += m_netascii.finish();
        m_state = State::Complete;
    }
    reaction.reply = lastReply();
    reaction.state = m_state;
    return reaction;
}

} // namespace Tftp
