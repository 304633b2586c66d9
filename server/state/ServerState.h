#pragma once
// State that the start-up, the options and the migration engine share for the whole run. The
// start-up loads the four options from the registry (windows/options); until then the Booleans are
// false and the scope is empty.
#include <QString>

namespace mvx {

// True for the whole run when the message store is Exchange 2000/2003 (set by the start-up).
inline bool fExchange2000 = false;

// The options.
inline bool fDoDirectorySyncOnExit = false;
inline bool fDeleteContactsFromDirectory = false;
inline bool fMergeMessages = false;
inline QString strADSearchScope;

} // namespace mvx
