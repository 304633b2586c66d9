#pragma once
// The CSV migration window's procedures without its widgets: the grid's columns and check cells, the
// choice of the file, and the load that turns every verified alias pair into a checked grid row. The
// window mirrors the controls through CsvFormControls; tests drive the procedures through a fake.
#include "windows/csv/CsvGridModel.h"
#include "windows/csv/CsvRowVerifier.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace mvx {

class StatusWindow;

// What the open-file dialog is set up with.
struct OpenFileRequest {
    QString title;
    QString filter;  // "description | pattern"
};

// The controls of the window that the procedures read and set.
class CsvFormControls {
public:
    virtual ~CsvFormControls() = default;
    virtual QString csvPath() const = 0;  // txtCSVPath
    virtual void setCsvPath(const QString& path) = 0;
    virtual void setLoadEnabled(bool enabled) = 0;
    virtual void setMigrateEnabled(bool enabled) = 0;
    virtual void setSelectAllEnabled(bool enabled) = 0;
    virtual void setClearAllEnabled(bool enabled) = 0;
    // The window's mouse pointer: the hourglass, or the default.
    virtual void setHourglass(bool on) = 0;
    // Shows the open-file dialog; the chosen name (the full path), nullopt when the user cancelled.
    virtual std::optional<QString> showOpenDialog(const OpenFileRequest& request) = 0;
};

// Header texts and keys of the grid's 21 columns; column 0 has a key and no header.
const QStringList& csvGridColumnKeys();
inline const QString kCheckColumnKey = QStringLiteral("-->");

class CsvMigrateLogic : public QObject {
    Q_OBJECT
public:
    // Marks a step that changes data or reads the file: while one runs, Load and Migrate are
    // refused and closing the window waits.
    class BusyScope {
    public:
        explicit BusyScope(CsvMigrateLogic& logic) : logic_(logic) { ++logic_.busy_; }
        ~BusyScope() { logic_.endBusy(); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CsvMigrateLogic& logic_;
    };

    // status: the window that shows the load's progress (frmStatus when null), not owned.
    CsvMigrateLogic(CsvGridModel& grid, CsvFormControls& controls, CsvRowVerifier verifier = CsvRowVerifier(),
                    StatusWindow* status = nullptr, QObject* parent = nullptr);

    CsvGridModel& grid() { return grid_; }
    CsvRowVerifier& verifier() { return verifier_; }

    // 1 row, 21 columns and the columns' set-up.
    void Form_Load();
    // Header texts, keys, hidden columns and widths. A failure is logged, its number shown, and the
    // set-up stops there.
    void setupGridColumns();

    void cmdSelectAll_Click();
    void cmdClearAll_Click();
    // Toggles the check cell of the current row when the current cell lies on a data row.
    void myGrid_DblClick();
    // Cancels every edit outside the check column.
    void myGrid_BeforeEdit(int row, int col, bool& cancel);
    // Makes row 0, column 0 the current cell.
    void myGrid_AfterEdit(int row, int col);

    void cmdBrowse_Click();
    // Refused (false) while a step of this window or of the program's other windows runs.
    bool cmdLoad_Click();
    qint32 CountCSVLines(const QString& strPath) const;
    void ValidateCSV();
    bool AddToGrid(const classSubData& objSub, const classSubData& objNonSub);

    bool isBusy() const { return busy_ > 0; }
    // True when neither this window nor the program's other work holds the data.
    bool mayStartWork() const;

    // The program's other work that holds the data (a migration, synchronisation or grid fill of the
    // main window); the main window installs it. Empty: none.
    static void setOtherWorkRunning(std::function<bool()> running);
    static bool otherWorkRunning();

Q_SIGNALS:
    // The last step marked busy has ended.
    void idle();

private:
    void endBusy();
    StatusWindow& status();

    CsvGridModel& grid_;
    CsvFormControls& controls_;
    CsvRowVerifier verifier_;
    StatusWindow* status_;
    int busy_ = 0;
};

} // namespace mvx
