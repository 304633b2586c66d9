#include "platform/process/Priority.h"

#include <cerrno>
#include <cstring>
#include <sys/resource.h>

namespace platform {

int ownNiceValue()
{
    errno = 0;
    return getpriority(PRIO_PROCESS, 0);
}

bool setOwnNiceValue(int nice, QString* error)
{
    if (setpriority(PRIO_PROCESS, 0, nice) == 0)
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

} // namespace platform
