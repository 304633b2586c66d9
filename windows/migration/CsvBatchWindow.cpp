#include "windows/migration/CsvBatchWindow.h"

#include "support/status/frmStatus.h"
#include "windows/confirm/dlgConfirm.h"
#include "windows/csv/CsvGridView.h"
#include "windows/csv/CsvRowVerifier.h"
#include "windows/csv/frmCSVMigrate.h"

#include <QCoreApplication>
#include <QPushButton>

namespace mvx {

CsvBatchWindow::CsvBatchWindow(CsvMigrateForm& form, std::function<void()> refreshMainWindow)
    : form_(form), refresh_(std::move(refreshMainWindow))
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
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CsvBatchWindow::closeWindow()
{
    form_.cmdCancel_Click();
}

void CsvBatchWindow::refreshMainWindow()
{
    if (refresh_)
        refresh_();
}

void installBatchMigration(std::function<bool(const QString&)> syncSubscriber, std::function<void()> refreshMainWindow,
                           std::function<QWidget*()> confirmParent)
{
    CsvMigrateForm::setMigrateHandler([syncSubscriber, refreshMainWindow, confirmParent](CsvMigrateForm& form) {
        ServerMigrationEngine engine(syncSubscriber, [confirmParent] {
            return askDeleteContact(confirmParent ? confirmParent() : nullptr);
        });
        CsvBatchWindow window(form, refreshMainWindow);
        runBatchMigration(window, engine, frmStatus2());
    });
}

} // namespace mvx
