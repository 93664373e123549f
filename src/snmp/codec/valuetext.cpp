#include "valuetext.h"

#include "snmp/codec/ber.h"

namespace Snmp {

QByteArray SnmpValueText(std::uint8_t tag, QByteArrayView content) {
    if (tag & 0x20) {
        static constexpr char hex[] = "0123456789ABCDEF";
        const char text[3] = {'$', hex[tag >> 4], hex[tag & 0x0F]};
        return QByteArray(text, 3);
    }
    switch (tag) {
    case Ber::Integer:
        return QByteArray::number(Ber::decodeInt32(content));
    case Ber::OctetString:
    case Ber::Opaque:
        return content.toByteArray();
    case Ber::ObjectId: {
        const auto subIds = Ber::decodeOid(content);
        // A cut-short last sub-identifier is dropped; the complete ones still show.
        if (subIds)
            return Ber::oidText(*subIds);
        auto complete = content;
        while (!complete.isEmpty() && (static_cast<std::uint8_t>(complete.back()) & 0x80))
            complete.chop(1);
        return Ber::oidText(Ber::decodeOid(complete).value_or(Ber::SubIds{}));
    }
    case Ber::IpAddress: {
        QByteArray text;
        text.reserve(content.size() * 4);
        for (qsizetype i = 0; i < content.size(); ++i) {
            if (i > 0)
                text.append('.');
            text.append(QByteArray::number(static_cast<std::uint8_t>(content[i])));
        }
        return text;
    }
    case Ber::Counter:
    case Ber::Gauge:
    case Ber::TimeTicks:
        return QByteArray::number(Ber::decodeUInt32(content));
    case Ber::Counter64:
        return QByteArray::number(static_cast<qulonglong>(Ber::decodeUInt64(content)));
    default:
        // The v2c exceptions (noSuchObject, noSuchInstance, endOfMibView) read as no value, as a
        // v1 error answer does.
        return {};
    }
}

} // namespace Snmp
