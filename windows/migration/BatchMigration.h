#pragma once
// The CSV window's migration of every checked row of its grid: for each row the same engine calls
// as the single migration, with the progress in frmStatus2; at the end one message, the window's
// closing and the main window's full synchronisation and refill. The window hands in its grid and
// controls, and the main window's refresh, through BatchMigrationHost.
#include "windows/migration/MigrationEngine.h"
#include "windows/migration/MigrationRecords.h"

#include <QString>

namespace mvx {

class StatusWindow;

class BatchMigrationHost {
public:
    virtual ~BatchMigrationHost() = default;
    // Rows of the grid, the header row included; data rows are 1 and up.
    virtual int rows() = 0;
    // The row's check cell is in the checked state.
    virtual bool isChecked(int row) = 0;
    virtual CellReader row(int row) = 0;
    virtual void deselectFirstSelectedRow() = 0;
    // The main window's full synchronisation is due at exit.
    virtual void setSyncPending() = 0;
    virtual void setHourglass(bool on) = 0;
    virtual void setMigrateEnabled(bool enabled) = 0;
    // Lets the event loop process what is pending.
    virtual void doEvents() = 0;
    // The window's Cancel: it leaves the screen at once and unloads once the batch has returned.
    virtual void closeWindow() = 0;
    // The main window's Sync Directory and Refresh.
    virtual void refreshMainWindow() = 0;
};

struct BatchOutcome {
    int checked = 0;   // rows that took part
    int moved = 0;     // rows whose subscriber was moved in the database
    int migrated = 0;  // moved rows whose every later step succeeded as well
    int failed = 0;    // rows that were skipped, not moved, or had a step fail after the move
};

// Runs the batch under the trace tag "[frmCSVMigrate]cmdMigrate_Click"; status is frmStatus2.
BatchOutcome runBatchMigration(BatchMigrationHost& host, MigrationEngine& engine, StatusWindow& status);

// "Migrate Complete!", and when a row failed, how many of the checked rows were migrated.
QString batchCompleteMessage(const BatchOutcome& outcome);

// "Please wait while <name> (<alias>) is migrated to <name> (<alias>) ...".
QString batchRowStatusText(const classSubData& objSub, const classSubData& objNonSub);

} // namespace mvx
