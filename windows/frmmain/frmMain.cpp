/*
 * Runs the main window: it builds the controls and menus, fills a grid of subscribers and one of
 * mail users from database snapshots, and starts migrations and directory synchronisation.
 * Construction ends with Form_Load; the first activation, queued to the event loop, then asks for
 * the mail-user source and fills both grids. A selection in both grids enables Migrate. Steps that
 * change or reload data hold a BusyScope; its counter makes other data commands be refused and a
 * close request wait until the count is back to zero.
 */
#include "windows/frmmain/frmMain.h"

#include "platform/database/DbConnection.h"
#include "platform/singleinstance/SingleInstanceGuard.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/ondrel/mdlOndrel.h"
#include "server/qel/NonSubscribersTable.h"
#include "server/qel/mdlQel.h"
#include "server/state/ProgramEnd.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/help/mdlHTMLHelp.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/process/Utilities.h"
#include "support/status/frmStatus.h"
#include "windows/about/frmAbout.h"
#include "windows/common/GuardedStep.h"
#include "windows/confirm/dlgConfirm.h"
#include "windows/csv/frmCSVMigrate.h"
#include "windows/frmmain/DirectorySync.h"
#include "windows/frmmain/MainGridColumns.h"
#include "windows/frmmain/MainLayout.h"
#include "windows/frmmain/SubscriberTypeImages.h"
#include "windows/frmmain/SubscriberView.h"
#include "windows/grid/FlexGrid.h"
#include "windows/grid/ImageList.h"
#include "windows/migration/SingleMigration.h"
#include "windows/options/mdlOptions.h"
#include "windows/picker/dlgDomainServerPicker.h"
#include "windows/startup/modMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <cmath>
#include <utility>

namespace mvx {

namespace {

// Builds the name that log lines carry: tag("Form_Load") gives "[frmMain]Form_Load".
QString tag(const char* procedure)
{
    return QStringLiteral("[frmMain]") + QLatin1String(procedure);
}

// Rounds to the nearest pixel: 5775 twips are exactly 385, and 2000 twips, 133.33, become 133.
int px(double twips)
{
    return int(std::lround(twips / kTwipsPerPixel));
}

// Exact for whole pixels, so px(twips(n)) gives n again and sizes read back from widgets do not
// drift from one layout to the next.
double twips(int pixels)
{
    return pixels * kTwipsPerPixel;
}

// Position and size are rounded separately, so a right edge can lie one pixel off its own
// rounding: left 7 and width 7 give 0 + 0, though 14 twips round to 1.
QRect pxRect(const TwipRect& r)
{
    return QRect(px(r.left), px(r.top), px(r.width), px(r.height));
}

QRect pxRect(double left, double top, double width, double height)
{
    return pxRect(TwipRect{left, top, width, height});
}

// VB's overflow error, raised when a size no longer fits a 16-bit whole number.
constexpr qint32 errOverflow = 6;

// Lets pending events such as repaints and timers run between two steps. Clicks and keys stay
// queued, so the user cannot start another command in the middle of a refill.
void doEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

QFont designFont(const QString& family, double pointSize, bool bold)
{
    QFont f(family);
    // The floating-point setter is needed because the design sizes, 8.25 and 9.75, are not whole
    // points.
    f.setPointSizeF(pointSize);
    f.setBold(bold);
    return f;
}

// What the mail-user grid's label says when no list is shown: an empty list and a failed one differ.
QString mailUserListingText(ListingResult result)
{
    // Without a default branch, compilers that check enum switches can point out a newly added
    // result. Listed shares the text of NoneFound, but populateNonSubscribers asks for a text only
    // when the result is not Listed.
    switch (result) {
    case ListingResult::DirectoryFailed:
        return QStringLiteral("The directory could not be reached, so the mail users are not listed. The log tells why.");
    case ListingResult::DatabaseFailed:
        return QStringLiteral("The mail users could not be stored in the server database, so they are not listed. "
                              "The log tells why.");
    case ListingResult::Listed:
    case ListingResult::NoneFound:
        break;
    }
    return QStringLiteral("No Mail Users Found");
}

// A grid's label at the label's design place in its frame.
QLabel* gridLabel(const QString& text, const char* name, QWidget* frame)
{
    // The frame owns the label. Form_Resize does not move it, so it keeps this place at every
    // window size; the populate methods show it in exchange for the grid.
    auto* label = new QLabel(text, frame);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(pxRect(180, 960, 5475, 1635));
    label->setFont(designFont(QStringLiteral("MS Sans Serif"), 9.75, true));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->hide();
    return label;
}

// Design sizes of the controls that keep their size, in twips.
constexpr double kStatusbarHeight = 315;
constexpr double kButtonWidth = 2535;
constexpr double kButtonHeight = 315;

// Assigned only after the constructor has returned. Until then frmMainLoaded() is false, and a
// call of frmMain() from code that runs during Form_Load would start building another window.
MainForm* g_instance = nullptr;

// The status bar's three panels, left to right: "keyPanel1" springs to take what the other two leave,
// at least 4000 twips; "keyPanel2" is 2000 and "keyPanel3" 1440 wide, each wider when its text needs
// it (the fonts here are wider than the design's). A window narrower than the panels cuts them off
// on the right instead of growing.
class PanelStatusBar final : public QStatusBar {
public:
    // The labels are plain children, not added with addWidget, so the status bar's own layout
    // leaves them alone and placePanels alone decides where they are.
    explicit PanelStatusBar(QWidget* parent) : QStatusBar(parent)
    {
        const char* keys[] = {"keyPanel1", "keyPanel2", "keyPanel3"};
        for (int i = 0; i < 3; ++i) {
            panels_[i] = new QLabel(this);
            panels_[i]->setObjectName(QLatin1String(keys[i]));
            panels_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            panels_[i]->setIndent(3);
        }
        setSizeGripEnabled(false);
    }
    QLabel* panel(int i) const { return panels_[i]; }
    // With no minimum width, the window can become narrower than its panels; the fixed height
    // still counts.
    QSize minimumSizeHint() const override { return QSize(0, height()); }
    // The new text may need a wider panel, and with no layout to notice that, the panels have to
    // be placed again here.
    void setPanelText(int i, const QString& text)
    {
        panels_[i]->setText(text);
        placePanels();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QStatusBar::resizeEvent(e);
        placePanels();
    }

private:
    // The design width is a lower limit. For 2000 twips, 133 pixels, a text that needs 150 with
    // its frame, indents and 2 spare pixels gets 150.
    int panelWidth(int i, double designTwips) const
    {
        const QLabel* p = panels_[i];
        const int needed = p->fontMetrics().horizontalAdvance(p->text()) + 2 * p->frameWidth() + 2 * p->indent() + 2;
        return qMax(px(designTwips), needed);
    }
    void placePanels()
    {
        const int h = height() - 2;
        const int second = panelWidth(1, 2000);
        const int third = panelWidth(2, 1440);
        // The 4 pixels are the margins at both ends and the two gaps between panels. In a bar of
        // 800 pixels with panels of 133 and 96, the first gets 800 - 133 - 96 - 4 = 567; at 400
        // pixels it would get 167, so the minimum of 267 applies and the right end is cut off.
        const int first = qMax(px(4000), width() - second - third - 4);
        panels_[0]->setGeometry(1, 1, first, h);
        panels_[1]->setGeometry(1 + first + 1, 1, second, h);
        panels_[2]->setGeometry(1 + first + 1 + second + 1, 1, third, h);
    }

