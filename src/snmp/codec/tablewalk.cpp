#include "tablewalk.h"

#include <algorithm>
#include <optional>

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
// Failed past a bound or when the walk would not move forward.
WalkStep takeCell(const BindingView &binding, Ber::SubIds &asked, TableRowsBuilder &rows,
                  const WalkLimits &limits) {
    Ber::SubIds reached;
    Ber::decodeOid(binding.name, reached);
    Ber::TextBuffer nameBuffer;
    const QByteArrayView name = Ber::oidText(reached, nameBuffer);
    if (!rows.inside(name))
        return {WalkVerdict::Done, {}};
    // An agent that answers with an identifier not after the one asked would walk in circles.
    if (!greater(reached, asked))
        return {WalkVerdict::Failed,
                stopped(rows, QStringLiteral("met OID not increasing: %1 after %2")
                                  .arg(QString::fromLatin1(name), QString::fromLatin1(Ber::oidText(asked))))};
    // The wire form carries the first two arcs in one sub-identifier.
    if (reached.size() + 1 > limits.maxArcs) {
        return {WalkVerdict::Failed,
                stopped(rows, QStringLiteral("reached an identifier of more than %1 sub-identifiers")
                                  .arg(limits.maxArcs))};
    }
    asked = reached;
    Ber::TextBuffer valueBuffer;
    rows.add(name, SnmpValueText(binding.tag, binding.content, valueBuffer), binding.tag);
    if (rows.cellCount() >= limits.maxCells)
        return {WalkVerdict::Failed,
                stopped(rows, QStringLiteral("went on past %1 cells").arg(limits.maxCells))};
    if (rows.byteCount() > limits.maxBytes)
        return {WalkVerdict::Failed,
                stopped(rows, QStringLiteral("went on past %1 bytes").arg(limits.maxBytes))};
    return {WalkVerdict::Next, {}};
}

// What an answer that is this request's own says before its bindings are taken: nothing (go on),
// or the end or failure of the walk.
std::optional<WalkStep> judgeAnswer(const MessageView &message, const Expected &expected,
                                    const TableRowsBuilder &rows) {
    // In version 1 an agent past the end of its view answers noSuchName (RFC 1157, 4.1.3).
    if (expected.version == Version::V1 && message.errorStatus == 2)
        return WalkStep{WalkVerdict::Done, {}};
    if (message.errorStatus != 0)
        return WalkStep{WalkVerdict::Failed,
                        stopped(rows, QStringLiteral("was refused: %1")
                                          .arg(errorStatusText(message.errorStatus, message.errorIndex)))};
    if (QString problem = valueProblem(message); !problem.isEmpty())
        return WalkStep{WalkVerdict::Failed, stopped(rows, QStringLiteral("got %1").arg(problem))};
    if (message.bindings.isEmpty())
        return WalkStep{WalkVerdict::Failed, stopped(rows, QStringLiteral("got an answer with no binding"))};
    return std::nullopt;
}

} // namespace

WalkStep walkStep(QByteArrayView datagram, const Expected &expected, Ber::SubIds &asked,
                  TableRowsBuilder &rows, const WalkLimits &limits) {
    const auto message = decodeMessageView(datagram);
    if (!message)
        return {WalkVerdict::Malformed, {}};
    // A late or duplicated answer to an earlier request, an echo or a stranger's datagram is not
    // this request's answer.
    if (!answers(*message, expected))
        return {WalkVerdict::Ignored, {}};
    if (auto verdict = judgeAnswer(*message, expected, rows))
        return *verdict;
    const auto &binding = message->bindings.front();
    if (binding.tag == Ber::EndOfMibView)
        return {WalkVerdict::Done, {}};
    return takeCell(binding, asked, rows, limits);
}

WalkStep bulkWalkStep(QByteArrayView datagram, const Expected &expected, Ber::SubIds &asked,
                      TableRowsBuilder &rows, const WalkLimits &limits) {
    const auto message = decodeMessageView(datagram);
    if (!message)
        return {WalkVerdict::Malformed, {}};
    if (!answers(*message, expected))
        return {WalkVerdict::Ignored, {}};
    // An error answer (RFC 3416, 4.2.3: genErr, or tooBig even for one binding) carries no
    // successors: the walk fails there, as snmpbulkwalk does.
    if (auto verdict = judgeAnswer(*message, expected, rows))
        return *verdict;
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
