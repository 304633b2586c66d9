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

    // The database-to-directory synchronisation, in full (fFullSync, or an empty object id) or for
    // one subscriber, with frmStatus showing its progress. Only a full synchronisation that was asked
    // for and succeeded clears fSyncPending. True when the synchronisation succeeded.
    bool doDirectorySync(bool fFullSync, const QString& strObjectId = QString());
    // Header texts, keys, picture and type columns and hidden columns of the two grids; the language
    // switch finds them by name.
    Q_INVOKABLE void setupSubGridColumns();
    Q_INVOKABLE void setupNonSubGridColumns();
    // Every localised caption of the window; the language switch finds it by name.
    Q_INVOKABLE void frmMain_Auto_Init();
    // Sync Directory and Refresh: a full synchronisation, then both grids refilled with every
    // subscriber shown. The CSV window runs it after a batch. Refused while a step of this window runs.
    void mnuSyncDirectory_Refresh_Click();

    // The View entries, by index: 0 all subscribers, 1 to 5 one subscriber type each.
    const QList<QAction*>& mnuViewType() const { return mnuViewType_; }
    // True while a command that changes data must be refused, and closing the window waits: a step of
    // this window runs, or the CSV window loads or migrates.
    bool commandsRefused() const;

    // True while a full synchronisation is due at exit: a migration was started from this window, or a
    // batch of the CSV window moved a subscriber, since the last full synchronisation that succeeded.
    bool fSyncPending() const { return fSyncPending_; }
    // The CSV window's batch moved a subscriber.
    void setSyncPending() { fSyncPending_ = true; }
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
    // Closes the window when a close waits and no step of this window runs.
    void closeWhenIdle();

    void mnuExit_Click();
    void mnuHelp_Click();
    void cmdMovarex_Click();
    void setupViewMenu();
    void mnuViewType_Click(qint16 index);
    void mnuChangeMailUserSource_Click();
    void mnuCSVMigrate_Click();
    void mnuViewLogFile_Click();
    void mnuAbout_Click();
    void cmdForceDirectorySync_Click();
    void mnuMergeMessages_Click();
    void mnuDeleteContactsFromDirectory_Click();
    void mnuDoDirectorySyncOnExit_Click();
    void mnuADSearchScope_Click();
    // Runs a menu command that changes data, unless commands are refused now.
    void runDataCommand(const char* procedure, void (MainForm::*command)());
    static void logRefused(const char* procedure);

    void populateSubscribers();
    void populateNonSubscribers();
    void clearGridSelection(FlexGrid* grid);
    void checkButtonsAndMenus();
    void gridSubscribers_SelChange();
    void gridNonSubscribers_SelChange();
    void updateClock();

    // Controls, named as the window layout names them.
    QGroupBox* frameScope_ = nullptr;
    FlexGrid* gridSubscribers_ = nullptr;
    QGroupBox* frameResults_ = nullptr;
    FlexGrid* gridNonSubscribers_ = nullptr;
    QLabel* lblNoMailUsersFound_ = nullptr;
    QLabel* lblSubscribersNotRead_ = nullptr;
    QPushButton* cmdMovarex_ = nullptr;
    QStatusBar* statusbarMain_ = nullptr;
    QLabel* keyPanel1_ = nullptr;
    QLabel* keyPanel2_ = nullptr;
    QLabel* keyPanel3_ = nullptr;
    QTimer* clock_ = nullptr;
    ImageList* imagelistSubscriberTypes_ = nullptr;

    QMenu* mnuFileMenu_ = nullptr;
    QAction* mnuChangeMailUserSource_ = nullptr;
    QAction* mnuMovarex_ = nullptr;
    QAction* mnuCSVMigrate_ = nullptr;
    QAction* mnuSyncDirectory_Refresh_ = nullptr;
    QAction* cmdForceDirectorySync_ = nullptr;
    QAction* mnuViewLogFile_ = nullptr;
    QAction* mnuExit_ = nullptr;
    QMenu* mnuOptions_ = nullptr;
    QAction* mnuMergeMessages_ = nullptr;
    QAction* mnuDeleteContactsFromDirectory_ = nullptr;
    QAction* mnuDoDirectorySyncOnExit_ = nullptr;
    QAction* mnuADSearchScope_ = nullptr;
    QMenu* mnuView_ = nullptr;
    QList<QAction*> mnuViewType_;
    QMenu* mnuHelpMenu_ = nullptr;
    QAction* mnuHelp_ = nullptr;
    QAction* mnuAbout_ = nullptr;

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
