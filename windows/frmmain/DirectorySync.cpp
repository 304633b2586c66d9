/*
 * Runs one synchronisation between two log lines while the status window is up. Each step has a
 * guardedStep of its own, so that trouble in one need not cost the later ones, such as hiding the
 * status window.
 */
#include "windows/frmmain/DirectorySync.h"

#include "server/syncer/mdlSQLSyncer.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/log/LogFormat.h"
#include "support/status/StatusWindow.h"
#include "windows/common/GuardedStep.h"

#include <QCoreApplication>
#include <QDateTime>

namespace mvx {

DirectorySync::DirectorySync(StatusWindow& status, DirectorySyncCalls calls, std::function<void()> doEvents)
    : status_(status), calls_(std::move(calls)), doEvents_(std::move(doEvents))
{
    // Empty callables are filled in here, so run() can call all three without testing them.
    if (!calls_.full)
        calls_.full = [] { return sqlsyncDlists(); };
    if (!calls_.one)
        calls_.one = [](const QString& id) { return sqlsyncSubscriber(id); };
    // Lets windows repaint while clicks and keys stay queued, so the user cannot start another
    // action from inside run().
    if (!doEvents_)
        doEvents_ = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
}

bool DirectorySync::run(bool fFullSync, const QString& strObjectId, bool& fSyncPending)
{
    ProcScope scope(QStringLiteral("[frmMain]doDirectorySync"));
    const QString logTag = QStringLiteral("doDirectorySync");

    guardedStep(scope, [&] {
        status_.setStatus(myLoadResString(1039));
        status_.displayStatus(statusProgressBar);
    });
    // Gives the status window a chance to paint before the synchronisation blocks this thread.
    guardedStep(scope, doEvents_);
    gLog().log(QStringLiteral("Syncing the Ondrel database to the directory: ") +
                   logformat::generalDateTime(QDateTime::currentDateTime()),
               lvlInfo, logTag);

    // Starts as false, so a synchronisation that raises does not count as a success.
    bool succeeded = false;
    guardedStep(scope, [&] {
        succeeded = fFullSync || strObjectId.isEmpty() ? calls_.full() : calls_.one(strObjectId);
    });

    gLog().log(QStringLiteral("Finished syncing the Ondrel database to the directory: ") +
                   logformat::generalDateTime(QDateTime::currentDateTime()),
               lvlInfo, logTag);
    guardedStep(scope, doEvents_);
    guardedStep(scope, [&] { status_.hideStatus(); });

    // Tests fFullSync, not which call ran: with false and an empty id, full() runs but
    // fSyncPending stays as it was.
    if (fFullSync && succeeded)
        fSyncPending = false;
    return succeeded;
}

} // namespace mvx
