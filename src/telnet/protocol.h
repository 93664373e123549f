#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

struct telnet_t;
union telnet_event_t;

namespace Telnet {

/// What one read from the router gives.
struct Received {
    QByteArray text;  ///< the data bytes with telnet commands removed and the top bit of each cleared
    QByteArray reply; ///< negotiation answers to send back, already framed
};

/// The client side of the telnet protocol for one connection, without a socket: RFC 854 framing
/// and the option negotiation of an ordinary terminal through libtelnet.
class Protocol final {
public:
    /// A fresh connection's state.
    Protocol();
    ~Protocol();
    Protocol(const Protocol &) = delete;
    Protocol &operator=(const Protocol &) = delete;

    /// Takes the bytes of one read.
    Received receive(QByteArrayView bytes);
    /// Frames `text` as data (IAC doubled); nothing is added to it.
    QByteArray send(QByteArrayView text);

    /// The terminal type this client gives when asked (RFC 1091).
    static constexpr const char *TerminalType = "dumb";

private:
    static void onEvent(telnet_t *telnet, telnet_event_t *event, void *user);

    std::unique_ptr<telnet_t, void (*)(telnet_t *)> m_telnet;
    QByteArray *m_text = nullptr;
    QByteArray *m_out = nullptr;
};

/// Every byte with its top bit cleared, as the router's output is read.
QByteArray StripTopBit(QByteArrayView bytes);

} // namespace Telnet
