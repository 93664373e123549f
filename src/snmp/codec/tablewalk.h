#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

#include "snmp/codec/ber.h"
#include "snmp/codec/message.h"
#include "snmp/codec/tablerows.h"

namespace Snmp {

/// How far one walk may go: past any of these it stops with a failure.
struct WalkLimits {
    qsizetype maxCells = 1'000'000;
    qsizetype maxBytes = qsizetype(64) * 1024 * 1024; ///< row text and row keys together
    qsizetype maxArcs = 128; ///< of one identifier; SNMP allows no more (RFC 2578, 3.5)
};

/// What one datagram means to a walk waiting for the answer to its GetNext or GetBulk.
enum class WalkVerdict {
    Ignored,   ///< not the answer to this request (another request-id): keep waiting
    Next,      ///< one more cell (a GetBulk: one or more) gathered: ask for the ones after it
    Done,      ///< the walk is complete
    Failed,    ///< the walk stops; the reason says why
    Malformed, ///< not an SNMP message
};

/// The verdict on one datagram, with the reason for a failure.
struct WalkStep {
    WalkVerdict verdict = WalkVerdict::Ignored;
    QString error;
};

/// Judges `datagram`, received while waiting for the answer to the GetNext of `asked` that
/// `expected` describes. On Next the cell is added to `rows` and `asked` becomes its identifier. The
/// walk is done at the end of the agent's view (noSuchName in version 1, endOfMibView in v2c) and
/// when it leaves the base's subtree; it fails on any other error-status, on a value too long for its
/// type and on an identifier that does not move forward ("OID not increasing").
WalkStep walkStep(QByteArrayView datagram, const Expected &expected, Ber::SubIds &asked,
                  TableRowsBuilder &rows, const WalkLimits &limits);

/// Judges `datagram`, received while waiting for the answer to the GetBulk of `asked` numbered
/// `requestId`. Its bindings are taken in order as a GetNext walk would take them one by one, up to
/// the first that ends the walk (endOfMibView, outside the base, not forward); `asked` becomes the
/// last cell added. The rows come out exactly as the GetNext walk of the same agent makes them.
WalkStep bulkWalkStep(QByteArrayView datagram, const Expected &expected, Ber::SubIds &asked,
                      TableRowsBuilder &rows, const WalkLimits &limits);

} // namespace Snmp
