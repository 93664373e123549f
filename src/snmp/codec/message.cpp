/*
 * Turns SNMP requests into BER octets, reads datagrams back into messages, and judges whether an
 * answer belongs to a request and whether its values have a possible length. Requests go through
 * encodeSingle(), which measures first and then writes once; a Message with any number of bindings
 * goes through appendBinding() and wrapMessage(), which nest buffers from the inside out. Parsing
 * happens in one place, decodeMessageView(), and decodeMessage() copies the views it gives into a
 * message that owns its data. Nothing is remembered between calls: a caller decodes, asks
 * answers(), and then asks valueProblem() before it uses the bindings.
 */
#include "message.h"

#include <cstring>
#include <iterator>

namespace Snmp {

namespace {

// A BER length stands before its content, so the pair is built in a buffer of its own and wrapped
// once its size is known. The result is appended, so the bindings keep the order of the calls.
void appendBinding(QByteArray &bindings, const Ber::SubIds &name, std::uint8_t tag, QByteArrayView content) {
    QByteArray binding;
    Ber::appendTlv(binding, Ber::ObjectId, Ber::oidContent(name));
    Ber::appendTlv(binding, tag, content);
    Ber::appendTlv(bindings, Ber::Sequence, binding);
}

// Builds from the inside out: the PDU must be complete before the body can state its length, and
// the body before the outer Sequence can. The field order is the one decodeMessageView() reads
// back. `bindings` is the content of the list, without its own Sequence header.
QByteArray wrapMessage(std::int32_t version, QByteArrayView community, std::uint8_t pduType,
                       std::int32_t requestId, std::int32_t errorStatus, std::int32_t errorIndex,
                       QByteArrayView bindings) {
    QByteArray pdu;
    Ber::appendTlv(pdu, Ber::Integer, Ber::integerContent(requestId));
    Ber::appendTlv(pdu, Ber::Integer, Ber::integerContent(errorStatus));
    Ber::appendTlv(pdu, Ber::Integer, Ber::integerContent(errorIndex));
    Ber::appendTlv(pdu, Ber::Sequence, bindings);

    QByteArray body;
    Ber::appendTlv(body, Ber::Integer, Ber::integerContent(version));
    Ber::appendTlv(body, Ber::OctetString, community);
    Ber::appendTlv(body, pduType, pdu);

    QByteArray out;
    // Room for one tag octet and up to three length octets, enough for a body of 65535 octets
    // without a second allocation. It is only a hint: a larger body still encodes.
    out.reserve(body.size() + 4);
    Ber::appendTlv(out, Ber::Sequence, body);
    return out;
}

// Takes the next element and gives it back only when it has the tag wanted. The element is
// consumed either way, so a caller can't try another tag on the same one; a missing element and a
// wrong tag look alike.
std::optional<Ber::Tlv> expect(Ber::Reader &reader, std::uint8_t tag) {
    auto tlv = reader.next();
    if (!tlv || tlv->tag != tag)
        return std::nullopt;
    return tlv;
}

// A walk encodes one of these per cell, so it is written in one pass into one buffer sized up
// front; the result is the same as encodeMessage() gives for the same request.
void encodeSingle(QByteArray &out, std::int32_t version, QByteArrayView community, std::uint8_t pduType,
                  std::int32_t requestId, std::int32_t second, std::int32_t third, const Ber::SubIds &name,
                  const RequestValue &value) {
    const qsizetype oid = Ber::oidContentSize(name);
    // A 32-bit integer needs at most four content octets, so eight are ample. The views made below
    // point into these buffers and are good only until this function returns.
    char versionBuffer[8], idBuffer[8], secondBuffer[8], thirdBuffer[8];
    // The content runs from the returned start to the end of the buffer: a one-octet number starts
    // at buffer + 7 and gives a view of length 1.
    const auto view = [](const char *start, const char(&buffer)[8]) {
        return QByteArrayView(start, buffer + 8 - start);
    };
    const QByteArrayView versionContent = view(Ber::integerOctets(version, versionBuffer), versionBuffer);
    const QByteArrayView id = view(Ber::integerOctets(requestId, idBuffer), idBuffer);
    const QByteArrayView secondContent = view(Ber::integerOctets(second, secondBuffer), secondBuffer);
    const QByteArrayView thirdContent = view(Ber::integerOctets(third, thirdBuffer), thirdBuffer);
    const auto tlv = [](qsizetype content) { return 1 + Ber::lengthSize(content) + content; };
    // Sizes are summed from the innermost element outwards; `binding`, `pdu` and `body` are
    // content lengths, `list` includes its header. For community "public", name 1.3.6.1.2.1 (5
    // octets), a Null value and one-octet integers: binding 7 + 2 = 9, list 13, pdu 3 + 3 + 3 + 13
    // = 22, body 3 + 8 + 24 = 35, message 37.
    const qsizetype binding = tlv(oid) + tlv(value.content.size());
    const qsizetype list = tlv(tlv(binding));
    const qsizetype pdu = tlv(id.size()) + tlv(secondContent.size()) + tlv(thirdContent.size()) + list;
    const qsizetype body = tlv(versionContent.size()) + tlv(community.size()) + tlv(pdu);

    // Sets the exact final size, because the writes below go through a raw pointer and don't grow
    // the buffer. Old content is overwritten, so `community` must not be a view into `out`.
    out.resize(tlv(body));
    char *p = out.data();
    const auto header = [&p](std::uint8_t tag, qsizetype length) {
        *p++ = static_cast<char>(tag);
        p = Ber::putLength(p, length);
    };
    const auto bytes = [&p](QByteArrayView data) {
        // An empty view may hold a null pointer, which memcpy must not be given even for a length
        // of zero.
        if (!data.isEmpty())
            std::memcpy(p, data.data(), static_cast<size_t>(data.size()));
        p += data.size();
    };
    const auto integer = [&](QByteArrayView content) {
        header(Ber::Integer, content.size());
        bytes(content);
    };
    // From here the order must mirror the sums above: a field added or resized in one place has to
    // change in the other, or the lengths written no longer match the content.
    header(Ber::Sequence, body);
    integer(versionContent);
    header(Ber::OctetString, community.size());
    bytes(community);
    header(pduType, pdu);
    integer(id);
    integer(secondContent);
    integer(thirdContent);
    // The list's content is the whole binding with its header, the binding's content only the name
    // and value: 11 and then 9 in the example above.
    header(Ber::Sequence, tlv(binding));
    header(Ber::Sequence, binding);
    header(Ber::ObjectId, oid);
    p = Ber::putOidContent(p, name);
    header(value.tag, value.content.size());
    bytes(value.content);
    // Checks in debug builds that the writing pass filled exactly what the measuring pass counted.
    Q_ASSERT(p == out.constData() + out.size());
}

} // namespace

QByteArray encodeRequest(QByteArrayView community, std::uint8_t pduType, std::int32_t requestId,
                         const Ber::SubIds &name, const RequestValue &value, Version version) {
    // error-status and error-index are 0 in every request.
    QByteArray out;
    encodeSingle(out, versionField(version), community, pduType, requestId, 0, 0, name, value);
    return out;
}

void encodeRequest(QByteArray &out, QByteArrayView community, std::uint8_t pduType, std::int32_t requestId,
                   const Ber::SubIds &name, Version version) {
    // The empty braces make a default RequestValue: the Null tag with no content, as a request
    // that only asks for a value carries.
    encodeSingle(out, versionField(version), community, pduType, requestId, 0, 0, name, {});
}

QByteArray encodeBulkRequest(QByteArrayView community, std::int32_t requestId, const Ber::SubIds &name,
                             std::int32_t maxRepetitions) {
    QByteArray out;
    encodeBulkRequest(out, community, requestId, name, maxRepetitions);
    return out;
}

void encodeBulkRequest(QByteArray &out, QByteArrayView community, std::int32_t requestId,
                       const Ber::SubIds &name, std::int32_t maxRepetitions) {
    // The version is fixed because GetBulkRequest does not exist in version 1.
    encodeSingle(out, versionField(Version::V2c), community, Ber::GetBulkRequest, requestId, 0,
                 maxRepetitions, name, {});
}

QByteArray encodeMessage(const Message &message) {
    QByteArray bindings;
    for (const auto &b : message.bindings)
        appendBinding(bindings, b.name, b.tag, b.content);
    return wrapMessage(message.version, message.community, message.pduType, message.requestId,
                       message.errorStatus, message.errorIndex, bindings);
}

// Walks the nesting from the outside in, each Reader confined to the content of the element around
// it. Any missing or mistyped part refuses the whole datagram, so a caller never sees a
// half-filled message.
std::optional<MessageView> decodeMessageView(QByteArrayView datagram) {
    Ber::Reader top(datagram);
    const auto outer = expect(top, Ber::Sequence);
    if (!outer)
        return std::nullopt;

    Ber::Reader body(outer->content);
    const auto version = expect(body, Ber::Integer);
    const auto community = expect(body, Ber::OctetString);
    // Read without a wanted tag, since the PDU type is the caller's to judge. In the test below
    // 0xA2 passes, while 0xBF is refused: low five bits all set announce a tag of more than one
    // octet.
    const auto pdu = body.next();
    // Any context-specific constructed tag is a PDU (0xA0 to 0xBE).
    if (!version || !community || !pdu || (pdu->tag & 0xE0) != 0xA0 || (pdu->tag & 0x1F) == 0x1F)
        return std::nullopt;

    // Built inside the optional, so the inline room for 32 bindings is not filled in a local first
    // and then copied.
    std::optional<MessageView> message(std::in_place);
    message->version = Ber::decodeInt32(version->content);
    message->community = community->content;
    message->pduType = pdu->tag;

    Ber::Reader fields(pdu->content);
    const auto requestId = expect(fields, Ber::Integer);
    const auto errorStatus = expect(fields, Ber::Integer);
    const auto errorIndex = expect(fields, Ber::Integer);
    const auto list = expect(fields, Ber::Sequence);
    // A version 1 Trap passes the tag test above but ends here, as its first field is an object
    // identifier and not an integer.
    if (!requestId || !errorStatus || !errorIndex || !list)
        return std::nullopt;
    message->requestId = Ber::decodeInt32(requestId->content);
    message->errorStatus = Ber::decodeInt32(errorStatus->content);
    message->errorIndex = Ber::decodeInt32(errorIndex->content);

    Ber::Reader bindings(list->content);
    // An empty list is accepted and gives a message with no bindings, so callers must check before
    // taking the first one.
    while (!bindings.atEnd()) {
        const auto entry = expect(bindings, Ber::Sequence);
        if (!entry)
            return std::nullopt;
        Ber::Reader pair(entry->content);
        const auto name = expect(pair, Ber::ObjectId);
        const auto value = pair.next();
        // The completeness check keeps the promise BindingView makes for its name, so later
        // decoding does not meet a sub-identifier cut off in the middle.
        if (!name || !value || !Ber::oidComplete(name->content))
            return std::nullopt;
        message->bindings.append(BindingView{name->content, value->tag, value->content});
    }
    return message;
}

// Leaves all checking to decodeMessageView() and then copies, so the result may outlive the
// datagram. Names are also expanded here from content octets to sub-identifiers.
std::optional<Message> decodeMessage(QByteArrayView datagram) {
    const auto view = decodeMessageView(datagram);
    if (!view)
        return std::nullopt;
    Message message;
    message.version = view->version;
    message.community = view->community.toByteArray();
    message.pduType = view->pduType;
    message.requestId = view->requestId;
    message.errorStatus = view->errorStatus;
    message.errorIndex = view->errorIndex;
    message.bindings.reserve(view->bindings.size());
    for (const auto &binding : view->bindings) {
        Binding decoded;
        Ber::decodeOid(binding.name, decoded.name);
        decoded.tag = binding.tag;
        decoded.content = binding.content.toByteArray();
        message.bindings.append(std::move(decoded));
    }
    return message;
}

std::optional<RequestValue> setValue(QByteArrayView text, ValueType type) {
    switch (type) {
    case ValueType::Integer: {
        // A text that is not a 32-bit whole number is sent as 0.
        const auto whole = Ber::parseWhole(text);
        // The range is tested before the cast, so 2147483648 becomes 0 and does not wrap to a
        // negative number.
        const auto value =
            (whole && *whole >= INT32_MIN && *whole <= INT32_MAX) ? static_cast<std::int32_t>(*whole) : 0;
        return RequestValue{Ber::Integer, Ber::integerContent(value)};
    }
    case ValueType::OctetString:
        return RequestValue{Ber::OctetString, text.toByteArray()};
    case ValueType::IpAddress: {
        QByteArray octets(4, '\0');
        qsizetype start = 0;
        for (int i = 0; i < 4; ++i) {
            const qsizetype dot = text.indexOf('.', start);
            const qsizetype end = dot < 0 ? text.size() : dot;
            if (start <= text.size()) {
                const auto part = Ber::parseWhole(text.sliced(start, end - start));
                octets[i] = static_cast<char>(part ? (static_cast<std::uint64_t>(*part) & 0xFF) : 0);
            }
            // One past the end marks the text as used up, which the test above turns into a skip;
            // slicing there would be out of range. A start equal to the size is still valid: it is
            // the empty part after a final dot.
            start = dot < 0 ? text.size() + 1 : dot + 1;
        }
        return RequestValue{Ber::IpAddress, octets};
    }
    default:
        return std::nullopt;
    }
}

// Only refuses; the value itself comes from setValue(), whose fallbacks for bad numbers are then
// out of reach. An OCTET STRING passes with any text, and an unsupported type is turned down by
// setValue().
std::optional<RequestValue> exactSetValue(QByteArrayView text, ValueType type) {
    if (type == ValueType::Integer) {
        const auto whole = Ber::parseWhole(text);
        if (!whole || *whole < INT32_MIN || *whole > INT32_MAX)
            return std::nullopt;
    } else if (type == ValueType::IpAddress) {
        int parts = 1;
        int digits = 0;
        int part = 0;
        for (const char c : text) {
            if (c == '.') {
                // Refuses an empty part, as in "1..2.3" or a leading dot.
                if (digits == 0)
                    return std::nullopt;
                ++parts;
                digits = 0;
                part = 0;
                continue;
            }
            // At most three digits a part, so `part` cannot overflow however long the text is.
            if (c < '0' || c > '9' || ++digits > 3)
                return std::nullopt;
            part = part * 10 + (c - '0');
            if (part > 255)
                return std::nullopt;
        }
        // The last part has no dot after it to trigger the check in the loop: "1.2.3." counts four
        // parts but ends with no digits. An empty text fails the same way.
        if (digits == 0 || parts != 4)
            return std::nullopt;
    }
    return setValue(text, type);
}

QByteArray errorStatusName(std::int32_t errorStatus) {
    // The position is the error-status number, 0 to 18, so an entry may only be added at the end
    // and none reordered.
    static constexpr const char *names[] = {"noError",
                                            "tooBig",
                                            "noSuchName",
                                            "badValue",
                                            "readOnly",
                                            "genErr",
                                            "noAccess",
                                            "wrongType",
                                            "wrongLength",
                                            "wrongEncoding",
                                            "wrongValue",
                                            "noCreation",
                                            "inconsistentValue",
                                            "resourceUnavailable",
                                            "commitFailed",
                                            "undoFailed",
                                            "authorizationError",
                                            "notWritable",
                                            "inconsistentName"};
    if (errorStatus < 0 || errorStatus >= static_cast<std::int32_t>(std::size(names)))
        return {};
    return names[errorStatus];
}

QString errorStatusText(std::int32_t errorStatus, std::int32_t errorIndex) {
    const QByteArray name = errorStatusName(errorStatus);
    QString numbers = QStringLiteral("error-status %1, index %2").arg(errorStatus).arg(errorIndex);
    // A number without a name is still reported: 19 with index 1 gives "error-status 19, index 1".
    if (name.isEmpty())
        return numbers;
    return QStringLiteral("%1 (%2)").arg(QString::fromLatin1(name), numbers);
}

namespace {

// A template because one message type owns its community and the other views it; the
// QByteArrayView compares the octets of either without a copy. The PDU type alone already rules
// out an echoed request.
template <typename M> bool answersRequest(const M &message, const Expected &expected) {
    return message.pduType == Ber::GetResponse &&
           message.version == static_cast<std::int32_t>(expected.version) &&
           message.requestId == expected.requestId && QByteArrayView(message.community) == expected.community;
}

// The longest content octets of each fixed-size type: an unsigned 32-bit value needs a fifth octet
// only for a leading zero (X.690, 8.3), a Counter64 a ninth alike.
QString contentProblem(std::uint8_t tag, QByteArrayView content) {
    struct Limit {
        qsizetype most;
        const char *type;
        std::uint8_t tag;
        bool isUnsigned;
    };
    static constexpr Limit limits[] = {{4, "INTEGER", Ber::Integer, false},
                                       {5, "Counter32", Ber::Counter, true},
                                       {5, "Gauge32", Ber::Gauge, true},
                                       {5, "TimeTicks", Ber::TimeTicks, true},
                                       {9, "Counter64", Ber::Counter64, true}};
    if (tag == Ber::IpAddress) {
        if (content.size() != 4)
            return QStringLiteral("an IpAddress of %1 octets").arg(content.size());
        return {};
    }
    for (const Limit &limit : limits) {
        if (limit.tag != tag)
            continue;
        // The size is compared first, so front() is only reached on content that is not empty. A
        // Counter32 of 4294967295 arrives as 00 FF FF FF FF and fits; 01 00 00 00 00 has five
        // octets too but exceeds 32 bits and is refused. No content at all is refused for each
        // type in the table.
        const bool fits = !content.isEmpty() &&
                          (content.size() < limit.most ||
                           (content.size() == limit.most && (!limit.isUnsigned || content.front() == 0)));
        if (fits)
            return {};
        return QStringLiteral("a %1 of %2 octets").arg(QLatin1String(limit.type)).arg(content.size());
    }
    // Types outside the table, such as OCTET STRING, have no length to break here.
    return {};
}

template <typename M> QString firstValueProblem(const M &message) {
    for (const auto &binding : message.bindings) {
        // An empty string means no problem, so each text made for a fault must be non-empty. The
        // wording is a noun phrase because the table walk puts "got" in front of it.
        if (QString problem = contentProblem(binding.tag, binding.content); !problem.isEmpty())
            return QStringLiteral("a malformed answer: %1").arg(problem);
    }
    return {};
}

} // namespace

// The templates are local to this source, so the header offers one plain overload for each message
// type, here and for valueProblem().
bool answers(const MessageView &message, const Expected &expected) {
    return answersRequest(message, expected);
}

bool answers(const Message &message, const Expected &expected) {
    return answersRequest(message, expected);
}

QString valueProblem(const MessageView &message) {
    return firstValueProblem(message);
}

QString valueProblem(const Message &message) {
    return firstValueProblem(message);
}

} // namespace Snmp
