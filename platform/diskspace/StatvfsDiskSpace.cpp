/*
 * Answers disk space queries with statvfs and supplies the one process-wide instance behind
 * DiskSpace::system().
 */
#include "platform/diskspace/StatvfsDiskSpace.h"

#include <QFile>
#include <sys/statvfs.h>

namespace platform {

std::optional<DiskSpaceInfo> StatvfsDiskSpace::query(const QString& path) const
{
    if (path.isEmpty())
        return std::nullopt;
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    DiskSpaceInfo info;
    // Both counts are in units of f_frsize, and f_bavail leaves out blocks reserved for root. 1000
    // blocks of 4096 give 4096000 bytes.
    info.availableBytes = quint64(st.f_bavail) * quint64(st.f_frsize);
    info.totalBytes = quint64(st.f_blocks) * quint64(st.f_frsize);
    return info;
}

std::shared_ptr<DiskSpace> DiskSpace::system()
{
    static const std::shared_ptr<DiskSpace> space = std::make_shared<StatvfsDiskSpace>();
    return space;
}

} // namespace platform
