#include "support/process/mdlPriority.h"

#include "platform/process/Priority.h"
#include "support/log/Log.h"

namespace mvx {

std::optional<int> niceValueForPriorityClass(qint32 nPriorityClass)
{
    switch (nPriorityClass) {
    case IDLE_PRIORITY_CLASS: return 19;
    case BELOW_NORMAL_PRIORITY_CLASS: return 10;
    case NORMAL_PRIORITY_CLASS: return 0;
    case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
    case HIGH_PRIORITY_CLASS: return -10;
    case REALTIME_PRIORITY_CLASS: return -20;
    default: return std::nullopt;
    }
}

bool ChangePriority(qint32 nPriorityClass)
{
    ProcScope scope(QStringLiteral("[mdlPriority]ChangePriority"));
    const std::optional<int> nice = niceValueForPriorityClass(nPriorityClass);
    if (!nice)
        return false;
    // A thread started lower already (by the user or a scheduler) is low enough, and going back up
    // needs privilege.
    return platform::setProcessNiceValue(*nice, *nice > 0 ? platform::LowerOnly::Yes : platform::LowerOnly::No);
}

} // namespace mvx
