/*
 * Migrates the checked rows of a grid one after another and counts the results. For each row the
 * cells become two records, the pair is compared with what earlier rows used up, the engine moves
 * the data, and finishMovedSubscriber runs the steps that follow a move. Calls to the host and the
 * engine mostly run in guardedStep, which returns false when a step raises, so that a row that
 * fails is counted and the loop goes on. After the loop come the message, the closing of the
 * window and the main window's refresh, in that order.
 */
#include "windows/migration/BatchMigration.h"

#include "support/log/Log.h"
#include "support/prompt/Prompt.h"
#include "support/status/StatusWindow.h"
#include "windows/common/GuardedStep.h"

#include <QSet>

namespace mvx {

namespace {

const QString kHandler = QStringLiteral("cmdMigrate_Click");

// Directory and object ids are GUID texts: the same id may come in either case.
QString idKey(const QString& id)
{
    // Trimmed and in upper case, " {ab-1}" and "{AB-1}" become one key, so the two sets of the
    // batch treat them as the same object.
    return id.trimmed().toUpper();
}

} // namespace

QString batchRowStatusText(const classSubData& objSub, const classSubData& objNonSub)
{
    return QStringLiteral("Please wait while ") + objSub.strDisplayName + QStringLiteral(" (") + objSub.strAlias +
           QStringLiteral(") is migrated to ") + objNonSub.strDisplayName + QStringLiteral(" (") + objNonSub.strAlias +
           QStringLiteral(") ...");
}

QString batchCompleteMessage(const BatchOutcome& outcome)
{
    QString text = QStringLiteral("Migrate Complete!");
    // The total is the number of checked rows, not of grid rows: with 5 checked, 3 migrated and 2
    // failed the text says "3 of 5 rows were migrated".
    if (outcome.failed > 0)
        text += QStringLiteral("\n\n%1 of %2 rows were migrated. The log tells which rows failed and why.")
                    .arg(outcome.migrated)
                    .arg(outcome.checked);
    return text;
}

BatchOutcome runBatchMigration(BatchMigrationHost& host, MigrationEngine& engine, StatusWindow& status)
{
    ProcScope scope(QStringLiteral("[frmCSVMigrate]") + kHandler);
    BatchOutcome outcome;

    guardedStep(scope, [&] { host.setHourglass(true); });
    // The button is not enabled again in this function, as the batch ends by closing the window.
    guardedStep(scope, [&] { host.setMigrateEnabled(false); });

    // If the count cannot be read, rows stays 0: the loop makes no pass and the batch goes
    // straight to its closing steps.
    int rows = 0;
    guardedStep(scope, [&] { rows = host.rows(); });
    guardedStep(scope, [&] {
        status.progressBar().setMin(0);
        status.progressBar().setMax(rows);
    });

    // What earlier rows of this batch have moved: a subscriber moves once, and a mail user takes
    // over one subscriber only.
    QSet<QString> movedSubscribers;
    QSet<QString> usedMailUsers;

    // Row 0 is the header. With rows = 4 the data rows are 1 to 3, and the progress bar reaches
    // its maximum of 4 only after the loop.
    for (int row = 1; row < rows; ++row) {
        bool checked = false;
        // A row whose check cell cannot be read is treated as unchecked and enters no count.
        if (!guardedStep(scope, [&] { checked = host.isChecked(row); }) || !checked)
            continue;
        ++outcome.checked;

        // Fresh records for every row: nothing of an earlier row is carried over.
        classSubData objSub;
        classSubData objNonSub;
        // readRecord raises on a missing column or a type that is not a number. objSub may then be
        // filled while objNonSub is still blank, so the row is given up before either record is
        // used.
        const bool filled = guardedStep(scope, [&] {
            const CellReader cells = host.row(row);
            objSub = readRecord(csvSubscriberKeys(), cells);
            objNonSub = readRecord(csvNonSubscriberKeys(), cells);
        });
        if (!filled) {
            gLog().log(QStringLiteral("Row ") + QString::number(row) +
                           QStringLiteral(" is not migrated: its values cannot be read."),
                       lvlError, kHandler);
            ++outcome.failed;
            host.doEvents();
            continue;
        }

        guardedStep(scope, [&] {
            status.setStatus(batchRowStatusText(objSub, objNonSub));
            status.hideStatus();
            status.displayStatus(statusProgressBar);
            status.progressBar().setValue(row);
        });
        gLog().log(QStringLiteral("Dumping objSub..."), lvlInfo, kHandler);
        objSub.dumpValues();
        gLog().log(QStringLiteral("Dumping objNonSub..."), lvlInfo, kHandler);
        objNonSub.dumpValues();

        QString skip;
        // Only rows that moved enter the sets. If rows 2 and 3 name the same subscriber, row 3 is
        // skipped when row 2 has moved it, but is tried when the move of row 2 failed.
        if (movedSubscribers.contains(idKey(objSub.strObjectId)))
            skip = QStringLiteral("the subscriber ") + objSub.strAlias + QStringLiteral(" was moved by an earlier row.");
        else if (usedMailUsers.contains(idKey(objNonSub.strDirectoryID)))
            skip = QStringLiteral("the mail user ") + objNonSub.strAlias +
                   QStringLiteral(" took over a subscriber in an earlier row.");
        if (!skip.isEmpty()) {
            gLog().log(QStringLiteral("Row ") + QString::number(row) + QStringLiteral(" is skipped: ") + skip,
                       lvlWarning, kHandler);
            ++outcome.failed;
            host.doEvents();
            continue;
        }

        logMoveLines(objSub, objNonSub, kHandler, scope.tag());
        // Stays false when the move raises as well as when it reports failure; both leave the ids
        // free for a later row.
        bool moved = false;
        guardedStep(scope, [&] { moved = engine.moveSubscriberData(objSub, objNonSub); });
        if (!moved) {
            ++outcome.failed;
            host.doEvents();
            continue;
        }
        // The ids are recorded before the follow-up steps, because a failure there does not undo
        // the move. Such a row counts in moved and in failed, but not in migrated. A checked row
        // ends in either migrated or failed, so those two add up to checked.
        ++outcome.moved;
        movedSubscribers.insert(idKey(objSub.strObjectId));
        usedMailUsers.insert(idKey(objNonSub.strDirectoryID));
        // The database has changed: the directory is due a full synchronisation at exit, until one succeeds.
        guardedStep(scope, [&] { host.setSyncPending(); });

        const QString subject = QStringLiteral("Row ") + QString::number(row) + QStringLiteral(" (") + objSub.strAlias + u')';
        if (finishMovedSubscriber(objSub, engine, scope.tag(), kHandler, subject, [&] { host.deselectFirstSelectedRow(); }))
            ++outcome.migrated;
        else
            ++outcome.failed;
        host.doEvents();
    }

    guardedStep(scope, [&] {
        status.progressBar().setValue(rows);
        status.hideStatus();
    });
    guardedStep(scope, [&] {
        PromptRequest request;
        request.text = batchCompleteMessage(outcome);
        request.buttons = PromptButtons::Ok;
        prompt().ask(request);
    });
    // The closing steps are guarded one by one, so an error in one does not leave the hourglass
    // on, the window open or the main window stale.
    guardedStep(scope, [&] { host.setHourglass(false); });
    guardedStep(scope, [&] { host.closeWindow(); });
    guardedStep(scope, [&] { host.refreshMainWindow(); });
    return outcome;
}

} // namespace mvx
