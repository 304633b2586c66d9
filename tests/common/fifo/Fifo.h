#pragma once
// A FIFO named where a file is expected. A reader that opens it without O_NONBLOCK waits in open()
// until a writer comes; the watchdog comes as that writer once the time limit has passed, so a test
// of a reader that blocks fails instead of hanging.
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace mvxtest {

// Makes a FIFO at path (mode 0600); false when mkfifo failed.
bool makeFifo(const QString& path);

class FifoWatchdog {
public:
    // Starts watching: after limit, every reader still blocked in open() of the FIFO is released.
    FifoWatchdog(const QString& fifoPath, std::chrono::milliseconds limit);
    // Stops watching (and releases a reader that is still blocked).
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // True when a reader was found blocked after the limit and had to be released.
    bool releasedABlockedReader() const { return released_; }

private:
    void watch(std::chrono::milliseconds limit);

    QString path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// Runs `call` under a watchdog of `fifo` and tells whether it ended within `ms`, that is, without
// having to be let go from the FIFO's open().
bool endsWithin(int ms, const QString& fifo, const std::function<void()>& call);

} // namespace mvxtest
