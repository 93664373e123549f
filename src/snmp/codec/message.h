#pragma once

#include <QByteArray>
#include <QList>
#include <QVarLengthArray>
#include <cstdint>
#include <optional>

#include "snmp/codec/ber.h"
#include "snmp/codec/version.h"

/// SNMP version 1 (RFC 1157) and v2c (RFC 1901, RFC 3416) messages: one request with one binding,
/// any response.
namespace Snmp {

/// One variable binding of a decoded message.
struct Binding {
    Ber::SubIds name;     ///< the object identifier as sub-identifiers
    std::uint8_t tag = 0; ///< the value's first identifier octet
    QByteArray content;   ///< the value's content octets
    QByteArray nameText() const { return Ber::oidText(name); }
};

/// A decoded SNMP message of any PDU type.
struct Message {
    std::int32_t version = 0;
    QByteArray community;
    std::uint8_t pduType = 0;
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    QList<Binding> bindings;
};

/// A binding as it stands in a datagram: views into it, nothing copied.
struct BindingView {
    QByteArrayView name;  ///< the object identifier's content octets, its last sub-identifier complete
    std::uint8_t tag = 0; ///< the value's first identifier octet
    QByteArrayView content;
};

/// A decoded SNMP message whose strings and bindings are views into the datagram it came from.
struct MessageView {
    std::int32_t version = 0;
    QByteArrayView community;
    std::uint8_t pduType = 0;
    std::int32_t requestId = 0;
    std::int32_t errorStatus = 0;
    std::int32_t errorIndex = 0;
    QVarLengthArray<BindingView, 32> bindings;
};

/// The value of a request's single binding.
struct RequestValue {
    std::uint8_t tag = Ber::Null;
    QByteArray content;
};

/// Encodes a request with one binding; a version 1 message (version field 0) unless asked otherwise.
QByteArray encodeRequest(QByteArrayView community, std::uint8_t pduType, std::int32_t requestId,
                         const Ber::SubIds &name, const RequestValue &value = {},
                         Version version = Version::V1);
/// Encodes a v2c GetBulkRequest for the successors of `name`: no non-repeaters and `maxRepetitions`
/// in the places of error-status and error-index (RFC 3416, 4.2.3).
QByteArray encodeBulkRequest(QByteArrayView community, std::int32_t requestId, const Ber::SubIds &name,
                             std::int32_t maxRepetitions);
/// The request encodeRequest() makes for a value-less binding, written over `out`, whose storage it
/// reuses: a walk encodes one per step.
void encodeRequest(QByteArray &out, QByteArrayView community, std::uint8_t pduType, std::int32_t requestId,
                   const Ber::SubIds &name, Version version);
/// The request encodeBulkRequest() makes, written over `out`.
void encodeBulkRequest(QByteArray &out, QByteArrayView community, std::int32_t requestId,
                       const Ber::SubIds &name, std::int32_t maxRepetitions);
/// Encodes any message; the agent side uses it for responses.
QByteArray encodeMessage(const Message &message);
/// Decodes one datagram; nothing when it is not an SNMP message. Never reads outside `datagram`.
std::optional<Message> decodeMessage(QByteArrayView datagram);
/// The same message as decodeMessage() takes, as views into `datagram`, which must outlive it.
std::optional<MessageView> decodeMessageView(QByteArrayView datagram);

/// The value of a set of type INTEGER, OCTET STRING or IpAddress made from text; nothing for any
/// other type.
std::optional<RequestValue> setValue(QByteArrayView text, ValueType type);
/// The value setValue() makes, but only from a text of its type: a whole number within 32 bits for
/// INTEGER, four dotted numbers from 0 to 255 for IpAddress; nothing for any other text.
std::optional<RequestValue> exactSetValue(QByteArrayView text, ValueType type);

/// The name RFC 1157 or RFC 3416 gives an error-status ("readOnly", "notWritable"); empty for a
/// number neither names.
QByteArray errorStatusName(std::int32_t errorStatus);
/// The failure a response's error-status stands for: "genErr (error-status 5, index 1)".
QString errorStatusText(std::int32_t errorStatus, std::int32_t errorIndex);

/// What a datagram must carry to be the response to one request.
struct Expected {
    Version version = Version::V1;
    QByteArrayView community;
    std::int32_t requestId = 0;
};
/// Whether `message` is the response to the request `expected` describes: a Response PDU of the
/// request's version and community with its request-id (RFC 3416, 4.2). Anything else (an echo of
/// the request, a late answer, another community, another version) is not.
bool answers(const MessageView &message, const Expected &expected);
bool answers(const Message &message, const Expected &expected);
/// Empty when every value of `message` is as long as its type allows (a Counter32 of at most five
/// octets, a leading zero octet the only fifth); else what is wrong with the first that is not.
QString valueProblem(const MessageView &message);
QString valueProblem(const Message &message);

} // namespace Snmp