    QLabel* panels_[3] = {};
};

} // namespace

// Marks a step that commands changing data and the window's closing must wait for.
class MainForm::BusyScope {
public:
    // A counter and not a flag, because scopes nest: a refresh holds one while doDirectorySync and
    // the populate methods open their own. The window is idle only when the outermost one has
    // ended.
    explicit BusyScope(MainForm& form) : form_(&form) { ++form_->busy_; }
    ~BusyScope()
    {
        if (form_)
            form_->endBusy();
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    // Becomes null when the form is destroyed, so a step that is still unwinding after that does
    // not touch the dead window.
    QPointer<MainForm> form_;
};

// Form_Load writes texts into the controls, menus and status panels, so the three build methods
// have to run before it.
MainForm::MainForm(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    buildControls();
    buildMenus();
    buildStatusBar();
    // A later start of the program hands over to this one and ends.
    connect(&instanceGuard(), &platform::SingleInstanceGuard::activationRequested, this, &MainForm::comeToFront);
    Form_Load();
}

// Clears the global pointer however the window was deleted, so that frmMain() cannot return a
// destroyed object.
MainForm::~MainForm()
{
    if (g_instance == this)
        g_instance = nullptr;
}

void MainForm::buildControls()
{
    // Each widget gets a parent here, which deletes it; the destructor has nothing to free. The
    // positions are the design's and hold until the first layout by Form_Resize.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    setCentralWidget(client);

    frameScope_ = new QGroupBox(client);
    frameScope_->setObjectName(QStringLiteral("frameScope"));
    frameScope_->setGeometry(pxRect(0, 0, 5775, 7815));
    frameScope_->setFont(designFont(QStringLiteral("Arial"), 9.75, true));

    gridSubscribers_ = new FlexGrid(frameScope_);
    gridSubscribers_->setObjectName(QStringLiteral("gridSubscribers"));
    gridSubscribers_->setGeometry(pxRect(60, 240, 5655, 7515));
    gridSubscribers_->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25, false));

    frameResults_ = new QGroupBox(client);
    frameResults_->setObjectName(QStringLiteral("frameResults"));
    frameResults_->setGeometry(pxRect(5820, 0, 5835, 7815));
    frameResults_->setFont(designFont(QStringLiteral("Arial"), 9.75, true));

    gridNonSubscribers_ = new FlexGrid(frameResults_);
    gridNonSubscribers_->setObjectName(QStringLiteral("gridNonSubscribers"));
    gridNonSubscribers_->setGeometry(pxRect(60, 240, 5655, 7515));
    gridNonSubscribers_->setFont(designFont(QStringLiteral("MS Sans Serif"), 8.25, false));
    // A refill keeps the user's rows by these, whatever rows a filter hides.
    gridSubscribers_->setRowIdentityField(QStringLiteral("SubscriberObjectID"));
    gridNonSubscribers_->setRowIdentityField(QStringLiteral("DirectoryID"));

    lblNoMailUsersFound_ = gridLabel(mailUserListingText(ListingResult::NoneFound), "lblNoMailUsersFound", frameResults_);
    // In place of the subscriber grid while the server database cannot be read.
    lblSubscribersNotRead_ = gridLabel(QStringLiteral("The server database could not be read, so the subscribers are "
                                                      "not listed. The log tells why."),
                                       "lblSubscribersNotRead", frameScope_);

    cmdMovarex_ = new QPushButton(client);
    cmdMovarex_->setObjectName(QStringLiteral("cmdMovarex"));
    cmdMovarex_->setGeometry(pxRect(4560, 7860, kButtonWidth, kButtonHeight));
    cmdMovarex_->setAutoDefault(false);

    imagelistSubscriberTypes_ = new ImageList(subscriberTypeImages(), this);
    imagelistSubscriberTypes_->setObjectName(QStringLiteral("imagelistSubscriberTypes"));

