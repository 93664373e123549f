#include "valuetext.h"

#include <charconv>

namespace Snmp {

namespace {
template <typename Number> QByteArrayView numberText(Number value, Ber::TextBuffer &buffer) {
    buffer.resize(24);
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value).ptr;
    return QByteArrayView(buffer.data(), end - buffer.data());
}
} // namespace

QByteArrayView SnmpValueText(std::uint8_t tag, QByteArrayView content, Ber::TextBuffer &buffer) {
    if (tag & 0x20) {
        static constexpr char hex[] = "0123456789ABCDEF";
        buffer.resize(3);
        buffer[0] = '$';
        buffer[1] = hex[tag >> 4];
        buffer[2] = hex[tag & 0x0F];
        return QByteArrayView(buffer.data(), 3);
    }
    switch (tag) {
    case Ber::Integer:
        return numberText(Ber::decodeInt32(content), buffer);
    case Ber::OctetString:
    case Ber::Opaque:
        return content;
    case Ber::ObjectId: {
        Ber::SubIds subIds;
        // A cut-short last sub-identifier is dropped; the complete ones still show.
        if (!Ber::decodeOid(content, subIds)) {
            auto complete = content;
            while (!complete.isEmpty() && (static_cast<std::uint8_t>(complete.back()) & 0x80))
                complete.chop(1);
            Ber::decodeOid(complete, subIds);
        }
        return Ber::oidText(subIds, buffer);
    }
    case Ber::IpAddress: {
        buffer.resize(content.size() * 4);
        char *p = buffer.data();
        for (qsizetype i = 0; i < content.size(); ++i) {
            if (i > 0)
                *p++ = '.';
            p = std::to_chars(p, buffer.data() + buffer.size(), static_cast<std::uint8_t>(content[i])).ptr;
        }
        return QByteArrayView(buffer.data(), p - buffer.data());
    }
    case Ber::Counter:
    case Ber::Gauge:
    case Ber::TimeTicks:
        return numberText(Ber::decodeUInt32(content), buffer);
    case Ber::Counter64:
        return numberText(Ber::decodeUInt64(content), buffer);
    default:
        // The v2c exceptions (noSuchObject, noSuchInstance, endOfMibView) read as no value, as a
        // v1 error answer does.
        return {};
    }
}

QByteArray SnmpValueText(std::uint8_t tag, QByteArrayView content) {
    Ber::TextBuffer buffer;
    return SnmpValueText(tag, content, buffer).toByteArray();
}

} // namespace Snmp
