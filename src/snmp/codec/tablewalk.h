#pragma once

#include <QByteArrayView>
#include <QString>
#include <cstdint>

#include "snmp/codec/ber.h"
#include "snmp/codec/tablerows.h"

namespace Snmp {

/// How far one walk may go: past any of these it stops with a failure.
struct WalkLimits {
    qsizetype maxCells = 1'000'000;
    qsizetype maxBytes = qsizetype(64) * 1024 * 1024; ///< row text and row keys together
    qsizetype maxArcs = 128; ///< of one identifier; SNMP allows no more (RFC 2578, 3.5)
};

/// What one datagram means to a walk waiting for the answer to its GetNext.
enum class WalkVerdict {
    Ignored,   ///< not the answer to this request (another request-id): keep waiting
    Next,      ///< one more cell gathered: ask for the one after it
    Done,      ///< the walk is complete
    Failed,    ///< the walk stops; the reason says why
    Malformed, ///< not an SNMP message
};

/// The verdict on one datagram, with the reason for a failure.
struct WalkStep {
    WalkVerdict verdict = WalkVerdict::Ignored;
    QString error;
};

/// Judges `datagram`, received while waiting for the answer to the GetNext of `asked` numbered
/// `requestId`. On Next the cell is added to `rows` and `asked` becomes its identifier.
WalkStep walkStep(QByteArrayView datagram, std::int32_t requestId, Ber::SubIds &asked, TableRowsBuilder &rows,
                  const WalkLimits &limits);

} // namespace Snmp
