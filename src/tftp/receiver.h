#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

#include "tftp/packet.h"

namespace Tftp {

/// The receiving side of one accepted write request, without a socket or a file: what to answer
/// and what to write for each datagram that arrives from the sender's transfer identifier.
class Receiver {
public:
    enum class State { Receiving, Complete, Failed };

    /// What one datagram leads to.
    struct Reaction {
        QByteArray reply; ///< the datagram to send back, empty for none
        QByteArray write; ///< bytes to append to the file (already in local form)
        State state = State::Receiving;
        QString reason; ///< why the transfer failed
    };

    /// A transfer in `mode` that may bring at most `maxSize` bytes.
    Receiver(Mode mode, qint64 maxSize);

    /// The acknowledgement of the request (block 0), the first thing sent.
    QByteArray firstReply() const { return encodeAck(0); }
    /// Handles one datagram from the sender.
    Reaction onDatagram(QByteArrayView datagram);
    /// The acknowledgement last sent, to send again when the sender goes quiet.
    QByteArray lastReply() const { return encodeAck(m_block); }
    State state() const { return m_state; }
    /// Data bytes accepted so far, as they came over the wire.
    qint64 received() const { return m_received; }

private:
    Reaction fail(QByteArray reply, QString reason);

    Mode m_mode;
    qint64 m_maxSize;
    NetasciiDecoder m_netascii;
    std::uint16_t m_block = 0; ///< the last block written and acknowledged
    qint64 m_received = 0;
    State m_state = State::Receiving;
};

} // namespace Tftp
