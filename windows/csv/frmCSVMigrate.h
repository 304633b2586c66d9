#pragma once
// The CSV migration window: the user picks a CSV file of alias pairs, loads it, sees every verified
// pair as a checked row of myGrid, unchecks the rows not to move and presses Migrate. Modeless and
// without owner; one instance at a time, created when it is first shown and again after it was
// closed. Its texts are built in; it is not localised. The procedures live in CsvMigrateLogic; this
// class holds the controls, named as the window layout names them.
#include "windows/csv/CsvGridModel.h"
#include "windows/csv/CsvMigrateLogic.h"

#include <QDialog>
#include <functional>

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace mvx {

class CsvGridView;
class StatusWindow;

class CsvMigrateForm : public QDialog, private CsvFormControls {
    Q_OBJECT
public:
    // Builds the controls and loads the window (Form_Load). status: the window the load shows its
    // progress in (frmStatus when null); verifier: the pair checks (gConn and the run's directory).
    explicit CsvMigrateForm(CsvRowVerifier verifier = CsvRowVerifier(), StatusWindow* status = nullptr);
    ~CsvMigrateForm() override;

    // The handlers of the window's buttons and grid.
    void setupGridColumns();
    void cmdBrowse_Click();
    void cmdLoad_Click();
    // Runs the installed batch handler; refused while a load or another step holds the data.
    void cmdMigrate_Click();
    // Closes (unloads) the window; while a step runs, the window closes when it has ended.
    void cmdCancel_Click();
    void cmdSelectAll_Click();
    void cmdClearAll_Click();

    // What the batch migration reads and sets.
    CsvGridModel& gridModel() { return grid_; }
    CsvGridView* myGrid() const { return myGrid_; }
    CsvMigrateLogic& logic() { return logic_; }
    QPushButton* cmdMigrate() const { return cmdMigrate_; }
    // The hourglass while a batch runs.
    void setHourglass(bool on) override;
    bool isBusy() const { return logic_.isBusy(); }

    // The Migrate button's work, run inside a busy step with this window; empty: the button does nothing.
    static void setMigrateHandler(std::function<void(CsvMigrateForm& form)> handler);

public Q_SLOTS:
    // Esc answers Cancel.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void closeWhenIdle();

    // CsvFormControls
    QString csvPath() const override;
    void setCsvPath(const QString& path) override;
    void setLoadEnabled(bool enabled) override;
    void setMigrateEnabled(bool enabled) override;
    void setSelectAllEnabled(bool enabled) override;
    void setClearAllEnabled(bool enabled) override;
    std::optional<QString> showOpenDialog(const OpenFileRequest& request) override;

    CsvGridModel grid_;
    CsvMigrateLogic logic_;

    QGroupBox* frameSelectCSV_ = nullptr;
    QLineEdit* txtCSVPath_ = nullptr;
    QPushButton* cmdBrowse_ = nullptr;
    QPushButton* cmdLoad_ = nullptr;
    QGroupBox* frameGrid_ = nullptr;
    CsvGridView* myGrid_ = nullptr;
    QPushButton* cmdSelectAll_ = nullptr;
    QPushButton* cmdClearAll_ = nullptr;
    QPushButton* cmdMigrate_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;

    bool closePending_ = false;
};

// The window's instance, created when none is loaded.
CsvMigrateForm& frmCSVMigrate();
bool frmCSVMigrateLoaded();
// Shows the window modeless, or brings the open one to the front.
void showFrmCSVMigrate();
// True while the loaded window runs a load or a batch.
bool frmCSVMigrateBusy();
// Tests: deletes the instance at once.
void releaseFrmCSVMigrate();

} // namespace mvx
