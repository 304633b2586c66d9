#pragma once
// Answers whatever the test set, or fails on request; remembers the last path asked about.
#include "platform/diskspace/DiskSpace.h"

namespace platform {

class FakeDiskSpace : public DiskSpace {
public:
    FakeDiskSpace() = default;
    FakeDiskSpace(quint64 available, quint64 total) { set(available, total); }

    void set(quint64 available, quint64 total)
    {
        info_ = DiskSpaceInfo{available, total};
    }
    void setFailing() { info_.reset(); }

    std::optional<DiskSpaceInfo> query(const QString& path) const override
    {
        lastPath_ = path;
        return info_;
    }
    QString lastPath() const { return lastPath_; }

private:
    std::optional<DiskSpaceInfo> info_ = DiskSpaceInfo{1'000'000'000ULL, 10'000'000'000ULL};
    mutable QString lastPath_;
};

} // namespace platform
