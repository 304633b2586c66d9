#pragma once
#include <QtGlobal>
#include <optional>

namespace mvx {

// Priority classes as the program names them.
constexpr qint32 IDLE_PRIORITY_CLASS = 0x40;
constexpr qint32 BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
constexpr qint32 NORMAL_PRIORITY_CLASS = 0x20;
constexpr qint32 ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
constexpr qint32 HIGH_PRIORITY_CLASS = 0x80;
constexpr qint32 REALTIME_PRIORITY_CLASS = 0x100;

// The nice value that stands for a priority class; none for an unknown class.
std::optional<int> niceValueForPriorityClass(qint32 nPriorityClass);

// Sets the priority of this process, all its threads, to the class; the programs it starts later take
// it too. False for an unknown class or when the system refuses. A class below normal never raises the
// priority of a thread already running lower.
bool ChangePriority(qint32 nPriorityClass);

} // namespace mvx
