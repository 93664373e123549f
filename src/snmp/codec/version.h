#pragma once

#include <cstdint>

namespace Snmp {

/// The protocol version a client speaks; its value is the message's version field (RFC 1157 uses 0,
/// the community-based SNMPv2 of RFC 1901 uses 1).
enum class Version : std::int32_t {
    V1 = 0,
    V2c = 1,
};

/// The version field of a message of that version.
constexpr std::int32_t versionField(Version version) {
    return static_cast<std::int32_t>(version);
}

} // namespace Snmp
