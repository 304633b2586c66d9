/*
 * Connects the batch to the CSV window by answering its host calls from the form's grid and
 * controls. installBatchMigration registers a handler with the form; when it runs, it builds an
 * engine and a window adapter for that one batch and passes both to runBatchMigration. Requests to
 * the main window go through the callbacks of BatchMainWindow, and an empty setSyncPending or
 * refresh is passed over.
 */
#include "windows/migration/CsvBatchWindow.h"

#include "support/status/frmStatus.h"
#include "windows/confirm/dlgConfirm.h"
#include "windows/csv/CsvGridView.h"
#include "windows/csv/CsvRowVerifier.h"
#include "windows/csv/frmCSVMigrate.h"

#include <QCoreApplication>
#include <QPushButton>

namespace mvx {

CsvBatchWindow::CsvBatchWindow(CsvMigrateForm& form, BatchMainWindow mainWindow)
    : form_(form), main_(std::move(mainWindow))
{
}

int CsvBatchWindow::rows()
{
    return form_.gridModel().rows();
}

bool CsvBatchWindow::isChecked(int row)
{
    // The check cell is read by its column number.
    return form_.gridModel().cellChecked(row, csvcol::Check) == CsvGridModel::Checked;
}

CellReader CsvBatchWindow::row(int row)
{
    CsvGridModel& grid = form_.gridModel();
    // The reader holds a reference to the form's grid, so it must not outlive the form. An unknown
    // key gives nullopt, which readRecord turns into an error; an empty cell is still a value.
    return [&grid, row](const QString& key) -> std::optional<QString> {
        const int col = grid.colIndex(key);
        if (col < 0)
            return std::nullopt;
        return grid.textMatrix(row, col);
    };
}

void CsvBatchWindow::deselectFirstSelectedRow()
{
    CsvGridView* view = form_.myGrid();
    const int selected = view->selectedRow(0);
    if (selected >= 0)
        view->setIsSelected(selected, false);
}

void CsvBatchWindow::setSyncPending()
{
    if (main_.setSyncPending)
        main_.setSyncPending();
}

void CsvBatchWindow::setHourglass(bool on)
{
    form_.setHourglass(on);
}

void CsvBatchWindow::setMigrateEnabled(bool enabled)
{
    form_.cmdMigrate()->setEnabled(enabled);
}

void CsvBatchWindow::doEvents()
{
    // Painting and timers go on, but mouse and key input stays queued, so the user cannot change
    // checks or selection halfway through the batch.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CsvBatchWindow::closeWindow()
{
    // The batch is done with the grid: the window leaves the screen now, before the main window's
    // refresh, and unloads once the batch step has returned.
    form_.cmdCancel_Click();
    form_.hide();
}

void CsvBatchWindow::refreshMainWindow()
{
    if (main_.refresh)
        main_.refresh();
}

void installBatchMigration(BatchMainWindow mainWindow)
{
    // The handler keeps its own copy of the callbacks, as it is called long after this function
    // has returned.
    CsvMigrateForm::setMigrateHandler([mainWindow](CsvMigrateForm& form) {
        ServerMigrationEngine engine(mainWindow.syncSubscriber, [parent = mainWindow.confirmParent] {
            return askDeleteContact(parent ? parent() : nullptr);
        });
        CsvBatchWindow window(form, mainWindow);
        runBatchMigration(window, engine, frmStatus2());
    });
}

} // namespace mvx
