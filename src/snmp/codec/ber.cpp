/*
 * Turns SNMP values into BER octets and back. Reader::next splits a buffer into elements whose
 * content still points into it, and the decode functions make numbers or identifiers of that
 * content. The other way, the content functions build the octets and appendTlv puts tag and length
 * before them. Identifiers pass through SubIds between dotted text and wire. The put functions
 * check no bounds, so the space must be sized first, as oidContent does with oidContentSize.
 */
#include "ber.h"

#include <charconv>

namespace Snmp::Ber {

std::optional<Tlv> Reader::next() {
    const auto size = m_data.size();
    // Works on a copy, so a failed read leaves m_pos alone; atEnd() then tells a finished buffer
    // (true) from a broken element (false).
    qsizetype pos = m_pos;
    if (pos >= size)
        return std::nullopt;
    Tlv tlv;
    tlv.tag = static_cast<std::uint8_t>(m_data[pos++]);
    if ((tlv.tag & 0x1F) == 0x1F) {
        // High tag number form: further identifier octets while bit 8 is set.
        while (true) {
            if (pos >= size)
                return std::nullopt;
            if ((static_cast<std::uint8_t>(m_data[pos++]) & 0x80) == 0)
                break;
        }
    }
    if (pos >= size)
        return std::nullopt;
    const auto first = static_cast<std::uint8_t>(m_data[pos++]);
    qsizetype length = 0;
    if (first < 0x80) {
        length = first;
    } else {
        // 0x80 alone is the indefinite form, which SNMP does not use; more than four
        // length octets cannot describe anything a datagram holds.
        const int count = first & 0x7F;
        if (count == 0 || count > 4 || pos + count > size)
            return std::nullopt;
        std::uint64_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 8) | static_cast<std::uint8_t>(m_data[pos++]);
        // Checked while still unsigned, so the cast below cannot change the value.
        if (value > static_cast<std::uint64_t>(size))
            return std::nullopt;
        length = static_cast<qsizetype>(value);
    }
    // The length is compared with what remains after the header, so content ending exactly at the
    // buffer's end still passes.
    if (length > size - pos)
        return std::nullopt;
    tlv.content = m_data.sliced(pos, length);
    m_pos = pos + length;
    return tlv;
}

int lengthSize(qsizetype length) {
    int count = 1;
    // Lengths under 0x80 skip the loop and take one octet; 300 takes three: the count octet and
    // two for the value.
    for (auto v = static_cast<std::uint64_t>(length); length >= 0x80 && v != 0; v >>= 8)
        ++count;
    return count;
}

char *putLength(char *out, qsizetype length) {
    if (length < 0x80) {
        *out++ = static_cast<char>(length);
        return out;
    }
    // One octet of lengthSize is the count itself: 300 is written 82 01 2C.
    const int count = lengthSize(length) - 1;
    *out++ = static_cast<char>(0x80 | count);
    for (int i = count - 1; i >= 0; --i)
        *out++ = static_cast<char>((static_cast<std::uint64_t>(length) >> (8 * i)) & 0xFF);
    return out;
}

void appendLength(QByteArray &out, qsizetype length) {
    // Room for the longest form: the count octet and eight length octets.
    char bytes[9];
    out.append(bytes, putLength(bytes, length) - bytes);
}

void appendTlv(QByteArray &out, std::uint8_t tag, QByteArrayView content) {
    out.append(static_cast<char>(tag));
    appendLength(out, content.size());
    out.append(content);
}

const char *integerOctets(std::int64_t value, char (&buffer)[8]) {
    // The fewest octets whose two's-complement range holds the value.
    int count = 1;
    // Stops at eight octets without testing them, since every int64 fits and the shift by 63 would
    // not. 127 takes one octet, 128 takes two (00 80), and -128 takes one (80).
    while (count < 8) {
        const std::int64_t half = std::int64_t(1) << (8 * count - 1);
        if (value >= -half && value < half)
            break;
        ++count;
    }
    // Filled from the back, so the octets end at buffer[7] and the caller gets the size from the
    // returned start.
    auto bits = static_cast<std::uint64_t>(value);
    for (int i = 7; i >= 8 - count; --i) {
        buffer[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    return buffer + 8 - count;
}

QByteArray integerContent(std::int64_t value) {
    char bytes[8];
    const char *start = integerOctets(value, bytes);
    return QByteArray(start, bytes + 8 - start);
}

QByteArray unsignedContent(std::uint64_t value) {
    // Nine octets, because values from 2^63 up need a zero in front to keep the sign bit clear.
    char bytes[9];
    bytes[0] = 0;
    for (int i = 0; i < 8; ++i)
        bytes[1 + i] = static_cast<char>((value >> (56 - 8 * i)) & 0xFF);
    int start = 0;
    // Drops a zero only while the next octet's top bit is clear: 127 becomes 7F, but 128 stays 00
    // 80. Stopping at index 8 leaves one octet for zero.
    while (start < 8 && bytes[start] == 0 && (static_cast<std::uint8_t>(bytes[start + 1]) & 0x80) == 0)
        ++start;
    return QByteArray(bytes + start, 9 - start);
}

std::optional<SubIds> parseOidText(QByteArrayView text) {
    SubIds arcs;
    std::uint64_t current = 0;
    bool haveDigit = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            // A lone "0" passes, while "01" is refused because it would come back as "1".
            if (haveDigit && current == 0)
                return std::nullopt; // leading zero
            current = current * 10 + static_cast<unsigned>(c - '0');
            // Tested after each digit, so the 64-bit product above cannot overflow.
            if (current > 0xFFFFFFFFu)
                return std::nullopt;
            haveDigit = true;
        } else if (c == '.' && haveDigit) {
            arcs.append(current);
            current = 0;
            haveDigit = false;
        } else {
            return std::nullopt;
        }
    }
    // Refuses empty text and a trailing dot.
    if (!haveDigit)
        return std::nullopt;
    arcs.append(current);
    if (arcs.size() < 2 || arcs[1] > 39) // keeps text -> wire -> text exact
        return std::nullopt;
    SubIds subIds;
    subIds.append(arcs[0] * 40 + arcs[1]);
    for (qsizetype i = 2; i < arcs.size(); ++i)
        subIds.append(arcs[i]);
    return subIds;
}

