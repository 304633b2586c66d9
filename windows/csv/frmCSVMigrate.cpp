/*
 * Builds the CSV migration dialog, joins its controls to logic_ and gives that logic the window
 * operations it needs through CsvFormControls. Button clicks and grid events travel from the
 * controls to logic_, which answers by enabling buttons, setting the path or asking for a file.
 * The open window is reached through instance(), which turns null by itself when the window is
 * destroyed. A close requested while logic_ is busy is put off until logic_ signals idle.
 */
#include "windows/csv/frmCSVMigrate.h"

#include "support/log/Log.h"
#include "support/dialogs/ControlPlacement.h"
#include "windows/common/GuardedStep.h"
#include "windows/csv/CsvGridView.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace mvx {

namespace {

// Converts at 15 twips to the pixel, as at 96 dpi. The integer division drops any remainder: 6375
// gives 425, but 2500 gives 166.
constexpr int px(int twips) { return twips / 15; }
QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

QString tag(const char* procedure)
{
    return QStringLiteral("[frmCSVMigrate]") + QLatin1String(procedure);
}

// Held outside the form, so that one installed handler serves each window created later. The local
// static is built at first use, so a handler can be set before a window exists.
std::function<void(CsvMigrateForm&)>& migrateHandler()
{
    static std::function<void(CsvMigrateForm&)> handler;
    return handler;
}

// A QPointer rather than a plain pointer: the form deletes itself on closing, and a plain pointer
// would then dangle instead of reading as null.
QPointer<CsvMigrateForm>& instance()
{
    static QPointer<CsvMigrateForm> form;
    return form;
}

// The path box's text when the window opens: the root of the file system.
const QString kInitialPath = QStringLiteral("/");

QPushButton* button(QWidget* parent, const char* name, const QString& caption, const QRect& place, bool enabled)
{
    auto* b = placeControl<QPushButton>(parent, name, place, caption);
    b->setEnabled(enabled);
    // The window has no default button: Enter presses only the button that has the focus.
    neverDefault({b});
    return b;
}

// "description | pattern" as a file dialog's name filter.
QString nameFilter(const QString& filter)
{
    // Only the part before the bar is used, because Qt takes the patterns from the parentheses in
    // the description: "CSV (*.csv) | *.csv" becomes "CSV (*.csv)".
    const QStringList parts = filter.split(u'|');
    return parts.value(0).trimmed();
}

} // namespace

// logic_ receives references to grid_ and to this form, so grid_ must stay declared before logic_.
// The CsvFormControls setters dereference control pointers that are null until buildControls() has
// run, which is why Form_Load() comes last.
CsvMigrateForm::CsvMigrateForm(CsvRowVerifier verifier, StatusWindow* status)
    : QDialog(nullptr), logic_(grid_, *this, std::move(verifier), status)
{
    setObjectName(QStringLiteral("frmCSVMigrate"));
    // An accepted close deletes the form, so it has to be created with new, as frmCSVMigrate()
    // does.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("CSV Subcriber Migrate"));
    setFixedSize(px(6375), px(7545));
    buildControls();
    connect(&logic_, &CsvMigrateLogic::idle, this, &CsvMigrateForm::closeWhenIdle);
    logic_.Form_Load();
}

CsvMigrateForm::~CsvMigrateForm() = default;

