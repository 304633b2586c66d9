/*
 * Supplies the clock interface's shared parts; the one real clock is created on first use and then
 * handed to every caller.
 */
#include "platform/clock/SystemClock.h"

namespace platform {

float Clock::secondsSinceMidnight() const
{
    return float(now().time().msecsSinceStartOfDay() / 1000.0);
}

std::shared_ptr<Clock> Clock::system()
{
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

QDateTime SystemClock::now() const { return QDateTime::currentDateTime(); }

} // namespace platform
