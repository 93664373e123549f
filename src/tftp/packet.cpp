/*
 * Translates between raw TFTP datagrams and Packet values, and holds the name, mode and netascii
 * rules that a transfer relies on. Decoding reads the opcode first and then walks the rest with a
 * shared position that the string and option helpers move forward; any failed check drops the
 * whole packet, so a caller never sees a half-filled one. The encoders build the reverse layout
 * from the same big-endian number helper. Only the netascii decoder keeps state between calls, so
 * one instance must see the blocks of one file in order and be finished after the last.
 */
#include "packet.h"

namespace Tftp {

namespace {

// High byte first, the network order: 516 (0x0204) goes out as 02 04.
void appendU16(QByteArray &out, std::uint16_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

// The caller must have checked that `at + 1` lies inside `bytes`. The casts keep a signed char
// from being sign-extended: 01 FF reads as 511, whereas an extended FF would set all the high bits
// as well.
std::uint16_t readU16(QByteArrayView bytes, qsizetype at) {
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(bytes[at]) << 8) |
                                      static_cast<std::uint8_t>(bytes[at + 1]));
}

// A zero-terminated string starting at `pos`; nothing when the terminator is missing.
std::optional<QByteArray> takeString(QByteArrayView bytes, qsizetype &pos) {
    if (pos >= bytes.size())
        return std::nullopt;
    const qsizetype end = bytes.indexOf('\0', pos);
    if (end < 0)
        return std::nullopt;
    QByteArray text = bytes.sliced(pos, end - pos).toByteArray();
    // The position moves past the terminator, and only on success: "ab\0c" read from 0 gives "ab"
    // and leaves 3. A terminator right at the start gives an empty string, which is not the same
    // as nothing.
    pos = end + 1;
    return text;
}

// RFC 2347: pairs of zero-terminated name and value up to the end of the packet.
bool takeOptions(QByteArrayView bytes, qsizetype pos, QList<std::pair<QByteArray, QByteArray>> &options) {
    // No bytes left means no options, which is well-formed. An empty value passes, an empty name
    // does not.
    while (pos < bytes.size()) {
        auto name = takeString(bytes, pos);
        auto value = name ? takeString(bytes, pos) : std::nullopt;
        if (!name || !value || name->isEmpty())
            return false;
        options.append({*name, *value});
    }
    return true;
}

} // namespace

std::optional<Packet> decodePacket(QByteArrayView bytes) {
    if (bytes.size() < 2)
        return std::nullopt;
    Packet packet;
    const std::uint16_t opcode = readU16(bytes, 0);
    qsizetype pos = 2;
    switch (opcode) {
    case static_cast<std::uint16_t>(Opcode::Rrq):
    case static_cast<std::uint16_t>(Opcode::Wrq): {
        auto name = takeString(bytes, pos);
        auto mode = name ? takeString(bytes, pos) : std::nullopt;
        // An empty file name still decodes; `isPlainFileName` is what turns it down.
        if (!name || !mode || mode->isEmpty())
            return std::nullopt;
        packet.fileName = std::move(*name);
        packet.mode = std::move(*mode);
        if (!takeOptions(bytes, pos, packet.options))
            return std::nullopt;
        break;
    }
    case static_cast<std::uint16_t>(Opcode::Data):
        // Four header bytes plus at most 512 of data, so 516 in all. Exactly 4 is valid: a file
        // whose size is a multiple of 512 ends with an empty block.
        if (bytes.size() < 4 || bytes.size() > 4 + BlockSize)
            return std::nullopt;
        packet.block = readU16(bytes, 2);
        packet.data = bytes.sliced(4).toByteArray();
        break;
    case static_cast<std::uint16_t>(Opcode::Ack):
        if (bytes.size() != 4)
            return std::nullopt;
        packet.block = readU16(bytes, 2);
        break;
    case static_cast<std::uint16_t>(Opcode::Error): {
        // Opcode, error code and the terminator of an empty message make 5 bytes. Whatever follows
        // the terminator is ignored.
        if (bytes.size() < 5)
            return std::nullopt;
        packet.errorCode = readU16(bytes, 2);
        pos = 4;
        auto message = takeString(bytes, pos);
        if (!message)
            return std::nullopt;
        packet.errorMessage = std::move(*message);
        break;
    }
    case static_cast<std::uint16_t>(Opcode::Oack):
        if (!takeOptions(bytes, pos, packet.options))
            return std::nullopt;
        break;
    default:
        return std::nullopt;
    }
    // Cast only here, after the switch has let through none but the known numbers.
    packet.opcode = static_cast<Opcode>(opcode);
    return packet;
}