void CsvMigrateForm::buildControls()
{
    frameSelectCSV_ = placeControl<QGroupBox>(this, "frameSelectCSV", twipsRect(0, 0, 6375, 615),
                                              QStringLiteral("Select CSV File"));

    frameGrid_ = placeControl<QGroupBox>(this, "frameGrid", twipsRect(0, 720, 6375, 6375),
                                         QStringLiteral("Select Subscribers to migrate"));
    // These two buttons are children of frameGrid_, so their places count from its corner: top
    // 5880 is 6600 in the window, just below the grid's lower edge at 6495.
    cmdSelectAll_ = button(frameGrid_, "cmdSelectAll", QStringLiteral("Select All"), twipsRect(360, 5880, 2500, 375), false);
    cmdClearAll_ = button(frameGrid_, "cmdClearAll", QStringLiteral("Clear All"), twipsRect(3480, 5880, 2500, 375), false);

    // The path box, the two buttons and the grid lie over the frames.
    txtCSVPath_ = placeControl<QLineEdit>(this, "txtCSVPath", twipsRect(120, 240, 3735, 285), kInitialPath);
    cmdBrowse_ = button(this, "cmdBrowse", QStringLiteral("Browse"), twipsRect(3960, 240, 1095, 315), true);
    cmdLoad_ = button(this, "cmdLoad", QStringLiteral("Load"), twipsRect(5160, 240, 1095, 315), false);

    // A child of the window and not of frameGrid_, hence placed in window coordinates. Qt stacks
    // later siblings on top, so creating it before the frame would leave it behind the group box.
    myGrid_ = placeControl<CsvGridView>(this, "myGrid", twipsRect(120, 960, 6135, 5535), grid_);
    myGrid_->onDblClick = [this] { guardedStep(tag("myGrid_DblClick"), [&] { logic_.myGrid_DblClick(); }); };
    // cancel is handed on by reference, so logic_ can refuse the edit before it begins.
    myGrid_->onBeforeEdit = [this](int row, int col, bool& cancel) { logic_.myGrid_BeforeEdit(row, col, cancel); };
    myGrid_->onAfterEdit = [this](int row, int col) { logic_.myGrid_AfterEdit(row, col); };

    cmdMigrate_ = button(this, "cmdMigrate", QStringLiteral("Migrate"), twipsRect(3960, 7200, 1095, 315), false);
    cmdCancel_ = button(this, "cmdCancel", QStringLiteral("Cancel"), twipsRect(5160, 7200, 1095, 315), true);

    // Tab follows this list, not the order of creation. The loop links each control to the one
    // before it, so it starts at 1 and makes seven links for eight controls.
    QWidget* focusOrder[] = {txtCSVPath_, cmdBrowse_, cmdMigrate_, cmdCancel_, cmdLoad_, myGrid_, cmdClearAll_, cmdSelectAll_};
    for (size_t i = 1; i < std::size(focusOrder); ++i)
        QWidget::setTabOrder(focusOrder[i - 1], focusOrder[i]);
    txtCSVPath_->setFocus();

    connect(cmdBrowse_, &QPushButton::clicked, this, &CsvMigrateForm::cmdBrowse_Click);
    connect(cmdLoad_, &QPushButton::clicked, this, &CsvMigrateForm::cmdLoad_Click);
    connect(cmdMigrate_, &QPushButton::clicked, this, &CsvMigrateForm::cmdMigrate_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &CsvMigrateForm::cmdCancel_Click);
    connect(cmdSelectAll_, &QPushButton::clicked, this, &CsvMigrateForm::cmdSelectAll_Click);
    connect(cmdClearAll_, &QPushButton::clicked, this, &CsvMigrateForm::cmdClearAll_Click);
}

void CsvMigrateForm::setupGridColumns()
{
    logic_.setupGridColumns();
}

void CsvMigrateForm::cmdBrowse_Click()
{
    guardedStep(tag("cmdBrowse_Click"), [&] { logic_.cmdBrowse_Click(); });
}

void CsvMigrateForm::cmdLoad_Click()
{
    guardedStep(tag("cmdLoad_Click"), [&] { logic_.cmdLoad_Click(); });
}

// Holds a BusyScope until the function returns, so a close requested while the handler works is
// caught by closeEvent() and carried out afterwards.
void CsvMigrateForm::cmdMigrate_Click()
{
    if (!logic_.mayStartWork())
        return;
    CsvMigrateLogic::BusyScope busy(logic_);
    // Calling an empty std::function throws, so the button does nothing until a handler is
    // installed.
    if (migrateHandler())
        guardedStep(tag("cmdMigrate_Click"), [&] { migrateHandler()(*this); });
}

// Goes through close() instead of hiding the dialog, so that closeEvent() decides whether the
// window may go now.
void CsvMigrateForm::cmdCancel_Click()
{
    ProcScope scope(tag("cmdCancel_Click"));
    close();
}

