#pragma once

#include <QDateTime>

namespace Monitor {

/// The current local date and time; tests hand in a clock they move themselves.
class Clock {
public:
    virtual ~Clock() = default;
    /// Local date and time now.
    virtual QDateTime now() const = 0;
};

/// The computer's own clock.
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

} // namespace Monitor
