#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <cstdint>

namespace Telnet {

/// What one read from the router gives.
struct Received {
    QByteArray text;  ///< the data bytes with telnet commands removed and the top bit of each cleared
    QByteArray reply; ///< negotiation answers to send back, already framed
};

/// The client side of the telnet protocol for one connection, without a socket: RFC 854 framing
/// and the option negotiation of an ordinary terminal. Whatever the router sends, the state stays
/// a few hundred bytes and every answer is owed to a change the router asked for.
class Protocol final {
public:
    /// A fresh connection's state.
    Protocol() = default;

    /// Takes the bytes of one read.
    Received receive(QByteArrayView bytes);
    /// Frames `text` as data (IAC doubled); nothing is added to it.
    QByteArray send(QByteArrayView text);

    /// The terminal type this client gives when asked (RFC 1091).
    static constexpr const char *TerminalType = "dumb";
    /// The most of one subnegotiation that is kept; the rest is read and dropped.
    static constexpr int MaxSubnegotiation = 64;

private:
    enum class State : std::uint8_t { Data, Command, Option, SubOption, SubData, SubCommand };

    // RFC 1143 for a client that never asks first: whether an option is on for us (WILL) and for
    // the router (DO), and whether our refusal of it has gone out since its last change.
    struct Option {
        bool us = false;
        bool him = false;
        bool usRefused = false;
        bool himRefused = false;
        bool typeSent = false; ///< TTYPE IS went out since we last agreed to WILL TTYPE
    };

    void command(unsigned char byte, Received &result);
    void negotiate(unsigned char verb, unsigned char option, QByteArray &reply);
    void subnegotiation(QByteArray &reply);

    State m_state = State::Data;
    unsigned char m_verb = 0;
    unsigned char m_subOption = 0;
    QByteArray m_sub;
    std::array<Option, 256> m_options{};
};

/// Every byte with its top bit cleared, as the router's output is read.
QByteArray StripTopBit(QByteArrayView bytes);

} // namespace Telnet