QByteArray encodeRequest(Opcode opcode, QByteArrayView fileName, QByteArrayView mode,
                         const QList<std::pair<QByteArray, QByteArray>> &options) {
    QByteArray out;
    appendU16(out, static_cast<std::uint16_t>(opcode));
    out.append(fileName);
    out.append('\0');
    out.append(mode);
    out.append('\0');
    for (const auto &[name, value] : options) {
        out.append(name);
        out.append('\0');
        out.append(value);
        out.append('\0');
    }
    return out;
}

QByteArray encodeData(std::uint16_t block, QByteArrayView data) {
    QByteArray out;
    appendU16(out, static_cast<std::uint16_t>(Opcode::Data));
    appendU16(out, block);
    out.append(data.first(std::min(data.size(), BlockSize)));
    return out;
}

QByteArray encodeAck(std::uint16_t block) {
    QByteArray out;
    appendU16(out, static_cast<std::uint16_t>(Opcode::Ack));
    appendU16(out, block);
    return out;
}

QByteArray encodeError(ErrorCode code, QByteArrayView message) {
    QByteArray out;
    appendU16(out, static_cast<std::uint16_t>(Opcode::Error));
    appendU16(out, static_cast<std::uint16_t>(code));
    // The message is a zero-terminated string: a zero inside it would end it early.
    for (char c : message)
        out.append(c == '\0' ? '?' : c);
    out.append('\0');
    return out;
}

std::optional<Mode> parseMode(QByteArrayView mode) {
    if (mode.compare("octet", Qt::CaseInsensitive) == 0)
        return Mode::Octet;
    if (mode.compare("netascii", Qt::CaseInsensitive) == 0)
        return Mode::Netascii;
    return std::nullopt;
}

bool isPlainFileName(QByteArrayView name) {
    if (name.isEmpty() || name.size() > MaxFileNameLength || name.front() == '.')
        return false;
    for (char c : name) {
        // As a signed char, bytes from 0x80 up would be negative and count as control characters;
        // unsigned, they pass.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':')
            return false;
    }
    return true;
}

// A CR is held back until the next byte shows what it stands for, even across calls: "a\r" returns
// "a", and "\nb" after it returns "\nb".
QByteArray NetasciiDecoder::decode(QByteArrayView bytes) {
    QByteArray out;
    // The extra byte is for a CR held over from the previous call: with one pending, "x" yields
    // two bytes.
    out.reserve(bytes.size() + 1);
    for (char c : bytes) {
        if (m_pendingCr) {
            m_pendingCr = false;
            if (c == '\n') {
                out.append('\n');
                continue;
            }
            // The CR was a real one, so it is written before the current byte is looked at. A NUL
            // only marked it and is dropped; another CR is held back in its turn.
            out.append('\r');
            if (c == '\0')
                continue;
        }
        if (c == '\r')
            m_pendingCr = true;
        else
            out.append(c);
    }
    return out;
}

// Call it once the last block has been decoded, or a CR at the very end of the file is lost. It
// clears the flag, so a second call returns nothing.
QByteArray NetasciiDecoder::finish() {
    if (!m_pendingCr)
        return {};
    m_pendingCr = false;
    return QByteArray(1, '\r');
}

// The name is only as fine as the minute: two times within the same minute give the same name.
QString EventLogFileName(const QDateTime &when) {
    return QStringLiteral("event") + when.toString(QStringLiteral("yyMMdd_HHmm")) + QStringLiteral(".log");
}

} // namespace Tftp
