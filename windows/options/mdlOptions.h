#pragma once
// The tool's four options: stored under one registry key of the local machine, loaded once by the
// start-up into the variables of server/state/ServerState.h, changed from the main window's Options
// menu and saved again, all four together, at every change.
#include <QString>
#include <functional>

namespace mvx {

inline const QString kOptionsKey = QStringLiteral("Software\\Telvanor\\Movarex");
inline const QString kDoDirectorySyncOnExitValue = QStringLiteral("DoDirectorySyncOnExit");
inline const QString kDeleteContactsFromDirectoryValue = QStringLiteral("DeleteContactsFromDirectory");
inline const QString kMergeMessagesValue = QStringLiteral("Merge Messages");
inline const QString kADSearchScopeValue = QStringLiteral("AD Search Scope");

// What switching merging on relies on. Empty members take the real ones: the mailstore rights check
// on gConn, and the installation of ExMerge into the Exchange folder.
struct OptionChecks {
    std::function<bool()> checkRights;
    std::function<bool()> installExMerge;
};
// Tests: puts other checks in place; a default-constructed value puts the real ones back.
void setOptionChecks(OptionChecks checks);

// Reads the four options; with "Merge Messages" on, the rights check decides whether merging is on.
// Called by the start-up after the database is open and before the main window is shown.
void loadSettings();

// Writes all four options, creating the key when it is missing. Raises AppError 1001 when the key
// cannot be created; a value that cannot be written is left as it was.
void saveSettings();

// The work of the main window's four option entries. Each decides from the option's variable (never
// from a check mark), changes it and saves all four options; a save that fails is logged under the
// entry's trace tag and the new value holds for this run only. The window then sets its check marks
// and caption from the variables.
//
// Merge Messages: switching off never checks anything; switching on installs ExMerge first (merging
// cannot be on without it), then runs the rights check, whose result becomes the option.
void toggleMergeMessages();
void toggleDeleteContactsFromDirectory();
void toggleDoDirectorySyncOnExit();
// "subtree" becomes "onelevel"; anything else becomes "subtree".
void toggleADSearchScope();

// Text id of the search-scope entry's caption for the scope in force: 1101 for "onelevel", else 1100.
int adSearchScopeCaptionId();

} // namespace mvx
