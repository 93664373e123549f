#include "protocol.h"

namespace Telnet {

namespace {

// RFC 854 commands, and the options of RFC 857 (echo), 858 (suppress go-ahead) and 1091 (terminal type).
constexpr unsigned char SE = 240, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255;
constexpr unsigned char ECHO = 1, SGA = 3, TTYPE = 24;
constexpr unsigned char TtypeIs = 0; // TTYPE SEND is 1

// What an ordinary terminal agrees to: it gives its terminal type and lets the router echo and
// drop go-ahead. Every other option is refused.
bool weWill(unsigned char option) {
    return option == TTYPE;
}
bool heMay(unsigned char option) {
    return option == ECHO || option == SGA;
}

void append(QByteArray &out, std::initializer_list<unsigned char> bytes) {
    for (unsigned char b : bytes)
        out.append(static_cast<char>(b));
}

} // namespace

QByteArray StripTopBit(QByteArrayView bytes) {
    QByteArray out(bytes.data(), bytes.size());
    for (char &c : out)
        c = static_cast<char>(static_cast<unsigned char>(c) & 0x7f);
    return out;
}

Received Protocol::receive(QByteArrayView bytes) {
    Received result;
    result.text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        switch (m_state) {
        case State::Data:
            if (byte == IAC)
                m_state = State::Command;
            else
                result.text.append(static_cast<char>(byte & 0x7f));
            break;
        case State::Command:
            command(byte, result);
            break;
        case State::Option:
            m_state = State::Data;
            negotiate(m_verb, byte, result.reply);
            break;
        case State::SubOption:
            m_subOption = byte;
            m_sub.clear();
            m_state = State::SubData;
            break;
        case State::SubData:
            if (byte == IAC)
                m_state = State::SubCommand;
            else if (m_sub.size() < MaxSubnegotiation)
                m_sub.append(static_cast<char>(byte));
            break;
        case State::SubCommand:
            if (byte == SE) {
                m_state = State::Data;
                subnegotiation(result.reply);
            } else if (byte == IAC) {
                if (m_sub.size() < MaxSubnegotiation)
                    m_sub.append(static_cast<char>(IAC));
                m_state = State::SubData;
            } else {
                // An unterminated subnegotiation: it is dropped and the byte read as a command.
                command(byte, result);
            }
            break;
        }
    }
    return result;
}

void Protocol::command(unsigned char byte, Received &result) {
    m_state = State::Data;
    if (byte == IAC) {
        result.text.append(static_cast<char>(IAC & 0x7f));
    } else if (byte == WILL || byte == WONT || byte == DO || byte == DONT) {
        m_verb = byte;
        m_state = State::Option;
    } else if (byte == SB) {
        m_state = State::SubOption;
    }
    // Go-ahead, no-operation, data mark and the rest carry nothing a script reads.
}

void Protocol::negotiate(unsigned char verb, unsigned char option, QByteArray &reply) {
    // RFC 1143, except that a refusal is not repeated while nothing has changed: a router that
    // asks the same again and again gets one answer, not one per request.
    Option &o = m_options[option];
    switch (verb) {
    case DO:
        if (o.us)
            break;
        if (weWill(option)) {
            o = Option{true, o.him, false, o.himRefused, false};
            append(reply, {IAC, WILL, option});
        } else if (!o.usRefused) {
            o.usRefused = true;
            append(reply, {IAC, WONT, option});
        }
        break;
    case DONT:
        if (o.us) {
            o.us = false;
            o.usRefused = true;
            append(reply, {IAC, WONT, option});
        }
        break;
    case WILL:
        if (o.him)
            break;
        if (heMay(option)) {
            o.him = true;
            o.himRefused = false;
            append(reply, {IAC, DO, option});
        } else if (!o.himRefused) {
            o.himRefused = true;
            append(reply, {IAC, DONT, option});
        }
        break;
    case WONT:
        if (o.him) {
            o.him = false;
            o.himRefused = true;
            append(reply, {IAC, DONT, option});
        }
        break;
    default:
        break;
    }
}

void Protocol::subnegotiation(QByteArray &reply) {
    // RFC 1091: the terminal type once for each time we agreed to give it.
    Option &type = m_options[TTYPE];
    if (m_subOption != TTYPE || m_sub != QByteArrayView("\x01", 1) || !type.us || type.typeSent)
        return;
    type.typeSent = true;
    append(reply, {IAC, SB, TTYPE, TtypeIs});
    reply.append(TerminalType);
    append(reply, {IAC, SE});
}

QByteArray Protocol::send(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size() + text.count(static_cast<char>(IAC)));
    for (const char c : text) {
        out.append(c);
        if (static_cast<unsigned char>(c) == IAC)
            out.append(c);
    }
    return out;
}

} // namespace Telnet
