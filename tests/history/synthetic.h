/*
 * Fills a store with a repeatable record: the values come from sines of the time instead of random
 * numbers, so the same arguments give the same samples. One loop carries the state of the last
 * drop. The sample that starts a drop writes both the drop and its recovery at once, and the
 * samples after it read as down until that recovery time has passed.
 */
#pragma once

#include <cmath>
#include <cstdint>

#include "history/events.h"
#include "history/store.h"

namespace HistoryTest {

/// A made-up line: a sample every `step` seconds from `from` to `to`, the noise margin swinging
/// through the day, and a drop of each kind now and then (every `dropEvery` samples; 0: none), each
/// with the dip in the margin before it.
inline int fillSynthetic(History::Store &store, std::int64_t from, std::int64_t to, std::int64_t step = 60,
                         int dropEvery = 0) {
    using namespace History;
    int count = 0;
    int dropIndex = 0;
    std::int64_t downUntil = 0;
    EventKind open = EventKind::AdslLoss;
    for (std::int64_t at = from; at < to; at += step, ++count) {
        const double day = std::sin(static_cast<double>(at % 86400) / 86400.0 * 2 * M_PI);
        const double noise = std::sin(static_cast<double>(at) * 0.37) * 0.4;
        Sample s;
        s.at = at;
        const bool down = at < downUntil;
        // Counts down to the sample that drops: with `dropEvery` 100, sample 90 gives 10 and no
        // dip, sample 99 gives 1 and a dip of 4.5. The 1000 keeps the dip at 0 when no drops are
        // wanted.
        const int beforeDrop = dropEvery ? static_cast<int>(dropEvery - count % dropEvery) : 1000;
        const double dip = beforeDrop <= 10 ? (10 - beforeDrop) * 0.5 : 0;
        s.downSnr = 9.0 + 2.5 * day + noise - dip;
        s.upSnr = 13.0 + 1.0 * day + noise / 2;
        s.downAttenuation = 32.0 + 0.5 * day;
        s.upAttenuation = 18.0 + 0.2 * day;
        s.downPower = 19;
        s.upPower = 12;
        s.downKbps = down ? std::optional<double>() : std::optional<double>(8128 - (dip > 0 ? 256 : 0));
        s.upKbps = down ? std::optional<double>() : std::optional<double>(832);
        s.adslState = down && open == EventKind::AdslLoss ? 0 : 2;
        s.pppState = down ? 2 : 1;
        s.uptimeTicks = static_cast<std::uint64_t>(at - from) * 100;
        s.addedBytes = down ? 0 : 2.0e6 * (1.2 + day);
        s.ledgerDecision = QStringLiteral("growth");
        store.addSample(s);
        if (dropEvery && count % dropEvery == dropEvery - 1 && !down) {
            static const EventKind kinds[] = {EventKind::AdslLoss, EventKind::PppLoss, EventKind::NoAnswer,
                                              EventKind::RouterRestart};
            open = kinds[dropIndex++ % 4];
            // `dropIndex` has already moved on, so the first outage is 3 steps. With a 60 second
            // step the drop lies 30 seconds after this sample and the recovery 210, which leaves
            // the samples at 60, 120 and 180 down.
            const std::int64_t outage = step * (2 + dropIndex % 5);
            store.addEvent(Event{at + step / 2, open, {}, {}, {}, false});
            store.addEvent(Event{at + step / 2 + outage, EventKind::Recovery, outage, open, {}, false});
            downUntil = at + step / 2 + outage;
        }
    }
    return count;
}

} // namespace HistoryTest
