#pragma once
// The main window's migration of the one selected pair: the subscriber selected in the subscriber
// grid moves onto the mail user selected in the mail-user grid. The window hands in what it owns
// (its grids, its flag and its button) through SingleMigrationHost; the rest is the engine's.
#include "windows/migration/MigrationEngine.h"
#include "windows/migration/MigrationRecords.h"

#include <QString>

namespace platform {
class Recordset;
}

namespace mvx {

class StatusWindow;

class SingleMigrationHost {
public:
    virtual ~SingleMigrationHost() = default;
    // A full synchronisation is due at exit.
    virtual void setSyncPending() = 0;
    virtual void setMigrateEnabled(bool enabled) = 0;
    // The cells of the first selected row of each grid, taken when the migration starts.
    virtual CellReader selectedSubscriberRow() = 0;
    virtual CellReader selectedNonSubscriberRow() = 0;
    // Hides the moved subscriber's row and the used mail user's row.
    virtual void removeMovedSubscribersFromGrids(const QString& strObjectId, const QString& strDirectoryID) = 0;
    // Takes the moved pair out of each grid's selection; the user's other selected rows stay.
    virtual void deselectMovedRows() = 0;
    virtual void checkButtonsAndMenus() = 0;
};

// How far one migration got: MovedIncomplete is a committed move after which a step failed.
enum class SingleMigrationResult { NotFilled, NotMoved, MovedIncomplete, Moved };

// Runs the migration under the trace tag "[frmMain]cmdMovarex_Click"; status is frmStatus.
SingleMigrationResult runSingleMigration(SingleMigrationHost& host, MigrationEngine& engine, StatusWindow& status);

// Hides a moved row from a grid's recordset: the condition that the field differs from the id,
// joined by AND to the filter the recordset already has (a subscriber-type view, earlier moves).
void addMovedRowExclusion(platform::Recordset& rs, const QString& field, const QString& id);

// "Migrating <alias> with <alias>...".
QString singleMigrationStatusText(const classSubData& objSub, const classSubData& objNonSub);

} // namespace mvx
