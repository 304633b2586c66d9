/*
 * Takes one selected pair from two grid rows to a finished move. Both rows are turned into records
 * first, the engine is called only when both are complete, and the grids are touched only after
 * the engine has reported a move. The result climbs from NotFilled through NotMoved to one of the
 * two moved values as these stages are passed.
 */
#include "windows/migration/SingleMigration.h"

#include "platform/recordset/Recordset.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/status/StatusWindow.h"
#include "windows/common/GuardedStep.h"

namespace mvx {

namespace {

const QString kHandler = QStringLiteral("cmdMovarex_Click");

} // namespace

// Extends the present filter instead of replacing it. After moves of A and B it holds the earlier
// conditions, field <> A and field <> B; a plain replacement would bring A's row back.
void addMovedRowExclusion(platform::Recordset& rs, const QString& field, const QString& id)
{
    // The id is compared as text, whatever it looks like.
    rs.setFilter(rs.filter().andAlso(platform::FilterCondition::notEqual(field, QVariant(id))));
}

QString singleMigrationStatusText(const classSubData& objSub, const classSubData& objNonSub)
{
    return myLoadResString(1052) + objSub.strAlias + myLoadResString(1009) + objNonSub.strAlias + QStringLiteral("...");
}

SingleMigrationResult runSingleMigration(SingleMigrationHost& host, MigrationEngine& engine, StatusWindow& status)
{
    ProcScope scope(QStringLiteral("[frmMain]") + kHandler);
    SingleMigrationResult result = SingleMigrationResult::NotFilled;

    // Every press counts, whatever its outcome: the exit synchronises in full.
    guardedStep(scope, [&] { host.setSyncPending(); });
    guardedStep(scope, [&] { host.setMigrateEnabled(false); });

    classSubData objSub;
    classSubData objNonSub;
    CellReader subscriberRow;
    CellReader nonSubscriberRow;
    // Both readers are fetched in one step, so a failure at either leaves filled false and neither
    // record is read.
    bool filled = guardedStep(scope, [&] {
        subscriberRow = host.selectedSubscriberRow();
        nonSubscriberRow = host.selectedNonSubscriberRow();
    });
    // A record that cannot be filled is not moved: nothing acts on a half-read row.
    filled = filled && guardedStep(scope, [&] {
        objSub = readRecord(mainSubscriberKeys(), subscriberRow);
        gLog().log(QStringLiteral("Dumping objSub..."), lvlInfo, kHandler);
        objSub.dumpValues();
    });
    // The && stops at a false left side: once the subscriber's record has failed, the mail user's
    // row is not read.
    filled = filled && guardedStep(scope, [&] {
        objNonSub = readRecord(mainNonSubscriberKeys(), nonSubscriberRow);
        gLog().log(QStringLiteral("Dumping objNonSub..."), lvlInfo, kHandler);
        objNonSub.dumpValues();
    });

    if (filled) {
        // Both records are complete from here on, so a move that fails now reports NotMoved.
        result = SingleMigrationResult::NotMoved;
        guardedStep(scope, [&] {
            status.setStatus(singleMigrationStatusText(objSub, objNonSub));
            status.displayStatus(statusDataSync);
        });
        logMoveLines(objSub, objNonSub, kHandler, scope.tag());

        // Starts as false so that an error raised inside the engine, which skips the assignment,
        // counts as no move.
        bool moved = false;
        guardedStep(scope, [&] { moved = engine.moveSubscriberData(objSub, objNonSub); });
        if (moved) {
            guardedStep(scope, [&] { host.removeMovedSubscribersFromGrids(objSub.strObjectId, objNonSub.strDirectoryID); });
            const bool finished = finishMovedSubscriber(objSub, engine, scope.tag(), kHandler, objSub.strAlias,
                                                        [&] { host.deselectMovedRows(); });
            result = finished ? SingleMigrationResult::Moved : SingleMigrationResult::MovedIncomplete;
        }
    }

    // Stands outside the branch, so the buttons are also checked when a row could not be read or
    // nothing was moved.
    guardedStep(scope, [&] { host.checkButtonsAndMenus(); });
    guardedStep(scope, [&] { status.hideStatus(); });
    return result;
}

} // namespace mvx