    connect(gridSubscribers_, &FlexGrid::selChange, this, &MainForm::gridSubscribers_SelChange);
    // Mouse and keyboard alike: every change of either selection recomputes Migrate.
    connect(gridNonSubscribers_, &FlexGrid::selChange, this, &MainForm::gridNonSubscribers_SelChange);
    // Goes through runDataCommand, like the menu entry for the same handler, so that a refused
    // click is also logged.
    connect(cmdMovarex_, &QPushButton::clicked, this, [this] { runDataCommand("cmdMovarex_Click", &MainForm::cmdMovarex_Click); });

    // The design client area; the centring at load replaces it.
    resize(px(11790), px(8565));
}

void MainForm::buildMenus()
{
    auto action = [this](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto separator = [](QMenu* menu, const char* name) { menu->addSeparator()->setObjectName(QLatin1String(name)); };
    // The connection keeps the name as a bare pointer for as long as it exists, so only string
    // literals may be passed.
    auto command = [this](QAction* a, const char* name, void (MainForm::*handler)()) {
        connect(a, &QAction::triggered, this, [this, name, handler] { runDataCommand(name, handler); });
    };

    // Empty captions in this method are placeholders that frmMain_Auto_Init and setupViewMenu fill
    // from the text resources; their ids are found there.
    mnuFileMenu_ = menuBar()->addMenu(QString());
    mnuFileMenu_->setObjectName(QStringLiteral("mnuFileMenu"));
    mnuChangeMailUserSource_ = action(mnuFileMenu_, "mnuChangeMailUserSource", QString());
    command(mnuChangeMailUserSource_, "mnuChangeMailUserSource_Click", &MainForm::mnuChangeMailUserSource_Click);
    separator(mnuFileMenu_, "pFileSeperator0");
    mnuMovarex_ = action(mnuFileMenu_, "mnuMovarex", QString());
    mnuMovarex_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    mnuMovarex_->setEnabled(false);
    command(mnuMovarex_, "cmdMovarex_Click", &MainForm::cmdMovarex_Click);
    mnuCSVMigrate_ = action(mnuFileMenu_, "mnuCSVMigrate", QStringLiteral("CSV Subscriber Migrate"));
    mnuCSVMigrate_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
    // Only opens the window, so it is connected directly and also works while a step runs.
    connect(mnuCSVMigrate_, &QAction::triggered, this, &MainForm::mnuCSVMigrate_Click);
    mnuSyncDirectory_Refresh_ = action(mnuFileMenu_, "mnuSyncDirectory_Refresh", QString());
    mnuSyncDirectory_Refresh_->setShortcut(QKeySequence(Qt::Key_F5));
    // By this route runDataCommand also refuses the refresh during a CSV batch; the handler itself
    // tests only this window's steps.
    command(mnuSyncDirectory_Refresh_, "mnuSyncDirectory_Refresh_Click", &MainForm::mnuSyncDirectory_Refresh_Click);
    separator(mnuFileMenu_, "pFileSeperator1");
    cmdForceDirectorySync_ = action(mnuFileMenu_, "cmdForceDirectorySync", QString());
    command(cmdForceDirectorySync_, "cmdForceDirectorySync_Click", &MainForm::cmdForceDirectorySync_Click);
    separator(mnuFileMenu_, "pFileSeperator2");
    mnuViewLogFile_ = action(mnuFileMenu_, "mnuViewLogFile", QString());
    connect(mnuViewLogFile_, &QAction::triggered, this, &MainForm::mnuViewLogFile_Click);
    separator(mnuFileMenu_, "pFileSeperator3");
    mnuExit_ = action(mnuFileMenu_, "mnuExit", QString());
    connect(mnuExit_, &QAction::triggered, this, &MainForm::mnuExit_Click);

    // The option entries flip their own check mark before their handler runs; the handlers decide
    // from the options and set the marks again.
    mnuOptions_ = menuBar()->addMenu(QString());
    mnuOptions_->setObjectName(QStringLiteral("mnuOptions"));
    mnuMergeMessages_ = action(mnuOptions_, "mnuMergeMessages", QStringLiteral("Merge Messages"));
    mnuMergeMessages_->setCheckable(true);
    connect(mnuMergeMessages_, &QAction::triggered, this, &MainForm::mnuMergeMessages_Click);
    mnuDeleteContactsFromDirectory_ = action(mnuOptions_, "mnuDeleteContactsFromDirectory", QString());
    mnuDeleteContactsFromDirectory_->setCheckable(true);
    connect(mnuDeleteContactsFromDirectory_, &QAction::triggered, this, &MainForm::mnuDeleteContactsFromDirectory_Click);
    mnuDoDirectorySyncOnExit_ = action(mnuOptions_, "mnuDoDirectorySyncOnExit", QString());
    mnuDoDirectorySyncOnExit_->setCheckable(true);
    mnuDoDirectorySyncOnExit_->setVisible(false);
    mnuDoDirectorySyncOnExit_->setEnabled(false);
    connect(mnuDoDirectorySyncOnExit_, &QAction::triggered, this, &MainForm::mnuDoDirectorySyncOnExit_Click);
    mnuADSearchScope_ = action(mnuOptions_, "mnuADSearchScope", QString());
    connect(mnuADSearchScope_, &QAction::triggered, this, &MainForm::mnuADSearchScope_Click);
    separator(mnuOptions_, "pOptionsSeperator");
    mnuView_ = mnuOptions_->addMenu(QString());
    mnuView_->setObjectName(QStringLiteral("mnuView"));
    // Entry 0 belongs to the layout; setupViewMenu adds the others at load.
    QAction* all = action(mnuView_, "mnuViewType", QString());
    all->setProperty("Index", 0);
    all->setCheckable(true);
    connect(all, &QAction::triggered, this, [this] { mnuViewType_Click(0); });
    // The position in this list is the View entry's number. mnuViewType_Click compares the two to
    // set the check marks, so entries must be appended in order.
    mnuViewType_ = {all};

    mnuHelpMenu_ = menuBar()->addMenu(QString());
    mnuHelpMenu_->setObjectName(QStringLiteral("mnuHelpMenu"));
    mnuHelp_ = action(mnuHelpMenu_, "mnuHelp", QString());
    mnuHelp_->setShortcut(QKeySequence(Qt::Key_F1));
    connect(mnuHelp_, &QAction::triggered, this, &MainForm::mnuHelp_Click);
    separator(mnuHelpMenu_, "pHelpSeperator");
    mnuAbout_ = action(mnuHelpMenu_, "mnuAbout", QString());
    connect(mnuAbout_, &QAction::triggered, this, &MainForm::mnuAbout_Click);
}

void MainForm::buildStatusBar()
{
    statusbarMain_ = new PanelStatusBar(this);
    statusbarMain_->setObjectName(QStringLiteral("statusbarMain"));
    statusbarMain_->setFixedHeight(px(kStatusbarHeight));
    setStatusBar(statusbarMain_);
    // The casts here and in updateClock and Form_Load rely on statusbarMain_ being the
    // PanelStatusBar created above; another kind of status bar would make them undefined
    // behaviour.
    keyPanel1_ = static_cast<PanelStatusBar*>(statusbarMain_)->panel(0);
    keyPanel2_ = static_cast<PanelStatusBar*>(statusbarMain_)->panel(1);
    keyPanel3_ = static_cast<PanelStatusBar*>(statusbarMain_)->panel(2);
    keyPanel3_->setAlignment(Qt::AlignCenter);

    clock_ = new QTimer(this);
    clock_->setInterval(1000);
    connect(clock_, &QTimer::timeout, this, &MainForm::updateClock);
    clock_->start();
    // Shows the time at once; the timer's first tick comes only after a second.
    updateClock();
}

void MainForm::updateClock()
{
    static_cast<PanelStatusBar*>(statusbarMain_)
        ->setPanelText(2, QLocale::system().toString(QTime::currentTime(), QLocale::ShortFormat));
}

// --- load, activation, resize, unload ---

void MainForm::Form_Load()
{
    ProcScope scope(tag("Form_Load"));
    // The steps are guarded one by one, so that a failure in one, such as a missing text, does not
    // keep the later ones from running.
    guardedStep(scope, [&] { setFontsForForm(this); });
    guardedStep(scope, [&] { frmMain_Auto_Init(); });
    guardedStep(scope, [&] { centerDisplay(); });
    guardedStep(scope, [&] { setWindowTitle(myLoadResString(1059)); });
    guardedStep(scope, [&] {
        static_cast<PanelStatusBar*>(statusbarMain_)->setPanelText(1, myLoadResString(1054) + getVersion().strVersion);
    });
    guardedStep(scope, [&] { setupViewMenu(); });
    fSyncPending_ = false;
    // Arms the first activation. event() and showEvent() queue it only while this is set, and
    // Form_Activate clears it.
    fFirstActivate_ = true;
}

void MainForm::centerDisplay()
{
    ProcScope scope(tag("centerDisplay"));
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    // This is the whole screen, including any part a task bar covers. On a screen of 1920 x 1080
    // pixels at the origin the window becomes 1536 x 864 at (192, 108). The screen's own offset is
    // added because a second screen does not start at (0, 0).
    const QRect screenRect = s->geometry();
    const TwipRect outer = centeredWindow(twips(screenRect.width()), twips(screenRect.height()));
    centredOuter_ = QRect(screenRect.x() + px(outer.left), screenRect.y() + px(outer.top), px(outer.width),
                          px(outer.height));
    placeOuter(centredOuter_);
}

void MainForm::placeOuter(const QRect& outer)
{
    // The size set is the outer one: the frame that the platform adds is taken off the client area.
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    // Before the window is shown the two geometries are usually equal and nothing is taken off.
    // With a frame that adds 16 x 39 pixels, an outer size of 1536 x 864 needs a client area of
    // 1520 x 825. No correction is needed for move(), which takes the frame's corner.
    resize(outer.width() - frameExtra.width(), outer.height() - frameExtra.height());
    move(outer.topLeft());
}

bool MainForm::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // The first activation shows a modal dialog: it runs from the event loop, not inside this event.
        if (fFirstActivate_)
            queueFirstActivation();
        else
            Form_Activate();
    }
    return QMainWindow::event(e);
}

