#include "protocol.h"

#include <cstddef>

#include <libtelnet.h>

namespace Telnet {

namespace {

// What an ordinary terminal agrees to: it gives its terminal type (RFC 1091) and lets the router
// echo (RFC 857) and drop go-ahead (RFC 858). libtelnet refuses every option not listed here.
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

} // namespace

QByteArray StripTopBit(QByteArrayView bytes) {
    QByteArray out(bytes.data(), bytes.size());
    for (char &c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) & 0x7f);
    return out;
}

Protocol::Protocol()
    : m_telnet(telnet_init(Options, &Protocol::onEvent, 0, this), &telnet_free) {}

Protocol::~Protocol() = default;

void Protocol::onEvent(telnet_t *telnet, telnet_event_t *event, void *user) {
    auto *self = static_cast<Protocol *>(user);
    switch (event->type) {
    case TELNET_EV_DATA:
        if (self->m_text)
            self->m_text->append(event->data.buffer, static_cast<qsizetype>(event->data.size));
        break;
    case TELNET_EV_SEND:
        if (self->m_out)
            self->m_out->append(event->data.buffer, static_cast<qsizetype>(event->data.size));
        break;
    case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_SEND)
            telnet_ttype_is(telnet, TerminalType);
        break;
    default:
        break;
    }
}

Received Protocol::receive(QByteArrayView bytes) {
    Received result;
    m_text = &result.text;
    m_out = &result.reply;
    if (!bytes.isEmpty())
        telnet_recv(m_telnet.get(), bytes.data(), static_cast<size_t>(bytes.size()));
    m_text = nullptr;
    m_out = nullptr;
    result.text = StripTopBit(result.text);
    return result;
}

QByteArray Protocol::send(QByteArrayView text) {
    QByteArray out;
    m_out = &out;
    if (!text.isEmpty())
        telnet_send(m_telnet.get(), text.data(), static_cast<size_t>(text.size()));
    m_out = nullptr;
    return out;
}

} // namespace Telnet
