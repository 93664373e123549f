// Feeds the TFTP server's packet decoding and its receiving state: the whole input as one datagram
// at the request port, then a sequence of datagrams cut from it to one accepted transfer. Checks
// that decoding round-trips, that the size bound holds and that every answer is a well-formed packet.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tftp/packet.h"
#include "tftp/receiver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView whole(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (const auto packet = Tftp::decodePacket(whole)) {
        if (packet->opcode == Tftp::Opcode::Wrq || packet->opcode == Tftp::Opcode::Rrq) {
            const QByteArray again =
                Tftp::encodeRequest(packet->opcode, packet->fileName, packet->mode, packet->options);
            if (again != whole)
                std::abort();
            (void)Tftp::isPlainFileName(packet->fileName);
            (void)Tftp::parseMode(packet->mode);
        }
    }

    // A bound small enough for the fuzzer to reach it.
    constexpr qint64 maxSize = 4096;
    Tftp::Receiver receiver(size > 0 && (data[0] & 1) ? Tftp::Mode::Netascii : Tftp::Mode::Octet, maxSize);
    qint64 written = 0;
    // Each datagram is its length in two octets, then that many octets (fewer at the end of the input).
    std::size_t pos = 1;
    while (pos + 2 <= size) {
        const std::size_t length =
            std::min<std::size_t>((std::size_t(data[pos]) << 8) | data[pos + 1], size - pos - 2);
        pos += 2;
        const QByteArrayView datagram(reinterpret_cast<const char *>(data + pos),
                                      static_cast<qsizetype>(length));
        pos += length;

        const auto before = receiver.state();
        const auto reaction = receiver.onDatagram(datagram);
        written += reaction.write.size();
        if (receiver.received() > maxSize)
            std::abort();
        if (!reaction.reply.isEmpty() && !Tftp::decodePacket(reaction.reply))
            std::abort();
        // Nothing is written once the transfer has ended, and a failed one stays failed.
        if (before != Tftp::Receiver::State::Receiving && !reaction.write.isEmpty())
            std::abort();
        if (before == Tftp::Receiver::State::Failed && reaction.state != before)
            std::abort();
    }
    // Netascii only ever shortens the data (a pending CR is handed out at the end).
    if (written > receiver.received())
        std::abort();
    return 0;
}
