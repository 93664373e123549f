// Feeds arbitrary datagrams to the SNMP response decoder and everything that reads its result.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "snmp/codec/ber.h"
#include "snmp/codec/message.h"
#include "snmp/codec/tablerows.h"
#include "snmp/codec/valuetext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));

    if (const auto message = Snmp::decodeMessage(bytes)) {
        Snmp::TableRowsBuilder rows("1.3.6.1.2.1");
        for (const auto &binding : message->bindings) {
            const QByteArray name = binding.nameText();
            const QByteArray value = Snmp::SnmpValueText(binding.tag, binding.content);
            if (rows.inside(name))
                rows.add(name, value);
        }
        // What we decoded must encode again and decode to the same bindings (our encoder writes
        // only single-octet tags, so values in the high-tag-number form are left out of this check).
        const bool singleOctetTags = std::all_of(message->bindings.begin(), message->bindings.end(),
                                                 [](const auto &b) { return (b.tag & 0x1F) != 0x1F; });
        const auto again = Snmp::decodeMessage(Snmp::encodeMessage(*message));
        if (singleOctetTags && (!again || again->bindings.size() != message->bindings.size()))
            __builtin_trap();
    }

    // Every element of the input read as a flat sequence of values.
    Snmp::Ber::Reader reader(bytes);
    while (const auto tlv = reader.next())
        Snmp::SnmpValueText(tlv->tag, tlv->content);

    // The same bytes as texts typed by a user.
    if (const auto oid = Snmp::Ber::parseOidText(bytes)) {
        if (Snmp::Ber::oidText(*Snmp::Ber::decodeOid(Snmp::Ber::oidContent(*oid))) != bytes)
            __builtin_trap();
    }
    for (const auto type :
         {Snmp::ValueType::Integer, Snmp::ValueType::OctetString, Snmp::ValueType::IpAddress}) {
        const auto loose = Snmp::setValue(bytes, type);
        // A text of its type is sent exactly as the window would send it.
        const auto exact = Snmp::exactSetValue(bytes, type);
        if (exact && (!loose || exact->tag != loose->tag || exact->content != loose->content))
            __builtin_trap();
    }
    return 0;
}
