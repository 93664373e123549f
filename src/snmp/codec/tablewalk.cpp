#include "tablewalk.h"

#include <algorithm>

#include "snmp/codec/message.h"
#include "snmp/codec/valuetext.h"

namespace Snmp {

namespace {

// Lexicographic order of two identifiers, sub-identifier by sub-identifier.
bool greater(const Ber::SubIds &a, const Ber::SubIds &b) {
    return std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end());
}

QString stopped(const TableRowsBuilder &rows, const QString &why) {
    return QStringLiteral("the walk of %1 %2; stopped").arg(QString::fromLatin1(rows.base()), why);
}

// Takes one binding of an answer into the walk: Next when it was added, Done when it ends the walk,
// Failed past a bound.
WalkStep takeCell(const BindingView &binding, Ber::SubIds &asked, TableRowsBuilder &rows,
                  const WalkLimits &limits) {
    Ber::SubIds reached;
    Ber::decodeOid(binding.name, reached);
    // An agent at the end of its view answers with the identifier it was given: the walk is
    // complete. So is any answer that does not move forward.
    if (!greater(reached, asked))
        return {WalkVerdict::Done, {}};
    Ber::TextBuffer nameBuffer;
    const QByteArrayView name = Ber::oidText(reached, nameBuffer);
    if (!rows.inside(name))
        return {WalkVerdict::Done, {}};
    // The wire form carries the first two arcs in one sub-identifier.
    if (reached.size() + 1 > limits.maxArcs) {
        return {WalkVerdict::Failed,
                stopped(rows, QStringLiteral("reached an identifier of more than %1 sub-identifiers")
                                  .arg(limits.maxArcs))};
    }
    asked = reached;
    Ber::TextBuffer valueBuffer;
    rows.add(name, SnmpValueText(binding.tag, binding.content, valueBuffer));
    if (rows.cellCount() >= limits.maxCells)
        return {WalkVerdict::Failed,
                stopped(rows, QStringLiteral("went on past %1 cells").arg(limits.maxCells))};
    if (rows.byteCount() > limits.maxBytes)
        return {WalkVerdict::Failed,
                stopped(rows, QStringLiteral("went on past %1 bytes").arg(limits.maxBytes))};
    return {WalkVerdict::Next, {}};
}

} // namespace

WalkStep walkStep(QByteArrayView datagram, std::int32_t requestId, Ber::SubIds &asked, TableRowsBuilder &rows,
                  const WalkLimits &limits) {
    const auto message = decodeMessageView(datagram);
    if (!message)
        return {WalkVerdict::Malformed, {}};
    // A late or duplicated answer to an earlier request is not this request's answer.
    if (message->requestId != requestId)
        return {WalkVerdict::Ignored, {}};
    if (message->bindings.isEmpty())
        return {WalkVerdict::Done, {}};
    return takeCell(message->bindings.front(), asked, rows, limits);
}

WalkStep bulkWalkStep(QByteArrayView datagram, std::int32_t requestId, Ber::SubIds &asked,
                      TableRowsBuilder &rows, const WalkLimits &limits) {
    const auto message = decodeMessageView(datagram);
    if (!message)
        return {WalkVerdict::Malformed, {}};
    if (message->requestId != requestId)
        return {WalkVerdict::Ignored, {}};
    // An error answer (RFC 3416, 4.2.3: genErr, or tooBig even for one binding) carries no successors:
    // the walk ends there, as the GetNext walk ends at a v1 error answer.
    if (message->errorStatus != 0 || message->bindings.isEmpty())
        return {WalkVerdict::Done, {}};
    for (const auto &binding : message->bindings) {
        // A v2c agent marks the end of its view with endOfMibView in place of a value.
        if (binding.tag == Ber::EndOfMibView)
            return {WalkVerdict::Done, {}};
        auto step = takeCell(binding, asked, rows, limits);
        if (step.verdict != WalkVerdict::Next)
            return step;
    }
    return {WalkVerdict::Next, {}};
}

} // namespace Snmp
