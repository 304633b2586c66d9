#pragma once
// State that the start-up, the options and the migration engine share for the whole run. The
// options window loads the four options from the registry; until then they hold their defaults.
#include <QString>

namespace mvx {

// True for the whole run when the message store is Exchange 2000/2003 (set by the start-up).
inline bool fExchange2000 = false;

// The options.
inline bool fDoDirectorySyncOnExit = false;
inline bool fDeleteContactsFromDirectory = false;
inline bool fMergeMessages = true;
inline QString strADSearchScope = QStringLiteral("subtree");

} // namespace mvx
