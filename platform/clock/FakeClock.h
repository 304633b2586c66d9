#pragma once
// A clock that stands still until the test moves it.
#include "platform/clock/Clock.h"

namespace platform {

class FakeClock : public Clock {
public:
    explicit FakeClock(QDateTime start = QDateTime(QDate(2010, 10, 25), QTime(14, 5, 9))) : now_(std::move(start)) {}

    QDateTime now() const override { return now_; }
    void setNow(const QDateTime& when) { now_ = when; }
    void advanceMs(qint64 ms) { now_ = now_.addMSecs(ms); }

private:
    QDateTime now_;
};

} // namespace platform