void MainForm::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    // The frame is known once the window is shown: the centred rectangle is its outer one.
    if (!centredOuter_.isNull()) {
        if (frameGeometry() != centredOuter_)
            placeOuter(centredOuter_);
        // Used once: if the rectangle were kept, showing the window again after it was hidden
        // would undo the user's own size and position.
        centredOuter_ = QRect();
    }
    // A window that the platform never activates (offscreen, no window manager) still opens.
    if (fFirstActivate_)
        queueFirstActivation();
}

// Both the show and the activation event ask for this, in either order. The flag lets only one
// timer start, and the timer tests fFirstActivate_ again in case the activation has run by then.
void MainForm::queueFirstActivation()
{
    if (firstActivationQueued_)
        return;
    firstActivationQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (fFirstActivate_)
            Form_Activate();
    });
}

void MainForm::Form_Activate()
{
    ProcScope scope(tag("Form_Activate"));
    if (!fFirstActivate_)
        return;
    // Cleared before the picker opens: when that dialog closes, the window is activated again, and
    // with the flag still set that would start a second first activation.
    fFirstActivate_ = false;
    BusyScope busy(*this);
    guardedStep(scope, [] { createQel(); });
    guardedStep(scope, [&] { showMailUserSourcePicker(this); });
    if (fPickerCancelled) {
        // No mail-user source: the program ends at once, without unloading or synchronising.
        scope.dismiss();
        endProgramNow();
        return;
    }
    guardedStep(scope, [&] { populateSubscribers(); });
    guardedStep(scope, [&] { populateNonSubscribers(); });
    // Comes after both fills because they clear the selections on which the Migrate state depends.
    guardedStep(scope, [&] { checkButtonsAndMenus(); });
}

