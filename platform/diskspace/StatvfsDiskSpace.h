/*
 * Declares the DiskSpace that asks the mounted filesystem itself through statvfs.
 */
#pragma once
#include "platform/diskspace/DiskSpace.h"

namespace platform {

class StatvfsDiskSpace : public DiskSpace {
public:
    std::optional<DiskSpaceInfo> query(const QString& path) const override;
};

} // namespace platform
