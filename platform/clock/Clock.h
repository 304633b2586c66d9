#pragma once
// The local wall clock, behind an interface so time-dependent logic can be tested at a chosen moment.
#include <QDateTime>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date and time now.
    virtual QDateTime now() const = 0;
    // Seconds since local midnight, fractions included, in single precision (the form timers are kept in).
    float secondsSinceMidnight() const;

    // The process-wide real clock.
    static std::shared_ptr<Clock> system();
};

} // namespace platform