void MainForm::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    Form_Resize();
}

void MainForm::Form_Resize()
{
    ProcScope scope(tag("Form_Resize"));
    // A minimised window has no useful size to share out; the controls keep their places until it
    // is restored.
    if (isMinimized())
        return;

    // The layout rule works with the outer size, frame and title bar included, not with the client
    // area that the resize event reports.
    const QSize outer = frameGeometry().size();
    MainLayoutInput in;
    in.width = twips(outer.width());
    in.height = twips(outer.height());
    in.statusbarHeight = twips(statusbarMain_->height());
    in.buttonWidth = twips(cmdMovarex_->width());
    in.buttonHeight = twips(cmdMovarex_->height());
    // The margins and fixed sizes are read back from the widgets, so what buildControls set stays
    // in force in each later layout. Changing a grid's offset or the button's size there changes
    // the result here.
    in.frameScopeLeft = twips(frameScope_->x());
    in.framesTop = twips(frameResults_->y());
    in.gridLeft = twips(gridSubscribers_->x());
    in.gridTop = twips(gridSubscribers_->y());

    const std::optional<MainLayout> layout = computeMainLayout(in);
    // No control has been moved yet, so the former layout stays whole. A 16-bit number ends at
    // 32767 twips, about 2184 pixels at 15 twips each, so a frame larger than that leads here.
    if (!layout) {
        scope.logError(errOverflow, QStringLiteral("Overflow"));
        return;
    }
    if (layout->width > in.width || layout->height > in.height) {
        // Below the minimum: back to it, in whole pixels that reach it. The new size comes back as a
        // resize of its own, which lays the window out again.
        const QSize frameExtra = outer - size();
        // 5000 / 15 is 333.33. Rounding up gives 334 pixels, or 5010 twips; 333 pixels would be
        // 4995 twips and still below the minimum. Each direction takes the larger of this and its
        // present size, so a side that is large enough keeps its length.
        const int minimumPx = int(std::ceil(kMinimumWindowSize / kTwipsPerPixel));
        resize(qMax(outer.width(), minimumPx) - frameExtra.width(), qMax(outer.height(), minimumPx) - frameExtra.height());
    }

    frameScope_->setGeometry(pxRect(layout->frameScope));
    frameResults_->setGeometry(pxRect(layout->frameResults));
    gridSubscribers_->setGeometry(pxRect(layout->gridSubscribers));
    gridNonSubscribers_->setGeometry(pxRect(layout->gridNonSubscribers));
    cmdMovarex_->setGeometry(pxRect(layout->cmdMovarex));
}

void MainForm::closeEvent(QCloseEvent* e)
{
    if (commandsRefused()) {
        // Closing waits until the running step, here or in the CSV window, has finished.
        if (frmCSVMigrateLoaded())
            connect(&frmCSVMigrate().logic(), &CsvMigrateLogic::idle, this, &MainForm::closeWhenIdle,
                    Qt::UniqueConnection);
        // Remembers the request, since the ignored event itself is lost; closeWhenIdle later
        // repeats it.
        closePending_ = true;
        e->ignore();
        return;
    }
    Form_Unload();
    e->accept();
}

// The count drops before the test, so the outermost scope finds it at zero and can carry out a
// waiting close. An inner scope, say from 2 to 1, still finds the window busy and leaves the
// request for later.
void MainForm::endBusy()
{
    --busy_;
    closeWhenIdle();
}

// Called at the end of each BusyScope and by the CSV window's idle signal. It does nothing unless
// a close was put off, and the request is cleared first so that it is repeated only once.
void MainForm::closeWhenIdle()
{
    if (!closePending_ || isBusy())
        return;
    closePending_ = false;
    // From the event loop, once the step that ended has returned; a step that still runs elsewhere
    // defers it again.
    QTimer::singleShot(0, this, &QWidget::close);
}

void MainForm::Form_Unload()
{
    const QString t = tag("Form_Unload");
    // The program ends inside: no exit line follows.
    gLog().enterProc(t);
    // A migration sets this through its host to say that the directory is still to be
    // synchronised. The full run must come before exitApplication, after which nothing more is
    // done here.
    if (fSyncPending_)
        guardedStep(t, [&] { doDirectorySync(true, QString()); });
    exitApplication();
}

// A second start of the program triggers this through the instance guard. Raising does not restore
// a minimised window, so that is done first.
void MainForm::comeToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    // An open modal dialog blocks input to this window. It is raised last, so that it does not end
    // up hidden behind the window it blocks.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

// --- menu commands ---

void MainForm::mnuExit_Click()
{
    // Takes the same way as the title bar's close button, so closeEvent can make Exit wait for a
    // running step as well.
    close();
}

void MainForm::mnuHelp_Click()
{
    showCHMHelp(getHelpFileName(), this);
}

