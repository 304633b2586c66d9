#include "tests/common/fifo/Fifo.h"

#include <QFile>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mvxtest {

bool makeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

FifoWatchdog::FifoWatchdog(const QString& fifoPath, std::chrono::milliseconds limit)
    : path_(fifoPath), thread_([this, limit] { watch(limit); })
{
}

FifoWatchdog::~FifoWatchdog()
{
    stop_ = true;
    thread_.join();
}

void FifoWatchdog::watch(std::chrono::milliseconds limit)
{
    const QByteArray path = QFile::encodeName(path_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const bool late = std::chrono::steady_clock::now() >= deadline;
        if (late || stop_) {
            // A non-blocking open for writing succeeds only while a reader has the FIFO open, so
            // it finds a reader stuck in open() and, by opening, lets it go on (to an empty read).
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                if (!stop_)
                    released_ = true;
            }
            if (stop_)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool endsWithin(int ms, const QString& fifo, const std::function<void()>& call)
{
    const FifoWatchdog watchdog(fifo, std::chrono::milliseconds(ms));
    call();
    return !watchdog.releasedABlockedReader();
}

} // namespace mvxtest
