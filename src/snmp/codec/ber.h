#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QVarLengthArray>
#include <cstdint>
#include <optional>

#include "snmp/codec/valuetype.h"

/// Basic Encoding Rules, as far as SNMP v1 and v2c need them (ITU-T X.690, RFC 1157, RFC 3416).
namespace Snmp::Ber {

/// One sub-identifier list as carried on the wire: the first entry is the combined first two arcs.
using SubIds = QVarLengthArray<std::uint64_t, 24>;

/// The identifier octets SNMP v1 and v2c use: the value types (Snmp::ValueType) and the structure around
/// them.
enum Tag : std::uint8_t {
    Integer = tagOf(ValueType::Integer),
    OctetString = tagOf(ValueType::OctetString),
    Null = tagOf(ValueType::Null),
    ObjectId = tagOf(ValueType::ObjectId),
    Sequence = 0x30,
    IpAddress = tagOf(ValueType::IpAddress),
    Counter = tagOf(ValueType::Counter),
    Gauge = tagOf(ValueType::Gauge),
    TimeTicks = tagOf(ValueType::TimeTicks),
    Opaque = tagOf(ValueType::Opaque),
    Counter64 = tagOf(ValueType::Counter64),
    // The exceptions a v2c response carries in place of a value, with empty content (RFC 3416, 3).
    NoSuchObject = 0x80,
    NoSuchInstance = 0x81,
    EndOfMibView = 0x82,
    GetRequest = 0xA0,
    GetNextRequest = 0xA1,
    GetResponse = 0xA2,
    SetRequest = 0xA3,
    GetBulkRequest = 0xA5,
};

/// One decoded tag-length-value element; `content` points into the decoded buffer.
struct Tlv {
    std::uint8_t tag = 0; ///< the first identifier octet (class, constructed bit, number or 0x1F)
    QByteArrayView content;
    bool constructed() const { return (tag & 0x20) != 0; }
};

/// Reads consecutive elements from a buffer; never reads past its end.
class Reader {
public:
    explicit Reader(QByteArrayView data)
        : m_data(data) {}
    /// The next element, or nothing when the bytes do not hold a complete definite-length element.
    std::optional<Tlv> next();
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
};

/// How many octets the shortest definite form of a length takes.
int lengthSize(qsizetype length);
/// Writes a definite length in the shortest form at `out`; returns the position after it.
char *putLength(char *out, qsizetype length);
/// Appends a definite length in the shortest form.
void appendLength(QByteArray &out, qsizetype length);
/// Appends one element with the given tag and content.
void appendTlv(QByteArray &out, std::uint8_t tag, QByteArrayView content);
/// The shortest two's-complement content octets of a signed number.
QByteArray integerContent(std::int64_t value);
/// The same octets as integerContent(), written at the end of `buffer`; returns where they start.
const char *integerOctets(std::int64_t value, char (&buffer)[8]);
/// The shortest content octets of an unsigned number (Counter64): a leading zero octet when the top
/// bit of the first one is set.
QByteArray unsignedContent(std::uint64_t value);

/// Parses canonical dotted text ("1.3.6.1.2.1.1.1.0") into sub-identifiers; nothing for any other text.
std::optional<SubIds> parseOidText(QByteArrayView text);
/// Content octets of an object identifier.
QByteArray oidContent(const SubIds &subIds);
/// How many content octets oidContent() gives for `subIds`.
qsizetype oidContentSize(const SubIds &subIds);
/// Writes the content octets of `subIds` at `out` (oidContentSize() of them); returns the position after.
char *putOidContent(char *out, const SubIds &subIds);
/// Decodes object identifier content octets; nothing when the last sub-identifier is cut short.
std::optional<SubIds> decodeOid(QByteArrayView content);
/// The same into `subIds`, which it replaces; false when the last sub-identifier is cut short.
bool decodeOid(QByteArrayView content, SubIds &subIds);
/// Whether decodeOid() takes `content`: its last sub-identifier is complete.
inline bool oidComplete(QByteArrayView content) {
    return content.isEmpty() || (static_cast<std::uint8_t>(content.back()) & 0x80) == 0;
}
/// Dotted text of a sub-identifier list: the first one is split by 40, no leading dot.
QByteArray oidText(const SubIds &subIds);
/// A buffer for text made on the way, on the stack unless it runs long.
using TextBuffer = QVarLengthArray<char, 512>;
/// The same text as oidText(), written into `buffer`; the view points into it.
QByteArrayView oidText(const SubIds &subIds, TextBuffer &buffer);

/// A whole decimal number as typed: optional sign, digits, blanks around allowed; nothing otherwise.
std::optional<std::int64_t> parseWhole(QByteArrayView text);

/// Signed 32-bit reading of INTEGER content: beyond four octets the earliest are pushed out.
std::int32_t decodeInt32(QByteArrayView content);
/// Unsigned 32-bit reading of Counter, Gauge and TimeTicks content, truncated the same way.
std::uint32_t decodeUInt32(QByteArrayView content);
/// Unsigned 64-bit reading of Counter64 content, truncated the same way.
std::uint64_t decodeUInt64(QByteArrayView content);

} // namespace Snmp::Ber