void MainForm::cmdMovarex_Click()
{
    // Repeats the test of runDataCommand, so a direct call is refused too. It has to come before
    // the BusyScope, which would otherwise count as a running step and make the command refuse
    // itself.
    if (commandsRefused())
        return;
    BusyScope busy(*this);

    // The window's side of the migration: its grids, its flag and its button.
    class Host final : public SingleMigrationHost {
    public:
        // The host refers to the form and lives only for this call. As a local class of a member
        // function it may use the form's private members, so the migration code needs no access of
        // its own.
        explicit Host(MainForm& form) : f_(form) {}
        void setSyncPending() override { f_.fSyncPending_ = true; }
        void setMigrateEnabled(bool enabled) override { f_.cmdMovarex_->setEnabled(enabled); }
        CellReader selectedSubscriberRow() override { return firstSelectedRow(*f_.gridSubscribers_); }
        CellReader selectedNonSubscriberRow() override { return firstSelectedRow(*f_.gridNonSubscribers_); }
        void removeMovedSubscribersFromGrids(const QString& strObjectId, const QString& strDirectoryID) override
        {
            ProcScope scope(tag("removeMovedSubscribersFromGrids"));
            // Kept for deselectMovedRows, which is given no ids and therefore depends on this
            // method having run before it.
            movedObjectId_ = strObjectId;
            movedDirectoryId_ = strDirectoryID;
            // Migrate stays disabled until the migration's end recomputes it, whatever the refill
            // does to the selection.
            const QSignalBlocker quietSubscribers(f_.gridSubscribers_);
            const QSignalBlocker quietMailUsers(f_.gridNonSubscribers_);
            // The snapshots keep the moved rows; the exclusions hide them until the next refill.
            guardedStep(scope, [&] { addMovedRowExclusion(f_.rsSubscribers_, QStringLiteral("SubscriberObjectID"), strObjectId); });
            // The order matters: the exclusion has to be on the recordset when the grid refreshes
            // from it, and the columns are set up again after the refill. The mail-user grid below
            // goes through the same three steps.
            guardedStep(scope, [&] { f_.gridSubscribers_->dataRefresh(); });
            guardedStep(scope, [&] { f_.setupSubGridColumns(); });
            guardedStep(scope, [&] { addMovedRowExclusion(f_.rsNonSubscribers_, QStringLiteral("DirectoryID"), strDirectoryID); });
            guardedStep(scope, [&] { f_.gridNonSubscribers_->dataRefresh(); });
            guardedStep(scope, [&] { f_.setupNonSubGridColumns(); });
        }
        void deselectMovedRows() override
        {
            // The refills have let the moved rows go; one still shown (a refill that failed) leaves the
            // selection here, by identity, so the user's other selected rows stay.
            f_.gridSubscribers_->deselectRowsOf(movedObjectId_);
            f_.gridNonSubscribers_->deselectRowsOf(movedDirectoryId_);
        }
        void checkButtonsAndMenus() override { f_.checkButtonsAndMenus(); }

    private:
        static CellReader firstSelectedRow(const FlexGrid& grid)
        {
            // Only the first selected row is migrated. A negative number means that nothing is
            // selected, and the exception stops the caller from going on without a row.
            const int row = grid.selectedRow(0);
            if (row < 0)
                throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range: no row selected in ") +
                                                            grid.objectName());
            // The reader holds the row's number, not its contents, and looks a cell up when it is
            // called. Its values must be taken before a refill, after which the same number can
            // mean another subscriber. An unknown column key gives nullopt, which differs from an
            // empty cell.
            return [&grid, row](const QString& key) -> std::optional<QString> {
                const int col = grid.colIndex(key);
                if (col < 0)
                    return std::nullopt;
                return grid.textMatrix(row, col);
            };
        }
        MainForm& f_;
        QString movedObjectId_;
        QString movedDirectoryId_;
    };

    Host host(*this);
    // The engine calls back for what needs the window: a synchronisation limited to the one
    // object, not a full one, and the question about deleting the contact.
    ServerMigrationEngine engine([this](const QString& strObjectId) { return doDirectorySync(false, strObjectId); },
                                 [this] { return askDeleteContact(this); });
    runSingleMigration(host, engine, frmStatus());
}

void MainForm::logRefused(const char* procedure)
{
    gLog().log(QStringLiteral("Command refused while another step runs."), lvlWarning, tag(procedure));
}

// Covers both sources of running work, this window's counter and the CSV window's batch.
// closeEvent uses the same test, so whatever blocks a command also puts off closing.
bool MainForm::commandsRefused() const
{
    return isBusy() || frmCSVMigrateBusy();
}

void MainForm::runDataCommand(const char* procedure, void (MainForm::*command)())
{
    if (commandsRefused()) {
        // Nothing may change the data under a running step: the command is not run.
        logRefused(procedure);
        return;
    }
    (this->*command)();
}

void MainForm::setupViewMenu()
{
    ProcScope scope(tag("setupViewMenu"));
    guardedStep(scope, [&] {
        mnuViewType_[0]->setText(myLoadResString(viewCaptionId(0)));
        mnuViewType_[0]->setChecked(true);
    });
    // Starts after the entries that exist. With entry 0 from buildMenus the loop runs from 1 to 5
    // and adds the entries for types 1, 2, 5, 7 and 8.
    for (qint16 index = qint16(mnuViewType_.size()); index < kViewEntries; ++index) {
        guardedStep(scope, [&] {
            QAction* entry = mnuView_->addAction(myLoadResString(viewCaptionId(index)));
            entry->setObjectName(QStringLiteral("mnuViewType"));
            entry->setProperty("Index", index);
            entry->setCheckable(true);
            entry->setChecked(false);
            // The index is captured by value, because the loop variable is gone by the time the
            // entry is clicked.
            connect(entry, &QAction::triggered, this, [this, index] { mnuViewType_Click(index); });
            mnuViewType_.append(entry);
        });
    }
}

void MainForm::mnuViewType_Click(qint16 index)
{
    ProcScope scope(tag("mnuViewType_Click"));
    // The conditions that hide moved subscribers stay behind the type condition.
    guardedStep(scope, [&] { rsSubscribers_.setFilter(viewFilter(index, rsSubscribers_.filter())); });
    guardedStep(scope, [&] {
        // Makes the entries exclusive. Qt has already flipped the clicked one, so choosing the
        // entry in force would clear its mark; this sets it again.
        for (int i = 0; i < mnuViewType_.size(); ++i)
            mnuViewType_[i]->setChecked(i == index);
    });
    guardedStep(scope, [&] { gridSubscribers_->dataRefresh(); });
    guardedStep(scope, [&] { setupSubGridColumns(); });
    // The rows the filter hid are no longer selected: Migrate follows what is left.
    guardedStep(scope, [&] { checkButtonsAndMenus(); });
}

