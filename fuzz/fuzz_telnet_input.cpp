// Feeds arbitrary bytes from the router through the client's input path: the telnet protocol
// state read by read, the watcher's stream of answers, and the fragment table on each answer
// line. The first byte picks the running operation, the checked mode button and what the watcher
// awaits; each later chunk is one read.
#include <cstddef>
#include <cstdint>

#include "telnet/protocol.h"
#include "telnet/watcher.h"

namespace {

constexpr unsigned char IAC = 0xff, DONT = 0xfe, DO = 0xfd, WONT = 0xfc, WILL = 0xfb, SB = 0xfa, SE = 0xf0;
constexpr unsigned char ECHO = 1, SGA = 3, TTYPE = 24;

// What the client may say: WILL only the terminal type, DO only echo and go-ahead suppression,
// and no subnegotiation but the terminal type "dumb".
void checkReply(const QByteArray &reply) {
    const auto at = [&](qsizetype i) { return i < reply.size() ? static_cast<unsigned char>(reply[i]) : 0; };
    for (qsizetype i = 0; i < reply.size(); ++i) {
        if (at(i) != IAC)
            __builtin_trap();
        const unsigned char command = at(i + 1);
        const unsigned char option = at(i + 2);
        if (command == WILL && option != TTYPE)
            __builtin_trap();
        if (command == DO && option != ECHO && option != SGA)
            __builtin_trap();
        if (command == SB) {
            const QByteArray is = QByteArray("\xff\xfa\x18\x00", 4) + "dumb" + QByteArray("\xff\xf0", 2);
            if (reply.mid(i, is.size()) != is)
                __builtin_trap();
            i += is.size() - 1;
        } else if (command == WILL || command == WONT || command == DO || command == DONT) {
            i += 2;
        } else {
            __builtin_trap();
        }
    }
    (void)SE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size == 0)
        return 0;
    static const QString operations[] = {
        QString(), QString(Telnet::Operation::SetAdslMode), QString(Telnet::Operation::GetAdslMode),
        QString(Telnet::Operation::SetPassword), QString(Telnet::Operation::EventLog)};
    const QString &operation = operations[data[0] % 5];
    const auto checked = static_cast<Telnet::AdslMode>((data[0] / 5) % 4);

    Telnet::Protocol protocol;
    Telnet::Watcher watcher;
    switch ((data[0] / 20) % 3) {
    case 0:
        watcher.awaitPasswordPrompt();
        break;
    case 1:
        watcher.awaitLoginAnswer();
        break;
    default:
        watcher.awaitAnswer("itex mode");
        break;
    }
    std::size_t at = 1;
    while (at < size) {
        // A length byte, then that many bytes form one read.
        const std::size_t length = std::min<std::size_t>(data[at] + 1u, size - at - 1);
        ++at;
        const QByteArrayView read(reinterpret_cast<const char *>(data + at), static_cast<qsizetype>(length));
        at += length;

        const Telnet::Received received = protocol.receive(read);
        checkReply(received.reply);
        for (char c : received.text) {
            if (static_cast<unsigned char>(c) >= 0x80)
                __builtin_trap();
        }
        const Telnet::Watcher::Reading reading = watcher.read(received.text);
        for (const QByteArray &line : reading.lines) {
            // A line is never longer than the watcher keeps, and never holds its own line end.
            if (line.size() > Telnet::Watcher::MaxLine || line.contains('\r') || line.contains('\n'))
                __builtin_trap();
            const Telnet::WatchResult watched =
                Telnet::IdTelnetClientDataAvailable(line + "\r\n", operation, checked);
            if (watched.check != Telnet::AdslMode::None && watched.lines.isEmpty())
                __builtin_trap();
            (void)Telnet::LooksLikeRefusal(line);
        }
    }
    // Writing never adds anything but the doubling of IAC.
    const QByteArray sent =
        protocol.send(QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    if (sent.size() !=
        static_cast<qsizetype>(size) +
            QByteArrayView(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).count('\xff'))
        __builtin_trap();
    return 0;
}