void CsvMigrateForm::cmdSelectAll_Click()
{
    guardedStep(tag("cmdSelectAll_Click"), [&] { logic_.cmdSelectAll_Click(); });
}

void CsvMigrateForm::cmdClearAll_Click()
{
    guardedStep(tag("cmdClearAll_Click"), [&] { logic_.cmdClearAll_Click(); });
}

void CsvMigrateForm::setMigrateHandler(std::function<void(CsvMigrateForm&)> handler)
{
    migrateHandler() = std::move(handler);
}

// QDialog calls this for Esc. Sending it the way of Cancel keeps Esc from dismissing the window
// while a step is running.
void CsvMigrateForm::reject()
{
    cmdCancel_Click();
}

void CsvMigrateForm::closeEvent(QCloseEvent* event)
{
    if (logic_.isBusy()) {
        // The running load or batch still reads the grid: the window closes when it has ended.
        closePending_ = true;
        event->ignore();
        return;
    }
    // Accepted here without calling QDialog::closeEvent(), which would call reject() and so lead
    // back to close().
    event->accept();
}

// Runs at each idle signal but acts only when closeEvent() has turned a close away. The code that
// emitted the signal is still on the stack, so the close is queued for the event loop. Should
// another step have started by then, closeEvent() sets the flag again.
void CsvMigrateForm::closeWhenIdle()
{
    if (!closePending_)
        return;
    closePending_ = false;
    QTimer::singleShot(0, this, &QWidget::close);
}

QString CsvMigrateForm::csvPath() const
{
    return txtCSVPath_->text();
}

void CsvMigrateForm::setCsvPath(const QString& path)
{
    txtCSVPath_->setText(path);
}

void CsvMigrateForm::setLoadEnabled(bool enabled)
{
    cmdLoad_->setEnabled(enabled);
}

void CsvMigrateForm::setMigrateEnabled(bool enabled)
{
    cmdMigrate_->setEnabled(enabled);
}

void CsvMigrateForm::setSelectAllEnabled(bool enabled)
{
    cmdSelectAll_->setEnabled(enabled);
}

void CsvMigrateForm::setClearAllEnabled(bool enabled)
{
    cmdClearAll_->setEnabled(enabled);
}

// Changes this window's own cursor and not the application's override stack, so calls need no
// pairing: a repeated call is harmless, and off restores the inherited cursor.
void CsvMigrateForm::setHourglass(bool on)
{
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

std::optional<QString> CsvMigrateForm::showOpenDialog(const OpenFileRequest& request)
{
    // The chosen file need not exist; no folder or name is preset.
    QPointer<QFileDialog> dialog = new QFileDialog(this, request.title);
    dialog->setObjectName(QStringLiteral("CommonDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(nameFilter(request.filter));
    // exec() runs a nested event loop in which this form, and the dialog with it as its child, can
    // be destroyed. The QPointer is then null, the test below skips the dialog, and deleting null
    // does nothing.
    const int result = dialog->exec();
    std::optional<QString> chosen;
    // A cancelled dialog leaves chosen without a value. value(0) yields an empty string for an
    // empty list, where indexing would be out of range.
    if (dialog && result == QDialog::Accepted)
        chosen = dialog->selectedFiles().value(0);
    delete dialog;
    return chosen;
}

// The reference holds only until the window closes, so callers should ask again rather than keep
// it.
CsvMigrateForm& frmCSVMigrate()
{
    if (!instance())
        instance() = new CsvMigrateForm();
    return *instance();
}

bool frmCSVMigrateLoaded()
{
    return !instance().isNull();
}

void showFrmCSVMigrate()
{
    CsvMigrateForm& form = frmCSVMigrate();
    // show() has no effect on a window that is already visible, so raise() and activateWindow()
    // are needed to bring it forward.
    form.show();
    form.raise();
    form.activateWindow();
}

bool frmCSVMigrateBusy()
{
    return instance() && instance()->isBusy();
}

void releaseFrmCSVMigrate()
{
    // Deleting directly bypasses closeEvent(), so a busy step does not delay it. With no window
    // loaded this deletes null, which is harmless.
    delete instance().data();
}

} // namespace mvx
