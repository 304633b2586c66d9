#pragma once
// The View menu's filters of the subscriber grid: entry 0 shows every subscriber, entries 1 to 5 one
// subscriber type each. A View filter keeps the conditions that hide moved subscribers.
#include "platform/recordset/RecordsetFilter.h"

#include <QtGlobal>
#include <optional>

namespace mvx {

inline constexpr int kViewEntries = 6;

// Text id of the entry's caption.
int viewCaptionId(int index);
// The subscriber type the entry shows; nullopt for entry 0 (all).
std::optional<qint32> viewSubscriberType(int index);
// The subscriber grid's filter for the entry: its type condition first, then every condition of the
// current filter that is not a type condition.
platform::RecordsetFilter viewFilter(int index, const platform::RecordsetFilter& current);

} // namespace mvx