void MainForm::mnuSyncDirectory_Refresh_Click()
{
    // The CSV window runs this after its batch, so only a step of this window refuses it.
    if (isBusy()) {
        logRefused("mnuSyncDirectory_Refresh_Click");
        return;
    }
    ProcScope scope(tag("mnuSyncDirectory_Refresh_Click"));
    BusyScope busy(*this);
    // The synchronisation comes first, so that the grids filled below read the data it has brought
    // up to date.
    guardedStep(scope, [&] { doDirectorySync(true, QString()); });
    guardedStep(scope, [&] {
        // populateSubscribers carries over the filter it finds, so it is emptied before that call.
        // This drops the View entry's type condition and the exclusions of moved subscribers
        // alike, and the check mark goes back to entry 0 to match.
        rsSubscribers_.setFilter(platform::RecordsetFilter());
        for (int i = 0; i < mnuViewType_.size(); ++i)
            mnuViewType_[i]->setChecked(i == 0);
    });
    guardedStep(scope, [&] { populateSubscribers(); });
    guardedStep(scope, [&] { populateNonSubscribers(); });
    guardedStep(scope, [&] { checkButtonsAndMenus(); });
}

void MainForm::mnuChangeMailUserSource_Click()
{
    BusyScope busy(*this);
    showMailUserSourcePicker(this);
    // After a cancel the grids keep the rows they show; only the first activation ends the program
    // in this case.
    if (fPickerCancelled)
        return;
    populateSubscribers();
    populateNonSubscribers();
    checkButtonsAndMenus();
}

void MainForm::mnuCSVMigrate_Click()
{
    showFrmCSVMigrate();
}

void MainForm::mnuViewLogFile_Click()
{
    gLog().viewCurrentLogFile();
}

void MainForm::mnuAbout_Click()
{
    showAboutBox(this);
}

bool MainForm::doDirectorySync(bool fFullSync, const QString& strObjectId)
{
    // Opens its own scope because not each caller holds one: Form_Unload and
    // cmdForceDirectorySync_Click do not. The callers pass an empty id with a full run and the
    // subscriber's id with a limited one.
    BusyScope busy(*this);
    DirectorySync sync(frmStatus());
    return sync.run(fFullSync, strObjectId, fSyncPending_);
}

void MainForm::cmdForceDirectorySync_Click()
{
    ProcScope scope(tag("cmdForceDirectorySync_Click"));
    guardedStep(scope, [&] { doDirectorySync(true, QString()); });
}

void MainForm::mnuMergeMessages_Click()
{
    toggleMergeMessages();
    // The mark is taken from the option, not from the action. If the toggle leaves the option as
    // it was, this takes back the flip that Qt has already made.
    mnuMergeMessages_->setChecked(fMergeMessages);
}

void MainForm::mnuDeleteContactsFromDirectory_Click()
{
    toggleDeleteContactsFromDirectory();
    mnuDeleteContactsFromDirectory_->setChecked(fDeleteContactsFromDirectory);
}

void MainForm::mnuDoDirectorySyncOnExit_Click()
{
    toggleDoDirectorySyncOnExit();
    mnuDoDirectorySyncOnExit_->setChecked(fDoDirectorySyncOnExit);
}

void MainForm::mnuADSearchScope_Click()
{
    toggleADSearchScope();
    // This entry shows its state in its caption instead of a check mark, so the text is chosen
    // anew after the toggle.
    mnuADSearchScope_->setText(myLoadResString(adSearchScopeCaptionId()));
}

void MainForm::frmMain_Auto_Init()
{
    setWindowTitle(myLoadResString(1059));
    cmdMovarex_->setText(myLoadResString(1013));
    frameResults_->setTitle(myLoadResString(1034));
    frameScope_->setTitle(myLoadResString(1053));
    mnuFileMenu_->setTitle(myLoadResString(1010));
    mnuMovarex_->setText(myLoadResString(1051));
    mnuExit_->setText(myLoadResString(1026));
    mnuOptions_->setTitle(myLoadResString(1012));
    mnuDoDirectorySyncOnExit_->setText(myLoadResString(1023));
    mnuHelpMenu_->setTitle(myLoadResString(1011));
    mnuHelp_->setText(myLoadResString(1031));
    mnuAbout_->setText(myLoadResString(1015));
    cmdForceDirectorySync_->setText(myLoadResString(1068));
    mnuDeleteContactsFromDirectory_->setText(myLoadResString(1067));
    mnuSyncDirectory_Refresh_->setText(myLoadResString(1071));
    mnuChangeMailUserSource_->setText(myLoadResString(1098));
    mnuViewLogFile_->setText(myLoadResString(1080));
    mnuView_->setTitle(myLoadResString(1079));
    mnuADSearchScope_->setText(myLoadResString(adSearchScopeCaptionId()));
}

// --- grids ---

