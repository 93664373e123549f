// Plays a sequence of datagrams cut from the input to a GetBulk walk, as if each came back from the
// agent while the walk waited, and checks that the walk stays within its bounds and only moves forward.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "snmp/codec/ber.h"
#include "snmp/codec/tablerows.h"
#include "snmp/codec/tablewalk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const Snmp::WalkLimits limits{32, 1024, 24};
    Snmp::TableRowsBuilder rows("1.3.6.1.2.1");
    auto asked = *Snmp::Ber::parseOidText("1.3.6.1.2.1");
    std::int32_t requestId = 2;

    // Each datagram is its length in two octets, then that many octets (fewer at the end of the input).
    std::size_t pos = 0;
    while (pos + 2 <= size) {
        const std::size_t length =
            std::min<std::size_t>((std::size_t(data[pos]) << 8) | data[pos + 1], size - pos - 2);
        pos += 2;
        const QByteArrayView datagram(reinterpret_cast<const char *>(data + pos),
                                      static_cast<qsizetype>(length));
        pos += length;

        const Snmp::Ber::SubIds before = asked;
        const qsizetype cellsBefore = rows.cellCount();
        const auto step = Snmp::bulkWalkStep(
            datagram, Snmp::Expected{Snmp::Version::V2c, "public", requestId}, asked, rows, limits);
        // Only a failure gives a reason; the cell count never falls and stays within its bound.
        if ((step.verdict == Snmp::WalkVerdict::Failed) == step.error.isEmpty() ||
            rows.cellCount() < cellsBefore || rows.cellCount() > limits.maxCells)
            __builtin_trap();
        if (step.verdict == Snmp::WalkVerdict::Ignored || step.verdict == Snmp::WalkVerdict::Malformed) {
            if (asked != before || rows.cellCount() != cellsBefore)
                __builtin_trap();
            continue;
        }
        // Whatever was added moved the walk forward.
        if (rows.cellCount() > cellsBefore &&
            !std::lexicographical_compare(before.begin(), before.end(), asked.begin(), asked.end()))
            __builtin_trap();
        if (step.verdict != Snmp::WalkVerdict::Next)
            break;
        if (asked.size() + 1 > limits.maxArcs || rows.byteCount() > limits.maxBytes)
            __builtin_trap();
        ++requestId;
    }
    return 0;
}
