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

} // namespace Snmp
