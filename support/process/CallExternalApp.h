#pragma once
#include "platform/process/ChildProcess.h"

namespace mvx {

// Blocks until the started child ends or nTimeoutMs pass (any negative value waits without limit).
// True when the child has ended; false when there is no child (it could not be started) or the wait
// failed, and false with *pfTimedOut set when the time ran out and the child still runs.
// Writes no log lines.
bool WaitForProcess(platform::ChildProcess* child, qint32 nTimeoutMs, bool* pfTimedOut = nullptr);

} // namespace mvx
