/*
 * Starts a synchronisation of one subscriber or of all through the shared syncer object and
 * reduces the outcome to true or false. Both entry points differ only in the arguments they give
 * to commit, which attaches the progress bar first.
 */
#include "server/syncer/mdlSQLSyncer.h"

#include "platform/com/ComError.h"
#include "server/syncer/classSyncer.h"
#include "support/common/AppError.h"
#include "support/log/Log.h"
#include "support/status/frmStatus.h"

#include <functional>

namespace mvx {

using platform::ComValue;

namespace {

// Runs one step; a failure is logged under the procedure's tag.
void step(const ProcScope& scope, const std::function<void()>& body)
{
    try {
        body();
    } catch (const platform::ComError& e) {
        scope.logError(e.code(), e.description());
    } catch (const AppError& e) {
        scope.logError(e);
    }
}

bool commit(const ProcScope& scope, ComValue vPropIds, ComValue vProps, qint32 lSyncItems)
{
    // Attaching the bar is a step of its own, so a failure here is logged and the synchronisation
    // is still attempted.
    step(scope, [] { objSyncer().setProgressBar(&frmStatus().progressBar()); });
    bool succeeded = false;
    step(scope, [&] {
        ComValue vResolutionIterator(qint16(0));
        // An exception leaves succeeded at false, just as a code other than 0 does.
        succeeded = objSyncer().Commit(vPropIds, vProps, lSyncItems, vResolutionIterator, 0) == 0;
    });
    return succeeded;
}

} // namespace

bool sqlsyncSubscriber(const QString& strObjectId)
{
    ProcScope scope(QStringLiteral("[mdlSQLSyncer]sqlsyncSubscriber"));
    // The property id and its value are paired by their position in the two arrays.
    return commit(scope, ComValue::array({ComValue(syncprop::SubscriberObjectId)}),
                  ComValue::array({ComValue(strObjectId)}), syncitems::Subscribers);
}

bool sqlsyncDlists()
{
    ProcScope scope(QStringLiteral("[mdlSQLSyncer]sqlsyncDlists"));
    return commit(scope, ComValue(), ComValue(), syncitems::All);
}

} // namespace mvx
