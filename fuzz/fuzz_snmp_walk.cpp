// Plays a sequence of datagrams cut from the input to a walk, as if each came back from the agent
// while the walk waited, and checks that the walk stays within its bounds and only moves forward.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "snmp/codec/ber.h"
#include "snmp/codec/tablerows.h"
#include "snmp/codec/tablewalk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // Bounds small enough for the fuzzer to reach them with inputs of a few kilobytes.
    const Snmp::WalkLimits limits{32, 1024, 24};
    Snmp::TableRowsBuilder rows("1.3.6.1.2.1");
    auto asked = *Snmp::Ber::parseOidText("1.3.6.1.2.1");
    std::int32_t requestId = 2;
    int waited = 0;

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
        const auto step = Snmp::walkStep(datagram, Snmp::Expected{Snmp::Version::V1, "public", requestId},
                                         asked, rows, limits);
        ++waited;
        if (step.verdict != Snmp::WalkVerdict::Next) {
            // Only a failure at the cell or byte bound keeps the cell that reached it; only a
            // failure gives a reason.
            const qsizetype kept = rows.cellCount() - cellsBefore;
            if (kept < 0 || kept > (step.verdict == Snmp::WalkVerdict::Failed ? 1 : 0) ||
                (step.verdict == Snmp::WalkVerdict::Failed) == step.error.isEmpty())
                __builtin_trap();
            if (step.verdict == Snmp::WalkVerdict::Ignored) {
                if (asked != before)
                    __builtin_trap();
                continue;
            }
            break;
        }
        // A step forward: further along, not too long, and within every bound.
        if (!std::lexicographical_compare(before.begin(), before.end(), asked.begin(), asked.end()))
            __builtin_trap();
        if (asked.size() + 1 > limits.maxArcs || rows.cellCount() != cellsBefore + 1 ||
            rows.cellCount() >= limits.maxCells || rows.byteCount() > limits.maxBytes)
            __builtin_trap();
        ++requestId;
    }
    if (waited > 0 && rows.cellCount() > waited)
        __builtin_trap();
    return 0;
}
