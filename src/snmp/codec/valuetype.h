#pragma once

#include <cstdint>
#include <optional>

namespace Snmp {

/// The types of an SNMP v1 value (the ASN.1 universal and SMI application types of RFC 1155): the
/// identifier octet that starts the value on the wire.
enum class ValueType : std::uint8_t {
    Integer = 0x02,
    OctetString = 0x04,
    Null = 0x05,
    ObjectId = 0x06,
    IpAddress = 0x40,
    Counter = 0x41,
    Gauge = 0x42,
    TimeTicks = 0x43,
    Opaque = 0x44,
    Counter64 = 0x46, ///< SNMP v2c only (RFC 2578, 7.1.10)
};

/// The identifier octet of a value of that type.
constexpr std::uint8_t tagOf(ValueType type) {
    return static_cast<std::uint8_t>(type);
}

/// The type a set may carry for its number as the command line takes it (2 INTEGER, 4 OCTET STRING,
/// 64 IpAddress); nothing for any other number.
constexpr std::optional<ValueType> settableType(int number) {
    for (const ValueType type : {ValueType::Integer, ValueType::OctetString, ValueType::IpAddress}) {
        if (number == tagOf(type))
            return type;
    }
    return std::nullopt;
}

} // namespace Snmp
