#pragma once

#include <QDateTime>
#include <chrono>
#include <cstdint>
#include <optional>

namespace Monitor {

/// The current local date and time, and a clock that only moves forward; tests hand in a clock they
/// move themselves.
class Clock {
public:
    virtual ~Clock() = default;
    /// Local date and time now.
    virtual QDateTime now() const = 0;
    /// Milliseconds on a clock that no setting of the computer's clock moves (none: not kept), for
    /// the time between two readings of one run.
    virtual std::optional<std::int64_t> steadyMs() const { return std::nullopt; }
};

/// The computer's own clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
    std::optional<std::int64_t> steadyMs() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

} // namespace Monitor
