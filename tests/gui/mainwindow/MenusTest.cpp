// The main window's menus on fixture data: the menu tree with its captions, the option entries with
// their check marks and stored values, the View filters, Sync Directory and Refresh, the small
// commands, the synchronisation asked for at exit, and the commands refused while a step runs.
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/launcher/FakeDocumentLauncher.h"
#include "server/state/ServerState.h"
#include "server/syncer/classSyncer.h"
#include "servercomponents/dbsync/DbSync.h"
#include "support/log/Log.h"
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/about/frmAbout.h"
#include "windows/csv/frmCSVMigrate.h"
#include "windows/frmmain/SubscriberView.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

using namespace mvxtest;
using mvx::FlexGrid;

namespace {

// The server's synchronisation component as the test plays it: it records each commit, raises
// progress, and can fail or run something in the middle of the commit.
class FakeDbSync : public mvx::IDbSync {
public:
    // Held apart from the component and shared by pointer: the program creates and drops the
    // component itself, while the test needs to steer it beforehand and read the commits
    // afterwards.
    struct State {
        QList<qint32> commits;  // the sync-items code of each commit
        bool fails = false;
        std::function<void()> during;
    };
    explicit FakeDbSync(std::shared_ptr<State> state) : state_(std::move(state)) {}
    void Commit(platform::ComValue&, platform::ComValue&, qint32 lSyncItems, platform::ComValue&, qint32) override
    {
        // Recorded before anything else happens, so a commit that fails further down still counts
        // as a try.
        state_->commits << lSyncItems;
        // Null until a listener is connected; then two steps are raised, nothing done and all of
        // four done. The second number is what the progress bar is later expected to have as its
        // maximum.
        if (events_) {
            events_->Progress(0, 4);
            events_->Progress(4, 4);
        }
        // Runs while the caller is still waiting inside Commit, which lets a test give commands in
        // the middle of a synchronisation.
        if (state_->during)
            state_->during();
        // A failure reaches the caller as a thrown ComError, after the progress has already gone
        // to its end.
        if (state_->fails)
            throw platform::ComError(platform::comcode::Fail, QStringLiteral("The directory did not answer"));
    }
    // Kept as a plain pointer and not owned, so the listener has to stay alive for as long as
    // commits are made.
    void connectEvents(mvx::IDbSyncEvents* events) override { events_ = events; }

private:
    std::shared_ptr<State> state_;
    mvx::IDbSyncEvents* events_ = nullptr;
};

const QString kOptionsKey = QStringLiteral("Software\\Telvanor\\Movarex");

// Finds menu entries as well as widgets, since findChild goes through all objects below the
// window. A missing name is reported as a failure and null is returned.
template <class T>
T* control(const char* name)
{
    T* w = mvx::frmMain().findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QAction* action(const char* name)
{
    return control<QAction>(name);
}

// Gives the stored values, so types come back as codes such as "1" and can be compared with the
// filter codes.
QStringList column(FlexGrid* g, const QString& key)
{
    QStringList values;
    const int c = g->colIndex(key);
    for (int r = 0; r < g->rows(); ++r)
        values << g->textMatrix(r, c);
    return values;
}

// The marks of all View entries in menu order. Comparing the whole list with onlyChecked() also
// catches a second mark left standing, which looking at one entry would miss.
QList<bool> viewChecks()
{
    QList<bool> checks;
    for (QAction* a : mvx::frmMain().mnuViewType())
        checks << a->isChecked();
    return checks;
}

// The marks expected when one entry is in force: index 2 gives false, false, true and then false
// to the end. The index must lie below kViewEntries.
QList<bool> onlyChecked(int index)
{
    QList<bool> checks(mvx::kViewEntries, false);
    checks[index] = true;
    return checks;
}

// A plain click, which replaces any earlier selection in that grid.
void clickRow(FlexGrid* g, int row)
{
    const QRect cell = g->visualRect(g->model()->index(row, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

} // namespace

// SetUp prepares the data but does not start the program; each test calls startAndPick itself,
// after adding what it needs, such as an Exchange folder, another log or a hook in the connector.
class MenusTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the steps below build on what it sets up.
        MainWindowTest::SetUp();
        sync_ = std::make_shared<FakeDbSync::State>();
        // The lambda holds its own copy of the shared pointer, so each component made through this
        // registration reports to the State of the running test.
        platform::componentRegistry().registerClass(QString::fromLatin1(mvx::kDbSyncProgId), QString(),
                                                    [s = sync_] { return std::make_shared<FakeDbSync>(s); });
        writeServer();
        writeDatabase();
        qel_->users = mailUsers({QStringLiteral("amy"), QStringLiteral("kim"), QStringLiteral("zed")});
        // Merging off unless a test switches it on: no ExMerge run in a move.
        storeDword(QStringLiteral("Merge Messages"), 0);
    }
    void TearDown() override
    {
        // These objects are reached through global functions and belong to no test, so they are
        // let go here, before the base class takes down what they were working on; otherwise the
        // next test could meet them.
        mvx::releaseFrmCSVMigrate();
        mvx::releaseAboutBox();
        mvx::releaseObjSyncer();
        MainWindowTest::TearDown();
    }

    // Has to run before startAndPick to have an effect on the start, as Main reads the options
    // then. A failed ASSERT leaves this helper, not the test that called it.
    void storeDword(const QString& name, quint32 value)
    {
        ASSERT_EQ(registry_.createKey(kOptionsKey, nullptr), platform::RegStatus::Ok);
        registry_.writeValue(kOptionsKey, name, platform::RegistryValue::fromDword(value));
    }
    // Empty when the value cannot be read, for instance because it was never written, which keeps
    // a missing value apart from a stored 0.
    std::optional<platform::RegistryValue> stored(const QString& name)
    {
        platform::RegistryValue v;
        if (registry_.readValue(kOptionsKey, name, &v) != platform::RegStatus::Ok)
            return std::nullopt;
        return v;
    }

    // Selects the first Exchange subscriber and the first mail user and presses Migrate; movedId gets
    // the subscriber's object id.
    void migrateOne(QString* movedId = nullptr)
    {
        FlexGrid* subs = control<FlexGrid>("gridSubscribers");
        const int row = int(column(subs, QStringLiteral("SubscriberType")).indexOf(QStringLiteral("1")));
        ASSERT_GE(row, 0);
        // Read before the move, because the subscriber's row leaves the grid with it.
        if (movedId)
            *movedId = subs->textMatrix(row, subs->colIndex(QStringLiteral("SubscriberObjectID")));
        clickRow(subs, row);
        clickRow(control<FlexGrid>("gridNonSubscribers"), 0);
        auto* button = control<QPushButton>("cmdMovarex");
        ASSERT_TRUE(button->isEnabled());
        button->click();
        // The click may return before the move is over, so the window is awaited until it is no
        // longer busy; only then does the pending flag tell the result.
        ASSERT_TRUE(waitUntil([] { return !mvx::frmMain().isBusy(); }));
        EXPECT_TRUE(mvx::frmMain().fSyncPending());
    }

    std::shared_ptr<FakeDbSync::State> sync_;
};

TEST_F(MenusTest, MenuTreeHasItsEntriesCaptionsAndShortcutsInOrder)
{
    startAndPick();
    struct Entry {
        const char* name;
        const char* text;
        QKeySequence shortcut;
    };
    // Compares one menu entry by entry, position included. The size check is fatal because the
    // loop indexes both lists; inside a lambda it ends only that lambda, so the other menus are
    // still checked.
    auto check = [&](QMenu* menu, const QList<Entry>& expected) {
        const QList<QAction*> actions = menu->actions();
        ASSERT_EQ(actions.size(), expected.size()) << menu->objectName().toStdString();
        for (int i = 0; i < expected.size(); ++i) {
            QAction* a = actions[i];
            // A submenu stands in its parent as an action, but the object name is on the menu
            // itself, so "mnuView" is read from there.
            const QString name = a->menu() ? a->menu()->objectName() : a->objectName();
            EXPECT_EQ(name, QLatin1String(expected[i].name)) << i;
            // Separators are checked by name and place; they have no caption or shortcut to
            // compare.
            if (a->isSeparator())
                continue;
            EXPECT_EQ(a->text(), QLatin1String(expected[i].text)) << expected[i].name;
            EXPECT_EQ(a->shortcut(), expected[i].shortcut) << expected[i].name;
        }
    };

    QMenuBar* bar = mvx::frmMain().menuBar();
    ASSERT_EQ(bar->actions().size(), 3);
    QMenu* file = bar->actions()[0]->menu();
    QMenu* options = bar->actions()[1]->menu();
    QMenu* help = bar->actions()[2]->menu();
    EXPECT_EQ(file->title(), QStringLiteral("&File"));
    EXPECT_EQ(options->title(), QStringLiteral("&Options"));
    EXPECT_EQ(help->title(), QStringLiteral("&Help"));

    check(file, {{"mnuChangeMailUserSource", "Change Mail User Source", {}},
                 {"pFileSeperator0", "", {}},
                 {"mnuMovarex", "Movarex", QKeySequence(Qt::CTRL | Qt::Key_M)},
                 {"mnuCSVMigrate", "CSV Subscriber Migrate", QKeySequence(Qt::CTRL | Qt::Key_F)},
                 {"mnuSyncDirectory_Refresh", "Sync Directory and &Refresh", QKeySequence(Qt::Key_F5)},
                 {"pFileSeperator1", "", {}},
                 {"cmdForceDirectorySync", "Force &Directory Synchronization", {}},
                 {"pFileSeperator2", "", {}},
                 {"mnuViewLogFile", "&View Log File", {}},
                 {"pFileSeperator3", "", {}},
                 {"mnuExit", "E&xit", {}}});
    // No search scope is stored in this test, so the caption shows the default, Subtree.
    check(options, {{"mnuMergeMessages", "Merge Messages", {}},
                    {"mnuDeleteContactsFromDirectory", "Delete Contacts from Directory", {}},
                    {"mnuDoDirectorySyncOnExit", "Do Directory Sync Only on Exit", {}},
                    {"mnuADSearchScope", "Active Directory Search Scope: Subtree", {}},
                    {"pOptionsSeperator", "", {}},
                    {"mnuView", "&View", {}}});
    // All six share one object name and cannot be told apart by it. That is why the tests reach
    // them through mnuViewType() and an index.
    check(options->actions().last()->menu(), {{"mnuViewType", "&All Subscribers", {}},
                                              {"mnuViewType", "&Exchange Subscribers", {}},
                                              {"mnuViewType", "&Internet Subscribers", {}},
                                              {"mnuViewType", "A&mis Subscribers", {}},
                                              {"mnuViewType", "&Bridge Subscribers", {}},
                                              {"mnuViewType", "VPIM Subscribers", {}}});
    check(help, {{"mnuHelp", "Help", QKeySequence(Qt::Key_F1)}, {"pHelpSeperator", "", {}}, {"mnuAbout", "About", {}}});

    EXPECT_EQ(viewChecks(), onlyChecked(0));
    EXPECT_FALSE(action("mnuMovarex")->isEnabled());
    EXPECT_FALSE(action("mnuDoDirectorySyncOnExit")->isVisible());
    EXPECT_FALSE(action("mnuDoDirectorySyncOnExit")->isEnabled());
}

TEST_F(MenusTest, OptionEntriesTurnTheirOptionOverAndStoreAllFour)
{
    // Merging can only be switched on where ExMerge can be installed, and that needs the Exchange
    // folder.
    writeExchangeSetup();
    startAndPick();
    QAction* merge = action("mnuMergeMessages");
    QAction* contacts = action("mnuDeleteContactsFromDirectory");
    QAction* scope = action("mnuADSearchScope");
    EXPECT_FALSE(merge->isChecked());
    EXPECT_FALSE(contacts->isChecked());

    contacts->trigger();
    EXPECT_TRUE(mvx::fDeleteContactsFromDirectory);
    EXPECT_TRUE(contacts->isChecked());
    // On is stored as a double word with all bits set, which is -1 as a signed number, and off as
    // 0. The value 1 is written nowhere here.
    EXPECT_EQ(stored(QStringLiteral("DeleteContactsFromDirectory"))->dword(), 0xFFFFFFFFu);
    // Every save writes all four.
    EXPECT_EQ(stored(QStringLiteral("DoDirectorySyncOnExit"))->dword(), 0u);
    EXPECT_EQ(stored(QStringLiteral("AD Search Scope"))->text(), QStringLiteral("subtree"));
    contacts->trigger();
    EXPECT_FALSE(contacts->isChecked());
    EXPECT_EQ(stored(QStringLiteral("DeleteContactsFromDirectory"))->dword(), 0u);

    // Exchange 5.5: ExMerge installs and the rights check passes without a question.
    merge->trigger();
    EXPECT_TRUE(mvx::fMergeMessages);
    EXPECT_TRUE(merge->isChecked());
    EXPECT_EQ(stored(QStringLiteral("Merge Messages"))->dword(), 0xFFFFFFFFu);
    merge->trigger();
    EXPECT_FALSE(merge->isChecked());
    EXPECT_EQ(stored(QStringLiteral("Merge Messages"))->dword(), 0u);

    // The entry switches between two scopes and carries the current one in its caption, where
    // other options have a check mark. The registry and the variable use lower case, the caption
    // does not.
    scope->trigger();
    EXPECT_EQ(scope->text(), QStringLiteral("Active Directory Search Scope: OneLevel"));
    EXPECT_EQ(stored(QStringLiteral("AD Search Scope"))->text(), QStringLiteral("onelevel"));
    scope->trigger();
    EXPECT_EQ(scope->text(), QStringLiteral("Active Directory Search Scope: Subtree"));
    EXPECT_EQ(mvx::strADSearchScope, QStringLiteral("subtree"));
}

// The entry flips its own mark when chosen; the mark must follow the option, which stays off.
TEST_F(MenusTest, MergingStaysOffAndUncheckedWhenExMergeCannotBeInstalled)
{
    startAndPick();  // no Exchange setup
    QAction* merge = action("mnuMergeMessages");
    merge->trigger();
    EXPECT_FALSE(mvx::fMergeMessages);
    EXPECT_FALSE(merge->isChecked());
    // SetUp stored 0 already; the point is that the failed attempt did not write the option as on.
    EXPECT_EQ(stored(QStringLiteral("Merge Messages"))->dword(), 0u);
}

TEST_F(MenusTest, ViewEntriesFilterTheSubscriberGridByType)
{
    startAndPick();
    FlexGrid* subs = control<FlexGrid>("gridSubscribers");
    // Taken before any filter is set, as the full list against which each view is measured.
    const QStringList allTypes = column(subs, QStringLiteral("SubscriberType"));
    const QList<QAction*> view = mvx::frmMain().mnuViewType();

    // The code for each View entry by its position: entry 3 stands for "5" and entry 4 for "7".
    // Position 0 is All Subscribers and has no code.
    const QStringList codes = {"", "1", "2", "5", "7", "8"};
    // Entry 2 comes twice, since choosing the entry in force must leave it checked instead of
    // turning it off. The others follow in mixed order, so a filter that narrowed the previous one
    // would show an empty grid, and 0 at the end must bring everything back.
    for (int index : {2, 2, 1, 5, 3, 4, 0}) {
        view[index]->trigger();
        const QStringList shown = column(subs, QStringLiteral("SubscriberType"));
        if (index == 0) {
            EXPECT_EQ(shown, allTypes);
        } else {
            // The number equals that of the full list and each row has the right code, so no row
            // is missing and none is out of place.
            EXPECT_EQ(shown.size(), allTypes.count(codes[index])) << index;
            EXPECT_EQ(shown.count(codes[index]), shown.size()) << index;
            EXPECT_FALSE(shown.isEmpty()) << index;
        }
        EXPECT_EQ(viewChecks(), onlyChecked(index)) << index;
        // The column set-up ran again: the hidden columns stay hidden.
        EXPECT_TRUE(subs->colHidden(subs->colIndex(QStringLiteral("SubscriberObjectID"))));
    }
}

TEST_F(MenusTest, MovedSubscribersStayHiddenUnderEveryViewUntilSyncAndRefresh)
{
    startAndPick();
    FlexGrid* subs = control<FlexGrid>("gridSubscribers");
    const int all = subs->rows();
    QString moved;
    migrateOne(&moved);
    ASSERT_FALSE(moved.isEmpty());
    const QList<QAction*> view = mvx::frmMain().mnuViewType();
    // Entry 1 is the moved subscriber's own type, where a filter by type alone would bring the row
    // back; entry 0 has no type filter and must leave it out as well.
    for (int index : {1, 2, 0}) {
        view[index]->trigger();
        EXPECT_FALSE(column(subs, QStringLiteral("SubscriberObjectID")).contains(moved)) << index;
    }
    // Under All Subscribers, the last view chosen, exactly the one moved row is missing.
    EXPECT_EQ(subs->rows(), all - 1);

    // The refill shows the subscriber again, now on the mail user's account.
    action("mnuSyncDirectory_Refresh")->trigger();
    EXPECT_EQ(subs->rows(), all);
    const int row = int(column(subs, QStringLiteral("SubscriberObjectID")).indexOf(moved));
    ASSERT_GE(row, 0);
    EXPECT_EQ(subs->textMatrix(row, subs->colIndex(QStringLiteral("Alias"))), QStringLiteral("amy"));
    EXPECT_FALSE(mvx::frmMain().fSyncPending());
}

TEST_F(MenusTest, SyncAndRefreshSynchronisesInFullAndShowsAllSubscribersAgain)
{
    startAndPick();
    FlexGrid* subs = control<FlexGrid>("gridSubscribers");
    const int all = subs->rows();
    // A view that shortens the list makes the return to all rows visible; the check after it makes
    // sure the filter had an effect.
    mvx::frmMain().mnuViewType()[1]->trigger();
    ASSERT_LT(subs->rows(), all);
    const int fills = logCount(QStringLiteral("Entering [frmMain]populateSubscribers"));
    const int userFills = logCount(QStringLiteral("Entering [frmMain]populateNonSubscribers"));

    action("mnuSyncDirectory_Refresh")->trigger();
    // One commit for the whole command, covering all items.
    EXPECT_EQ(sync_->commits, QList<qint32>{mvx::syncitems::All});
    EXPECT_EQ(subs->rows(), all);
    EXPECT_EQ(viewChecks(), onlyChecked(0));
    EXPECT_EQ(logCount(QStringLiteral("Entering [frmMain]populateSubscribers")), fills + 1);
    EXPECT_EQ(logCount(QStringLiteral("Entering [frmMain]populateNonSubscribers")), userFills + 1);
    EXPECT_EQ(control<FlexGrid>("gridNonSubscribers")->rows(), 3);
    // The status window showed the progress and is gone again.
    EXPECT_FALSE(mvx::frmStatus().isVisible());
    // The second number of the progress events raised by the fake, so they did arrive at the
    // status window.
    EXPECT_EQ(mvx::frmStatus().progressBarWidget()->maximum(), 4);
    EXPECT_EQ(logCount(QStringLiteral("Finished syncing the Ondrel database to the directory: ")), 1);
}

TEST_F(MenusTest, ChangeMailUserSourceRefillsOnOKAndChangesNothingOnCancel)
{
    startAndPick();
    mvx::frmMain().mnuViewType()[2]->trigger();
    const int fills = logCount(QStringLiteral("Entering [frmMain]populateSubscribers"));
    {
        // The expectation must be set before the trigger, because the picker is answered while the
        // trigger is still running. The block ends the driver before the next one is made.
        DialogDriver driver;
        driver.expect(QStringLiteral("the picker"), DialogDriver::named(QStringLiteral("dlgDomainServerPicker")),
                      DialogDriver::clickButton(QStringLiteral("Cancel")));
        action("mnuChangeMailUserSource")->trigger();
        EXPECT_TRUE(driver.verify());
    }
    // Cancelling the picker in a running program leaves the program open and, as the next check
    // shows, the grids unfilled.
    EXPECT_EQ(ends_, 0);
    EXPECT_EQ(logCount(QStringLiteral("Entering [frmMain]populateSubscribers")), fills);

    // A different listing from the start, so the refilled grid can be told from the old one.
    qel_->users = mailUsers({QStringLiteral("new")});
    {
        DialogDriver driver;
        driver.expect(QStringLiteral("the picker"), DialogDriver::named(QStringLiteral("dlgDomainServerPicker")),
                      DialogDriver::clickButton(QStringLiteral("OK")));
        action("mnuChangeMailUserSource")->trigger();
        EXPECT_TRUE(driver.verify());
    }
    EXPECT_EQ(logCount(QStringLiteral("Entering [frmMain]populateSubscribers")), fills + 1);
    EXPECT_EQ(column(control<FlexGrid>("gridNonSubscribers"), QStringLiteral("Alias")), QStringList{"new"});
    // The View entry in force still filters the refilled grid.
    EXPECT_EQ(viewChecks(), onlyChecked(2));
    // Entry 2 shows the Internet subscribers, code "2". Changing the source keeps the view,
    // whereas Sync Directory and Refresh goes back to all subscribers.
    const QStringList types = column(control<FlexGrid>("gridSubscribers"), QStringLiteral("SubscriberType"));
    EXPECT_EQ(types.count(QStringLiteral("2")), types.size());
    // A new source means reading again and nothing more; the directory is not synchronised.
    EXPECT_TRUE(sync_->commits.isEmpty());
}

TEST_F(MenusTest, LogFileCsvWindowAndAboutBoxOpenFromTheMenus)
{
    auto launcher = std::make_shared<platform::FakeDocumentLauncher>();
    mvx::LogEnvironment env;
    env.launcher = launcher;
    // Done before the start so that the program logs through this environment, and the entry for
    // the log file hands its document to the fake launcher, not to a real viewer.
    mvx::resetGLog(env);
    startAndPick();

    const QString before = mvx::gLog().strLogFile();
    action("mnuViewLogFile")->trigger();
    EXPECT_EQ(launcher->opened, QStringList{before});

    action("mnuCSVMigrate")->trigger();
    ASSERT_TRUE(mvx::frmCSVMigrateLoaded());
    EXPECT_TRUE(mvx::frmCSVMigrate().isVisible());
    // The CSV window is not modal, so the main window can be used beside it, and the next menu
    // entry is chosen while it is open.
    EXPECT_FALSE(mvx::frmCSVMigrate().isModal());

    DialogDriver driver;
    driver.expect(QStringLiteral("the about box"), DialogDriver::named(QStringLiteral("frmAbout")),
                  DialogDriver::clickButton(QStringLiteral("cmdOK")));
    action("mnuAbout")->trigger();
    EXPECT_TRUE(driver.verify());
}

// A synchronisation that failed leaves the exit synchronisation due; one that succeeded clears it.
TEST_F(MenusTest, OnlyASucceededFullSynchronisationClearsTheOneDueAtExit)
{
    startAndPick();
    migrateOne();
    // Starts the list afresh, so whatever the move itself committed does not enter the comparison
    // below.
    sync_->commits.clear();

    sync_->fails = true;
    action("cmdForceDirectorySync")->trigger();
    EXPECT_TRUE(mvx::frmMain().fSyncPending());
    action("mnuSyncDirectory_Refresh")->trigger();
    EXPECT_TRUE(mvx::frmMain().fSyncPending());
    // Both commands got as far as the commit and failed there, so the flag stayed set although a
    // synchronisation was really tried twice.
    EXPECT_EQ(sync_->commits, (QList<qint32>{mvx::syncitems::All, mvx::syncitems::All}));

    sync_->fails = false;
    action("cmdForceDirectorySync")->trigger();
    EXPECT_FALSE(mvx::frmMain().fSyncPending());
    sync_->commits.clear();
    action("mnuExit")->trigger();
    EXPECT_EQ(ends_, 1);
    // The flag was cleared by the successful run, so leaving adds no further commit.
    EXPECT_TRUE(sync_->commits.isEmpty());
}

TEST_F(MenusTest, ClosingAfterAMigrationSynchronisesInFullEvenWhenTheLastTryFailed)
{
    startAndPick();
    migrateOne();
    sync_->fails = true;
    action("cmdForceDirectorySync")->trigger();
    // Drops the failed try as well, so what remains in the list at the end comes from closing
    // alone.
    sync_->commits.clear();
    sync_->fails = false;
    action("mnuExit")->trigger();
    EXPECT_EQ(ends_, 1);
    // Exactly one commit, and for all items: closing makes up for the failed try in full.
    EXPECT_EQ(sync_->commits, QList<qint32>{mvx::syncitems::All});
}

TEST_F(MenusTest, CommandsThatChangeDataAreRefusedWhileAFillOrASynchronisationRuns)
{
    // In the middle of the first mail-user fill.
    qel_->onFirst = [this] {
        qel_->onFirst = nullptr;
        action("mnuSyncDirectory_Refresh")->trigger();
        action("cmdForceDirectorySync")->trigger();
        action("mnuChangeMailUserSource")->trigger();  // would show the picker
    };
    startAndPick();
    EXPECT_TRUE(sync_->commits.isEmpty());
    // One line for each of the three commands. trigger() does nothing on a disabled entry, so the
    // lines also prove that the commands were reached and turned away there. No picker opened, and
    // nothing was committed.
    EXPECT_EQ(logCount(QStringLiteral("Command refused while another step runs.")), 3);

    // In the middle of a synchronisation.
    sync_->during = [] {
        action("mnuSyncDirectory_Refresh")->trigger();
        action("cmdForceDirectorySync")->trigger();
        // The handler called directly, without the menu: the refusal has to sit in the command
        // itself, not just in the state of its entry.
        mvx::frmMain().mnuSyncDirectory_Refresh_Click();
    };
    action("cmdForceDirectorySync")->trigger();
    // The one commit is the outer synchronisation, from within which the other commands were
    // given.
    EXPECT_EQ(sync_->commits.size(), 1);
    // Three refusals from the fill and three from the synchronisation.
    EXPECT_EQ(logCount(QStringLiteral("Command refused while another step runs.")), 6);
    // The refused commands must not leave the window marked as busy once the outer step is over.
    EXPECT_FALSE(mvx::frmMain().isBusy());
}
