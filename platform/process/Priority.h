#pragma once
#include <QString>

namespace platform {

// Scheduling priority as a nice value (-20 highest .. 19 lowest, 0 normal). Linux keeps the value
// per thread, and a started program takes the value of the thread that starts it.
// The calling thread's value.
int ownNiceValue();

// What to do with a thread already running lower than the value asked for.
enum class LowerOnly { No, Yes };

// Sets the value on every thread of this process, so the whole process and the programs any of its
// threads start run at it. With LowerOnly::Yes a thread already at that value or lower is left alone.
// Raising priority (a smaller value) needs privilege; lowering it never does.
bool setProcessNiceValue(int nice, LowerOnly lowerOnly, QString* error = nullptr);

} // namespace platform
