#pragma once
// The batch migration on the CSV window: its grid, check cells, selection, mouse pointer, Migrate
// and Cancel buttons as the batch reads and sets them.
#include "windows/migration/BatchMigration.h"

#include <functional>

class QWidget;

namespace mvx {

class CsvMigrateForm;

class CsvBatchWindow : public BatchMigrationHost {
public:
    // refreshMainWindow: the main window's Sync Directory and Refresh.
    CsvBatchWindow(CsvMigrateForm& form, std::function<void()> refreshMainWindow);

    int rows() override;
    bool isChecked(int row) override;
    CellReader row(int row) override;
    void deselectFirstSelectedRow() override;
    void setHourglass(bool on) override;
    void setMigrateEnabled(bool enabled) override;
    void doEvents() override;
    void closeWindow() override;
    void refreshMainWindow() override;

private:
    CsvMigrateForm& form_;
    std::function<void()> refresh_;
};

// Makes the CSV window's Migrate button run the batch on the server modules. syncSubscriber is the
// main window's synchronisation of one subscriber, refreshMainWindow its Sync Directory and Refresh;
// confirmParent is the window the delete confirmation belongs to (one that lives for the run).
void installBatchMigration(std::function<bool(const QString& strObjectId)> syncSubscriber,
                           std::function<void()> refreshMainWindow, std::function<QWidget*()> confirmParent);

} // namespace mvx
