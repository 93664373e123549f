#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace Snmp {

/// The 8-bit text in which the program sees an SNMP value, made from its tag and content octets.
QByteArray SnmpValueText(std::uint8_t tag, QByteArrayView content);

} // namespace Snmp