namespace {
// Seven bits go into each octet, and zero still takes one.
int subIdOctets(std::uint64_t subId) {
    int count = 1;
    for (auto v = subId >> 7; v != 0; v >>= 7)
        ++count;
    return count;
}
} // namespace

qsizetype oidContentSize(const SubIds &subIds) {
    qsizetype size = 0;
    for (const auto subId : subIds)
        size += subIdOctets(subId);
    return size;
}

char *putOidContent(char *out, const SubIds &subIds) {
    for (const auto subId : subIds) {
        if (subId < 0x80) {
            *out++ = static_cast<char>(subId);
            continue;
        }
        // High groups come first, with the top bit marking that more follow: 311 becomes 82 37.
        for (int i = subIdOctets(subId) - 1; i > 0; --i)
            *out++ = static_cast<char>(((subId >> (7 * i)) & 0x7F) | 0x80);
        *out++ = static_cast<char>(subId & 0x7F);
    }
    return out;
}

QByteArray oidContent(const SubIds &subIds) {
    QByteArray out(oidContentSize(subIds), Qt::Uninitialized);
    putOidContent(out.data(), subIds);
    return out;
}

bool decodeOid(QByteArrayView content, SubIds &subIds) {
    subIds.clear();
    std::uint64_t current = 0;
    bool pending = false;
    for (const char c : content) {
        const auto b = static_cast<std::uint8_t>(c);
        // An oversized sub-identifier wraps around; it never overflows into undefined behaviour.
        current = (current << 7) | (b & 0x7F);
        pending = true;
        if ((b & 0x80) == 0) {
            subIds.append(current);
            current = 0;
            pending = false;
        }
    }
    // Empty content succeeds with an empty list; on false, subIds keeps the identifiers completed
    // before the cut.
    return !pending;
}

std::optional<SubIds> decodeOid(QByteArrayView content) {
    SubIds subIds;
    if (!decodeOid(content, subIds))
        return std::nullopt;
    return subIds;
}

QByteArrayView oidText(const SubIds &subIds, TextBuffer &buffer) {
    if (subIds.isEmpty())
        return {};
    // At most 20 digits and a dot per sub-identifier, plus the split first one.
    buffer.resize(subIds.size() * 21 + 21);
    char *p = buffer.data();
    char *const end = p + buffer.size();
    // Undoes the joining in parseOidText: 43 gives "1.3".
    p = std::to_chars(p, end, subIds[0] / 40).ptr;
    *p++ = '.';
    p = std::to_chars(p, end, subIds[0] % 40).ptr;
    for (qsizetype i = 1; i < subIds.size(); ++i) {
        *p++ = '.';
        // Most sub-identifiers of a table are one or two digits.
        if (const auto subId = subIds[i]; subId < 10) {
            *p++ = static_cast<char>('0' + subId);
        } else if (subId < 100) {
            *p++ = static_cast<char>('0' + subId / 10);
            *p++ = static_cast<char>('0' + subId % 10);
        } else {
            p = std::to_chars(p, end, subId).ptr;
        }
    }
    return QByteArrayView(buffer.data(), p - buffer.data());
}

QByteArray oidText(const SubIds &subIds) {
    TextBuffer buffer;
    return oidText(subIds, buffer).toByteArray();
}

std::optional<std::int64_t> parseWhole(QByteArrayView text) {
    text = text.trimmed();
    // std::from_chars takes a minus sign but no plus, so the plus is removed first.
    if (text.startsWith('+'))
        text = text.sliced(1);
    std::int64_t value = 0;
    const auto *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The end pointer check refuses trailing characters such as "12x"; numbers beyond 64 bits fail
    // through ec.
    if (text.isEmpty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

std::int32_t decodeInt32(QByteArrayView content) {
    if (content.isEmpty())
        return 0;
    // Sign-extend from the first octet, then shift every octet in; only the last four survive.
    std::uint32_t v = (static_cast<std::uint8_t>(content[0]) & 0x80) ? 0xFFFFFFFFu : 0u;
    for (const char c : content)
        v = (v << 8) | static_cast<std::uint8_t>(c);
    return static_cast<std::int32_t>(v);
}

std::uint32_t decodeUInt32(QByteArrayView content) {
    // No sign extension here: the five octets 00 FF FF FF FF give 4294967295, the leading zero
    // being shifted out.
    std::uint32_t v = 0;
    for (const char c : content)
        v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

std::uint64_t decodeUInt64(QByteArrayView content) {
    // Takes the nine-octet form of unsignedContent too, as its leading zero is shifted out; empty
    // content gives 0.
    std::uint64_t v = 0;
    for (const char c : content)
        v = (v << 8) | static_cast<std::uint8_t>(c);
    return v;
}

} // namespace Snmp::Ber