void MainForm::populateSubscribers()
{
    ProcScope scope(tag("populateSubscribers"));
    BusyScope busy(*this);
    // The grid was given the address of rsSubscribers_ as its data source, so it is emptied before
    // that recordset is closed and replaced.
    guardedStep(scope, [&] { gridSubscribers_->clear(); });
    if (rsSubscribers_.isOpen()) {
        rsSubscribers_.close();
        doEvents();
    }
    // A snapshot read in one go: it does not follow later changes in the database.
    // The new snapshot keeps the filter in force (the View entry and the moved rows).
    const platform::RecordsetFilter filter = rsSubscribers_.filter();
    const bool opened = guardedStep(scope, [&] {
        rsSubscribers_ = gConn().query(strSubscriberQuery);
        rsSubscribers_.setFilter(filter);
    });
    if (opened) {
        // The grid gets a pointer to the member and not a copy, so the recordset has to stay in
        // place as long as the grid uses it.
        gridSubscribers_->setDataSource(&rsSubscribers_);
        guardedStep(scope, [&] { setupSubGridColumns(); });
    }
    // An unreadable database is not an empty one.
    gridSubscribers_->setVisible(opened);
    lblSubscribersNotRead_->setVisible(!opened);
    // Starts without a selection, so Migrate cannot act on a row that the user has not chosen in
    // the new list.
    guardedStep(scope, [&] { clearGridSelection(gridSubscribers_); });
}

void MainForm::populateNonSubscribers()
{
    ProcScope scope(tag("populateNonSubscribers"));
    BusyScope busy(*this);
    guardedStep(scope, [&] { gridNonSubscribers_->clear(); });
    // unsetCursor on the last line takes this back. There is no early return in between; one added
    // later would leave the wait cursor on.
    setCursor(Qt::WaitCursor);

    // A listing that raised has listed nothing it could stand by.
    ListingResult listed = ListingResult::DirectoryFailed;
    // Starting from DirectoryFailed covers an exception: the assignment is then skipped and the
    // failure text is shown instead of an empty grid.
    guardedStep(scope, [&] { listed = fExchange2000 ? getNonSubscribersAD() : getNonSubscribers55(); });
    if (listed != ListingResult::Listed) {
        gridNonSubscribers_->hide();
        lblNoMailUsersFound_->setText(mailUserListingText(listed));
        lblNoMailUsersFound_->show();
    } else {
        gridNonSubscribers_->show();
        lblNoMailUsersFound_->hide();
        if (rsNonSubscribers_.isOpen()) {
            rsNonSubscribers_.close();
            doEvents();
        }
        // The table belongs to the session of the shared connection, so it is read there.
        const bool opened = guardedStep(scope, [&] {
            // The listing above has to come first, since this query reads the table of mail users
            // that it stored. The dialect supplies the table name in the form the connected
            // database expects.
            rsNonSubscribers_ = gConn().query(QStringLiteral("SELECT * FROM ") +
                                              gConn().dialect().tableName(NonSubscribersTable::name()));
        });
        if (opened) {
            gridNonSubscribers_->setDataSource(&rsNonSubscribers_);
            guardedStep(scope, [&] { setupNonSubGridColumns(); });
            gridNonSubscribers_->refresh();
        }
        guardedStep(scope, [&] { clearGridSelection(gridNonSubscribers_); });
    }
    unsetCursor();
}

void MainForm::setupSubGridColumns()
{
    ProcScope scope(tag("setupSubGridColumns"));
    setUpGridColumns(*gridSubscribers_, subscriberGridColumns(), imagelistSubscriberTypes_);
}

void MainForm::setupNonSubGridColumns()
{
    ProcScope scope(tag("setupNonSubGridColumns"));
    setUpGridColumns(*gridNonSubscribers_, nonSubscriberGridColumns(), imagelistSubscriberTypes_);
}

void MainForm::clearGridSelection(FlexGrid* grid)
{
    // The rows selected when it starts, each deselected in turn.
    QList<int> selected;
    // The rows are copied first because deselecting one shortens the grid's list. With rows 2, 5
    // and 7 a direct walk would deselect 2, then find 7 at position 1 and miss 5.
    for (int i = 0; i < grid->selectedRows(); ++i)
        selected.append(grid->selectedRow(i));
    for (int row : selected)
        grid->setIsSelected(row, false);
}

void MainForm::checkButtonsAndMenus()
{
    ProcScope scope(tag("checkButtonsAndMenus"));
    // Migrate starts from disabled and is enabled only when both grids have a selected row, so a
    // single selection or none leaves it off. The button and the menu entry are set together here.
    cmdMovarex_->setEnabled(false);
    mnuMovarex_->setEnabled(false);
    if (gridSubscribers_->selectedRows() > 0 && gridNonSubscribers_->selectedRows() > 0) {
        cmdMovarex_->setEnabled(true);
        mnuMovarex_->setEnabled(true);
    }
    mnuDoDirectorySyncOnExit_->setChecked(fDoDirectorySyncOnExit);
    mnuDeleteContactsFromDirectory_->setChecked(fDeleteContactsFromDirectory);
    mnuMergeMessages_->setChecked(fMergeMessages);
    // Any other value leaves the caption as it is.
    if (strADSearchScope == QLatin1String("onelevel"))
        mnuADSearchScope_->setText(myLoadResString(1101));
    else if (strADSearchScope == QLatin1String("subtree"))
        mnuADSearchScope_->setText(myLoadResString(1100));
}

void MainForm::gridSubscribers_SelChange()
{
    ProcScope scope(tag("gridSubscribers_SelChange"));
    checkButtonsAndMenus();
}

void MainForm::gridNonSubscribers_SelChange()
{
    ProcScope scope(tag("gridNonSubscribers_SelChange"));
    checkButtonsAndMenus();
}

// --- the one instance ---

MainForm& frmMain()
{
    // The window is created at the first call, so callers that must not open it ask
    // frmMainLoaded() first. Nothing here locks the pointer: widgets belong to the GUI thread, and
    // so do these functions.
    if (!g_instance)
        g_instance = new MainForm();
    return *g_instance;
}

bool frmMainLoaded()
{
    return g_instance != nullptr;
}

void releaseFrmMain()
{
    // Deleting a null pointer does nothing, so a call without a window, or a second one, has no
    // effect. The next frmMain() after this builds a new window.
    delete g_instance;
    g_instance = nullptr;
}

} // namespace mvx
