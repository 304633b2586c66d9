/*
 * Reads the system's local time afresh on each call.
 */
#pragma once
#include "platform/clock/Clock.h"

namespace platform {

class SystemClock : public Clock {
public:
    QDateTime now() const override;
};

} // namespace platform
