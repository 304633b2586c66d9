#pragma once
// The mail-user source that the picker leaves for the rest of the run. Kept apart from the dialog so
// that the listings and the CSV verification can read it without the window layer.
#include <QString>

namespace mvx {

// The Exchange 5.5 server last selected in the picker's server list. Keeps its value when the list
// comes up empty.
inline QString strServer;
// The text the picker's server list comboServer shows: the home server of every Exchange 5.5 row.
inline QString strComboServerText;
// The directory path of the tree node clicked last: "GC://" + a domain's naming context, or the
// ADsPath of an organizational unit or container. Empty until the first click of the run.
inline QString strNodeTag;
// True after the picker was left with Cancel (or its close box), false after OK.
inline bool fPickerCancelled = false;

} // namespace mvx
