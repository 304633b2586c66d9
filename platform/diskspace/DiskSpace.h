#pragma once
// Free and total space of the filesystem that holds a path (the Linux form of GetDiskFreeSpaceEx).
#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace platform {

struct DiskSpaceInfo {
    quint64 availableBytes = 0;  // what the calling user may still write
    quint64 totalBytes = 0;      // size of the whole filesystem
};

class DiskSpace {
public:
    virtual ~DiskSpace() = default;
    // Empty when the query fails (for example a path that does not exist).
    virtual std::optional<DiskSpaceInfo> query(const QString& path) const = 0;

    static std::shared_ptr<DiskSpace> system();
};

} // namespace platform
