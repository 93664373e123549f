#include "valuetext.h"

#include <charconv>

namespace Snmp {

namespace {
// The columns whose octets are a hardware address (PhysAddress, RFC 1213 and RFC 4293), all under
// mib-2: ifPhysAddress, atPhysAddress, ipNetToMediaPhysAddress, ipNetToPhysicalPhysAddress.
constexpr QByteArrayView MibTwo = "1.3.6.1.2.1.";
constexpr QByteArrayView HardwareColumns[] = {"2.2.1.6.", "3.1.1.2.", "4.22.1.2.", "4.35.1.4."};

// The objects whose octets are text (DisplayString, SnmpAdminString), each with a dot after it so
// that only its own instances match.
constexpr QByteArrayView TextObjects[] = {
    "1.3.6.1.2.1.1.1.",               // sysDescr
    "1.3.6.1.2.1.1.4.",               // sysContact
    "1.3.6.1.2.1.1.5.",               // sysName
    "1.3.6.1.2.1.1.6.",               // sysLocation
    "1.3.6.1.2.1.1.9.1.3.",           // sysORDescr
    "1.3.6.1.2.1.2.2.1.2.",           // ifDescr
    "1.3.6.1.2.1.31.1.1.1.1.",        // ifName
    "1.3.6.1.2.1.31.1.1.1.18.",       // ifAlias
    "1.3.6.1.2.1.10.94.1.1.1.1.4.",   // adslLineConfProfile
    "1.3.6.1.2.1.10.94.1.1.1.1.5.",   // adslLineAlarmConfProfile
    "1.3.6.1.2.1.10.94.1.1.2.1.1.",   // adslAtucInvSerialNumber
    "1.3.6.1.2.1.10.94.1.1.2.1.3.",   // adslAtucInvVersionNumber
    "1.3.6.1.2.1.10.94.1.1.3.1.1.",   // adslAturInvSerialNumber
    "1.3.6.1.2.1.10.94.1.1.3.1.3.",   // adslAturInvVersionNumber
    "1.3.6.1.4.1.171.11.1.1.1.",      // the maker's firmware version
    "1.3.6.1.4.1.171.11.30.2.2.",     // the maker's upstream rate, digits as text
    "1.3.6.1.4.1.171.11.30.2.3.",     // and downstream rate
    "1.3.6.1.4.1.171.11.30.6.1.1.7.", // the PPP user name
    "1.3.6.1.4.1.171.11.30.6.1.1.8.", // and password
};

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

bool isHardwareAddress(QByteArrayView oid) {
    // A walk asks this of every string it meets: most are not under mib-2 at all.
    if (!oid.startsWith(MibTwo))
        return false;
    const QByteArrayView rest = oid.sliced(MibTwo.size());
    for (const QByteArrayView column : HardwareColumns) {
        if (rest.size() > column.size() && rest.startsWith(column))
            return true;
    }
    return false;
}

Octets octetsOf(QByteArrayView oid) {
    if (isHardwareAddress(oid))
        return Octets::HardwareAddress;
    for (const QByteArrayView object : TextObjects) {
        if (oid.size() > object.size() && oid.startsWith(object))
            return Octets::Text;
    }
    return Octets::Unknown;
}

QByteArray shownValue(QByteArrayView oid, std::uint8_t tag, QByteArrayView text) {
    if (tag == Ber::OctetString && isHardwareAddress(oid))
        return text.toByteArray().toHex();
    return text.toByteArray();
}

} // namespace Snmp
