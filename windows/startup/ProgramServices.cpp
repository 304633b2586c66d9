#include "windows/startup/ProgramServices.h"

#include "servercomponents/connectors/DirectoryQel.h"
#include "servercomponents/dbsync/DirectoryDbSync.h"
#include "servercomponents/dsobjects/DirectoryDSObject.h"
#include "servercomponents/notifier/NotifierJournal.h"
#include "windows/csv/CsvMigrateLogic.h"
#include "windows/frmmain/frmMain.h"
#include "windows/migration/CsvBatchWindow.h"
#include "windows/prompt/QtPrompt.h"

namespace mvx {

void installProgramServices()
{
    installQtPrompt();
    registerDirectoryConnectors();
    registerNotifier();
    registerDbSync();
    registerDirectoryServiceObjects();

    // The CSV window's batch runs each subscriber's synchronisation, and the final refresh, through
    // the main window; the confirmation belongs to the main window, which lives for the run.
    BatchMainWindow batchMain;
    batchMain.syncSubscriber = [](const QString& strObjectId) {
        return frmMainLoaded() && frmMain().doDirectorySync(false, strObjectId);
    };
    batchMain.setSyncPending = [] {
        if (frmMainLoaded())
            frmMain().setSyncPending();
    };
    batchMain.refresh = [] {
        if (frmMainLoaded())
            frmMain().mnuSyncDirectory_Refresh_Click();
    };
    batchMain.confirmParent = []() -> QWidget* { return frmMainLoaded() ? &frmMain() : nullptr; };
    installBatchMigration(batchMain);
    // The CSV window's Load and Migrate wait while the main window migrates, synchronises or fills.
    CsvMigrateLogic::setOtherWorkRunning([] { return frmMainLoaded() && frmMain().isBusy(); });
}

} // namespace mvx
