#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

#include "snmp/codec/ber.h"

namespace Snmp {

/// The 8-bit text in which the program sees an SNMP value, made from its tag and content octets.
QByteArray SnmpValueText(std::uint8_t tag, QByteArrayView content);
/// The same text without a copy: a view of `content` itself for a string, else of the text written
/// into `buffer`.
QByteArrayView SnmpValueText(std::uint8_t tag, QByteArrayView content, Ber::TextBuffer &buffer);

/// What the octets of an OCTET STRING stand for, known from the object they are a value of: the
/// same bytes are a name in ifDescr and a hardware address in ifPhysAddress.
enum class Octets : std::uint8_t {
    Text,            ///< a DisplayString or SnmpAdminString (sysDescr, ifDescr, the maker's names)
    HardwareAddress, ///< a PhysAddress (ifPhysAddress, ipNetToMediaPhysAddress)
    Unknown,         ///< an object the program does not know as text
};

/// The kind of the octet strings of the object `oid` (dotted, instance included), by its column.
Octets octetsOf(QByteArrayView oid);
/// Whether `oid` (dotted, instance included) is a cell of a hardware address column.
bool isHardwareAddress(QByteArrayView oid);
/// A value as the program shows it: a hardware address in lower-case hexadecimal
/// ("5a4142434445", whatever its bytes), any other value as its text.
QByteArray shownValue(QByteArrayView oid, std::uint8_t tag, QByteArrayView text);

} // namespace Snmp
