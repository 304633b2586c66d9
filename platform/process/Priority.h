#pragma once
#include <QString>

namespace platform {

// Scheduling priority of this process as a nice value (-20 highest .. 19 lowest, 0 normal).
// Linux keeps the value per thread: set it before other threads start, they inherit it.
int ownNiceValue();
// Raising priority (a smaller value) needs privilege; lowering it never does.
bool setOwnNiceValue(int nice, QString* error = nullptr);

} // namespace platform
