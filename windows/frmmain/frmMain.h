#pragma once
// The tool's main window: the server's subscribers on the left, the mail users that are not
// subscribers on the right, the Migrate button between them, a menu bar and a status bar. Its one
// instance is loaded at the first use of frmMain(); closing it ends the program.
//
// Positions follow the window layout in twips (15 to a pixel). The rules of the layout live in
// MainLayout.h; what a fill does is here, on the grids of windows/grid.
#include "platform/recordset/Recordset.h"

#include <QMainWindow>
#include <QPointer>

class QAction;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;

namespace mvx {

class FlexGrid;
class ImageList;

class MainForm : public QMainWindow {
    Q_OBJECT
public:
    // Builds the controls and loads the window (Form_Load); the grids stay empty until the first
    // activation.
    explicit MainForm(QWidget* parent = nullptr);
    ~MainForm() override;

    // The database-to-directory synchronisation, in full or for one subscriber.
    void doDirectorySync(bool fFullSync, const QString& strObjectId = QString());
    // Header texts, keys, picture and type columns and hidden columns of the two grids.
    void setupSubGridColumns();
    void setupNonSubGridColumns();
    // Every localised caption of the window; the language switch finds it by name.
    Q_INVOKABLE void frmMain_Auto_Init();

    // True while a migration has been started from this window since the last full synchronisation.
    bool fSyncPending() const { return fSyncPending_; }
    // True until the first activation has run.
    bool fFirstActivate() const { return fFirstActivate_; }
    // True while a step that changes data or fills a grid runs; commands that change data and closing
    // the window wait until it ends.
    bool isBusy() const { return busy_ > 0; }

    const platform::Recordset& rsSubscribers() const { return rsSubscribers_; }
    const platform::Recordset& rsNonSubscribers() const { return rsNonSubscribers_; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    class BusyScope;
    friend class BusyScope;

    void buildControls();
    void buildMenus();
    void buildStatusBar();

    void Form_Load();
    void Form_Activate();
    void Form_Resize();
    void Form_Unload();
    void centerDisplay();
    void placeOuter(const QRect& outer);
    void queueFirstActivation();
    void comeToFront();
    void endBusy();

    void mnuExit_Click();
    void mnuHelp_Click();
    void cmdMovarex_Click();
    void setupViewMenu();

    void populateSubscribers();
    void populateNonSubscribers();
    void clearGridSelection(FlexGrid* grid);
    void checkButtonsAndMenus();
    void gridSubscribers_SelChange();
    void gridNonSubscribers_Click();
    void updateClock();

    // Controls, named as the window layout names them.
    QGroupBox* frameScope_ = nullptr;
    FlexGrid* gridSubscribers_ = nullptr;
    QGroupBox* frameResults_ = nullptr;
    FlexGrid* gridNonSubscribers_ = nullptr;
    QLabel* lblNoMailUsersFound_ = nullptr;
    QPushButton* cmdMovarex_ = nullptr;
    QStatusBar* statusbarMain_ = nullptr;
    QLabel* keyPanel1_ = nullptr;
    QLabel* keyPanel2_ = nullptr;
    QLabel* keyPanel3_ = nullptr;
    QTimer* clock_ = nullptr;
    ImageList* imagelistSubscriberTypes_ = nullptr;

    QMenu* mnuFileMenu_ = nullptr;
    QAction* mnuMovarex_ = nullptr;
    QAction* mnuExit_ = nullptr;
    QMenu* mnuOptions_ = nullptr;
    QAction* mnuMergeMessages_ = nullptr;
    QAction* mnuDeleteContactsFromDirectory_ = nullptr;
    QAction* mnuDoDirectorySyncOnExit_ = nullptr;
    QAction* mnuADSearchScope_ = nullptr;
    QMenu* mnuHelpMenu_ = nullptr;
    QAction* mnuHelp_ = nullptr;

    platform::Recordset rsSubscribers_;
    platform::Recordset rsNonSubscribers_;

    bool fSyncPending_ = false;
    bool fFirstActivate_ = false;
    bool firstActivationQueued_ = false;
    // The outer rectangle the centring chose, in pixels; kept until the window shows with its frame.
    QRect centredOuter_;
    int busy_ = 0;
    bool closePending_ = false;
};

// The window's one instance, loaded at its first use.
MainForm& frmMain();
bool frmMainLoaded();
// Tests: deletes the instance, so the next use loads a new one.
void releaseFrmMain();

} // namespace mvx
