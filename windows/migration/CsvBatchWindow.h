#pragma once
// The batch migration on the CSV window: its grid, check cells, selection, mouse pointer, Migrate
// and Cancel buttons as the batch reads and sets them.
#include "windows/migration/BatchMigration.h"

#include <functional>

class QWidget;

namespace mvx {

class CsvMigrateForm;

// What the batch asks of the main window.
struct BatchMainWindow {
    // The synchronisation of one subscriber; true when it succeeded.
    std::function<bool(const QString& strObjectId)> syncSubscriber;
    // Asks for the full synchronisation at exit.
    std::function<void()> setSyncPending;
    // Sync Directory and Refresh.
    std::function<void()> refresh;
    // The window the delete confirmation belongs to (one that lives for the run).
    std::function<QWidget*()> confirmParent;
};

class CsvBatchWindow : public BatchMigrationHost {
public:
    CsvBatchWindow(CsvMigrateForm& form, BatchMainWindow mainWindow);

    int rows() override;
    bool isChecked(int row) override;
    CellReader row(int row) override;
    void deselectFirstSelectedRow() override;
    void setSyncPending() override;
    void setHourglass(bool on) override;
    void setMigrateEnabled(bool enabled) override;
    void doEvents() override;
    void closeWindow() override;
    void refreshMainWindow() override;

private:
    CsvMigrateForm& form_;
    BatchMainWindow main_;
};

// Makes the CSV window's Migrate button run the batch on the server modules and the main window.
void installBatchMigration(BatchMainWindow mainWindow);

} // namespace mvx
