/*
 * Carries four option variables to and from the registry, the Booleans as numbers and the search
 * scope as a string. Each toggle changes its variable first and then saves the whole set, so the
 * variables lead and the registry follows. Merging is the one option with conditions: loading it
 * as on and switching it on both pass through the rights check, and switching on needs the ExMerge
 * installation before that.
 */
#include "windows/options/mdlOptions.h"

#include "server/database/mdlOndrelDatabase.h"
#include "server/exmerge/mdlExMerge.h"
#include "server/state/ServerState.h"
#include "server/vesk/mdlVesk.h"
#include "support/log/Log.h"
#include "support/registry/RegistryAPI.h"
#include "windows/common/GuardedStep.h"

namespace mvx {

namespace {

OptionChecks g_checks;

bool checkRights()
{
    // An empty std::function tests as false, so gConn is used only when no replacement check is in
    // place.
    return g_checks.checkRights ? g_checks.checkRights() : checkVesk(gConn());
}

bool installMerger()
{
    return g_checks.installExMerge ? g_checks.installExMerge() : installExMerge();
}

// Any number but 0 reads as on, so the -1 that writeBoolean stores and a default of 1 both give
// true.
bool readBoolean(const QString& name, qint32 nDefault)
{
    return GetRegValue(HKEY_LOCAL_MACHINE, kOptionsKey, name, REG_DWORD, nDefault).toInt() != 0;
}

void writeBoolean(const QString& name, bool value)
{
    SetRegValue(HKEY_LOCAL_MACHINE, kOptionsKey, name, REG_DWORD, qint32(value ? -1 : 0));
}

void saveLogged(const QString& strProc)
{
    guardedStep(strProc, [] { saveSettings(); });
}

// Turns a Boolean option over and saves, traced under the menu entry's handler.
void toggleBoolean(bool& option, const char* handler)
{
    ProcScope scope(QStringLiteral("[frmMain]") + QLatin1String(handler));
    option = !option;
    saveLogged(scope.tag());
}

} // namespace

void setOptionChecks(OptionChecks checks)
{
    g_checks = std::move(checks);
}

// The defaults are off for the first two options, on for merging and "subtree" for the scope. The
// rights check runs only when merging reads as on, because && stops at a false left side.
void loadSettings()
{
    fDoDirectorySyncOnExit = readBoolean(kDoDirectorySyncOnExitValue, 0);
    fDeleteContactsFromDirectory = readBoolean(kDeleteContactsFromDirectoryValue, 0);
    // The stored value is not written back: a failed check leaves it on, so the next start checks again.
    fMergeMessages = readBoolean(kMergeMessagesValue, 1) && checkRights();
    strADSearchScope = GetRegValue(HKEY_LOCAL_MACHINE, kOptionsKey, kADSearchScopeValue, REG_SZ,
                                   QStringLiteral("subtree"))
                           .toString();
}

void saveSettings()
{
    if (!RegKeyExists(HKEY_LOCAL_MACHINE, kOptionsKey))
        CreateRegKey(HKEY_LOCAL_MACHINE, kOptionsKey);
    writeBoolean(kDoDirectorySyncOnExitValue, fDoDirectorySyncOnExit);
    writeBoolean(kDeleteContactsFromDirectoryValue, fDeleteContactsFromDirectory);
    writeBoolean(kMergeMessagesValue, fMergeMessages);
    SetRegValue(HKEY_LOCAL_MACHINE, kOptionsKey, kADSearchScopeValue, REG_SZ, strADSearchScope);
}

void toggleMergeMessages()
{
    ProcScope scope(QStringLiteral("[frmMain]mnuMergeMessages_Click"));
    if (fMergeMessages) {
        fMergeMessages = false;
    } else if (!installMerger()) {
        scope.log(QStringLiteral("ExMerge could not be installed, merging of messages stays off."), lvlWarning);
        fMergeMessages = false;
    } else {
        // The check's answer is taken as it is: a refusal keeps merging off, and that is also what
        // gets saved.
        fMergeMessages = checkRights();
    }
    saveLogged(scope.tag());
}

void toggleDeleteContactsFromDirectory()
{
    toggleBoolean(fDeleteContactsFromDirectory, "mnuDeleteContactsFromDirectory_Click");
}

void toggleDoDirectorySyncOnExit()
{
    toggleBoolean(fDoDirectorySyncOnExit, "mnuDoDirectorySyncOnExit_Click");
}

void toggleADSearchScope()
{
    // The comparison is case-sensitive: "Subtree" first becomes "subtree", and only the next call
    // makes it "onelevel".
    strADSearchScope = strADSearchScope == QLatin1String("subtree") ? QStringLiteral("onelevel") : QStringLiteral("subtree");
    // No trace lines of its own; a failed save still names the handler.
    saveLogged(QStringLiteral("[frmMain]mnuADSearchScope_Click"));
}

int adSearchScopeCaptionId()
{
    return strADSearchScope == QLatin1String("onelevel") ? 1101 : 1100;
}

} // namespace mvx
