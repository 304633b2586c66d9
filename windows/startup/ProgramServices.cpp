#include "windows/startup/ProgramServices.h"

#include "servercomponents/connectors/DirectoryQel.h"
#include "servercomponents/dbsync/DirectoryDbSync.h"
#include "servercomponents/dsobjects/DirectoryDSObject.h"
#include "servercomponents/notifier/NotifierJournal.h"
#include "windows/prompt/QtPrompt.h"

namespace mvx {

void installProgramServices()
{
    installQtPrompt();
    registerDirectoryConnectors();
    registerNotifier();
    registerDbSync();
    registerDirectoryServiceObjects();
}

} // namespace mvx
