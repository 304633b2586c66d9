/*
 * Turns the outcomes of waiting for a child process into a bool and an optional timed-out flag.
 */
#include "support/process/CallExternalApp.h"

namespace mvx {

bool WaitForProcess(platform::ChildProcess* child, qint32 nTimeoutMs, bool* pfTimedOut)
{
    // Cleared before the null check, so the flag is set on every return path.
    if (pfTimedOut)
        *pfTimedOut = false;
    if (!child)
        return false;
    switch (child->wait(nTimeoutMs < 0 ? -1 : nTimeoutMs)) {
    case platform::WaitStatus::Ended:
        return true;
    case platform::WaitStatus::TimedOut:
        if (pfTimedOut)
            *pfTimedOut = true;
        return false;
    case platform::WaitStatus::Failed:
        break;
    }
    return false;
}

} // namespace mvx
