#pragma once
// Ending the program at once: no window is unloaded through its handlers, no exit routine runs and
// the log is not closed (its lines are already on disk). Tests put a hook of their own in place.
#include <functional>

namespace mvx {

// Ends the program at once through the hook in force. Returns only when a test's hook returns.
void endProgramNow();

// nullptr (an empty function) puts the real end back.
void setEndProgramHook(std::function<void()> hook);

} // namespace mvx
