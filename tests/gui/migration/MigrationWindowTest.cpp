// Both migrations on the real windows, offscreen: the main window over a sample SQLite server
// database and a scripted connector, the real notifier stand-in, and recording synchronisation and
// directory-service components in place of the directory.
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "platform/com/ComponentRegistry.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/state/ProgramEnd.h"
#include "server/state/ServerState.h"
#include "server/syncer/classSyncer.h"
#include "servercomponents/dbsync/DbSync.h"
#include "servercomponents/dsobjects/DSObject.h"
#include "servercomponents/notifier/NotifierJournal.h"
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/confirm/dlgConfirm.h"
#include "windows/csv/CsvMigrateLogic.h"
#include "windows/csv/CsvRowVerifier.h"
#include "windows/csv/frmCSVMigrate.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <ostream>

// Drives both migrations, the single pair on the main window and the checked rows of the CSV
// window, and checks what they leave in the database, the grids, the directory and the notifier.
// Clicks and menu actions start the work; recording components registered in place of the real
// ones append each synchronisation and removal to one shared list, while the notifier writes a
// journal file. That list can also fail a chosen call or run a hook in the middle of a
// synchronisation. Tests read ids and aliases from the grids before they migrate, then wait until
// the main window is idle before they look at the results.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace mvxtest;
using mvx::FlexGrid;

namespace {

// What the directory would have seen: synchronisations and removals, in order.
struct DirectoryCalls {
    // A call is added even when it then fails, so this list tells which steps were attempted, not
    // which succeeded.
    QStringList calls;
    // Runs once, inside the next synchronisation. It also serves a full synchronisation when
    // `duringFullSync` is empty.
    std::function<void()> duringSync;
    std::function<void()> duringFullSync;
    QSet<QString> failing;  // "sync:<object id>", "sync:all", "strip:<id>" or "delete:<id>": that call fails
};

// Throws the error a real component would report, for a call whose exact text is in `failing`. The
// text is the same one that goes into `calls`, so a test names a failure just as it would expect
// the call: "strip:" and the old directory id, for example.
void failIfAsked(const DirectoryCalls& d, const QString& what)
{
    if (d.failing.contains(what))
        throw platform::ComError(platform::comcode::Fail, QStringLiteral("The test fails ") + what);
}

class RecordingDbSync : public mvx::IDbSync {
public:
    explicit RecordingDbSync(std::shared_ptr<DirectoryCalls> d) : d_(std::move(d)) {}
    void Commit(platform::ComValue&, platform::ComValue& vProps, qint32 lSyncItems, platform::ComValue&, qint32) override
    {
        // A full synchronisation is recorded as "sync:all" and one for a subscriber as "sync:" and
        // the first element of `vProps`. If no array or an empty one arrives, the entry stays a
        // bare "sync:", which makes a comparison with an object id fail visibly.
        QString what = lSyncItems == mvx::syncitems::All ? QStringLiteral("sync:all") : QStringLiteral("sync:");
        if (lSyncItems != mvx::syncitems::All && vProps.isArray() && !vProps.elements().isEmpty())
            what += vProps.elements().first().toString();
        d_->calls << what;
        if (events_)
            events_->Progress(1, 1);
        // A reference, not a copy: clearing `during` below must empty the member of the shared
        // record itself.
        auto& during = lSyncItems == mvx::syncitems::All && d_->duringFullSync ? d_->duringFullSync : d_->duringSync;
        if (during) {
            // The hook is moved out and the member cleared before the call. A hook may start
            // another synchronisation, and with the member still set it would run itself again
            // without end; it may also install a new hook, which clearing afterwards would wipe
            // out.
            auto once = std::move(during);
            during = nullptr;
            once();
        }
        // The failure comes last, after the call is recorded, progress is reported and the hook
        // has run, so a failing synchronisation can still be observed and interrupted like a
        // successful one.
        failIfAsked(*d_, what);
    }
    void connectEvents(mvx::IDbSyncEvents* events) override { events_ = events; }

private:
    std::shared_ptr<DirectoryCalls> d_;
    mvx::IDbSyncEvents* events_ = nullptr;
};

class RecordingDSObject : public mvx::IDSObject {
public:
    explicit RecordingDSObject(std::shared_ptr<DirectoryCalls> d) : d_(std::move(d)) {}
    void Remove(qint16, const platform::ComValue& vDirectoryId, platform::ComValue& vTags, platform::ComValue&) override
    {
        // The tags tell the two uses of `Remove` apart: an array means the whole object is
        // deleted, anything else means the object stays and is only stripped.
        const QString what = (vTags.isArray() ? QStringLiteral("delete:") : QStringLiteral("strip:")) + vDirectoryId.toString();
        d_->calls << what;
        failIfAsked(*d_, what);
    }

private:
    std::shared_ptr<DirectoryCalls> d_;
};

// Finds a child by its object name and type. A missing one is reported with EXPECT, since an
// ASSERT returns without a value and can't stand in a function that returns a pointer.
template <class T>
T* control(QWidget& window, const char* name)
{
    T* w = window.findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

FlexGrid* subscribers()
{
    return control<FlexGrid>(mvx::frmMain(), "gridSubscribers");
}
FlexGrid* mailUserGrid()
{
    return control<FlexGrid>(mvx::frmMain(), "gridNonSubscribers");
}
QPushButton* migrateButton()
{
    return control<QPushButton>(mvx::frmMain(), "cmdMovarex");
}

// Reads the column as the grid shows it, top to bottom, so an index into the result is a grid row.
// The tests rely on this when they look up a row with `indexOf`.
QStringList column(FlexGrid* g, const QString& key)
{
    QStringList values;
    const int c = g->colIndex(key);
    for (int r = 0; r < g->rows(); ++r)
        values << g->textMatrix(r, c);
    return values;
}

QString cell(FlexGrid* g, int row, const QString& key)
{
    return g->textMatrix(row, g->colIndex(key));
}

void clickRow(FlexGrid* g, int row)
{
    // Scrolling comes first, because `visualRect` gives viewport coordinates and a click on a row
    // outside the viewport would miss it. Column 1 is the one clicked.
    g->scrollTo(g->model()->index(row, 1));
    const QRect r = g->visualRect(g->model()->index(row, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
}

// The subscriber as the database holds it now: alias, directory id, type, call handler's alias.
QStringList subscriberRow(const QString& objectId)
{
    platform::Recordset rs = mvx::gConn().query(
        QStringLiteral("SELECT S.Alias, S.DirectoryID, S.SubscriberType, C.Alias FROM Subscriber S JOIN CallHandler C "
                       "ON S.CallHandlerObjectID = C.CallHandlerObjectID WHERE S.SubscriberObjectID = ?"),
        {objectId});
    // An empty list means that the subscriber or its call handler is gone. Callers that take
    // `value(0)` then compare with an empty string, and the check fails without an out-of-range
    // access.
    if (rs.eof())
        return {};
    return {rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(), rs.value(3).toString()};
}

} // namespace

class MigrationWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        journal_ = dir_.filePath(QStringLiteral("notifier.journal"));
        qputenv(mvx::kNotifierJournalVariable, journal_.toUtf8());
        // One record per test, shared by the components through captured copies of the pointer. A
        // component may be created late, or several times, and still writes to the list the test
        // reads.
        directory_ = std::make_shared<DirectoryCalls>();
        platform::componentRegistry().registerClass(QString::fromLatin1(mvx::kDbSyncProgId), QString(),
                                                    [d = directory_] { return std::make_shared<RecordingDbSync>(d); });
        // Both directory-service classes get the same recorder, so the expected calls don't depend
        // on which of them the migration asks for.
        for (const char* progId : {mvx::kDSADProgId, mvx::kDSEx55ProgId})
            platform::componentRegistry().registerClass(QString::fromLatin1(progId), QString(), [d = directory_] {
                return std::make_shared<RecordingDSObject>(d);
            });
        writeServer();  // 4.0(4): both notifier calls
        writeDatabase(mvx::SchemaGeneration::New);
        qel_->users = mailUsers({QStringLiteral("amy"), QStringLiteral("kim"), QStringLiteral("zed")});
        // The option is stored before any test starts the program, so each run begins with a known
        // value instead of one left to a default.
        storeOption(QStringLiteral("Merge Messages"), 0);
    }
    void TearDown() override
    {
        // The windows and the syncer go before the base class tears down the fixture they work on.
        // The journal variable is removed as well, since the environment outlives the test and
        // would point the next one at this test's file.
        mvx::releaseFrmCSVMigrate();
        mvx::releaseConfirmDialog();
        mvx::releaseObjSyncer();
        qunsetenv(mvx::kNotifierJournalVariable);
        MainWindowTest::TearDown();
    }

    void storeOption(const QString& name, quint32 value)
    {
        const QString key = QStringLiteral("Software\\Telvanor\\Movarex");
        ASSERT_EQ(registry_.createKey(key, nullptr), platform::RegStatus::Ok);
        registry_.writeValue(key, name, platform::RegistryValue::fromDword(value));
    }

    // The row of the first subscriber of that type not yet used, and the mail user's row.
    int subscriberOfType(const QString& type, int skip = 0)
    {
        // Each pass searches from the row after the last hit. With the types 1, 2, 1, a skip of 0
        // gives row 0 and a skip of 1 gives row 2. The index holds only for the grid as it is now:
        // a view, a move or a refresh shifts the rows, so callers look it up again.
        const QStringList types = column(subscribers(), QStringLiteral("SubscriberType"));
        int row = -1;
        for (int i = 0; i <= skip; ++i)
            row = int(types.indexOf(type, row + 1));
        EXPECT_GE(row, 0) << "no subscriber of type " << type.toStdString();
        return row;
    }
    int mailUser(const QString& alias) { return int(column(mailUserGrid(), QStringLiteral("Alias")).indexOf(alias)); }

    struct Pair {
        QString objectId, oldDirectoryId, alias, newDirectoryId;
    };
    // Selects the pair by clicks, presses Migrate and waits until the migration has ended.
    Pair migrate(int subscriberRow, const QString& mailAlias)
    {
        // The ids and the alias are copied before the click. A successful move takes both rows out
        // of the grids, and the same row numbers would then name other people.
        Pair p;
        p.objectId = cell(subscribers(), subscriberRow, QStringLiteral("SubscriberObjectID"));
        p.oldDirectoryId = cell(subscribers(), subscriberRow, QStringLiteral("DirectoryID"));
        p.alias = cell(subscribers(), subscriberRow, QStringLiteral("Alias"));
        const int userRow = mailUser(mailAlias);
        p.newDirectoryId = cell(mailUserGrid(), userRow, QStringLiteral("DirectoryID"));
        clickRow(subscribers(), subscriberRow);
        clickRow(mailUserGrid(), userRow);
        // Also proves that both clicks landed: a click on a disabled button does nothing, and the
        // wait below would then pass at once with no migration done.
        EXPECT_TRUE(migrateButton()->isEnabled());
        migrateButton()->click();
        EXPECT_TRUE(waitUntil([] { return !mvx::frmMain().isBusy(); }));
        return p;
    }

    QStringList journal() const
    {
        QStringList lines;
        // Turns each entry into "operation:subscriber id" in file order, so that one list
        // comparison covers the calls, their subjects and their sequence.
        for (const mvx::NotifierJournalEntry& e : mvx::readNotifierJournal(journal_))
            lines << e.operation + u':' + e.subscriberObjectId;
        return lines;
    }

    QString journal_;
    std::shared_ptr<DirectoryCalls> directory_;
};

TEST_F(MigrationWindowTest, MigrateRewritesTheSubscriberAndHidesBothRowsBehindTheTypeView)
{
    startAndPick();
    const int subscribersBefore = subscribers()->rows();
    // The View of Exchange subscribers stays in force behind the moves.
    QAction* exchangeView = mvx::frmMain().mnuViewType().at(1);
    exchangeView->trigger();
    // The baseline is counted under the view, not over all subscribers, because each later move
    // must take exactly one row from what the view shows.
    const int exchangeRows = subscribers()->rows();
    ASSERT_LT(exchangeRows, subscribersBefore);

    const Pair first = migrate(subscriberOfType(QStringLiteral("1")), QStringLiteral("kim"));
    EXPECT_EQ(subscriberRow(first.objectId), (QStringList{"kim", first.newDirectoryId, "1", "ch_kim"}));
    EXPECT_TRUE(mvx::frmMain().fSyncPending());
    // The moved rows are gone from both grids; nothing is selected, so Migrate waits for a new pair.
    EXPECT_FALSE(column(subscribers(), QStringLiteral("SubscriberObjectID")).contains(first.objectId));
    EXPECT_FALSE(column(mailUserGrid(), QStringLiteral("Alias")).contains(QStringLiteral("kim")));
    EXPECT_EQ(mailUserGrid()->rows(), 2);
    EXPECT_EQ(subscribers()->rows(), exchangeRows - 1);
    EXPECT_EQ(subscribers()->selectedRows() + mailUserGrid()->selectedRows(), 0);
    EXPECT_FALSE(migrateButton()->isEnabled());
    EXPECT_FALSE(mvx::frmStatus().isVisible());
    // The order matters as much as the entries: the subscriber is synchronised with its new
    // directory id first, and only then is the old object stripped.
    EXPECT_EQ(directory_->calls, (QStringList{"sync:" + first.objectId, "strip:" + first.oldDirectoryId}));
    EXPECT_EQ(journal(), (QStringList{"remove:" + first.objectId, "resync:" + first.objectId}));

    // The row is looked up again in the grid as refilled by the first move, so this is another
    // Exchange subscriber.
    const Pair second = migrate(subscriberOfType(QStringLiteral("1")), QStringLiteral("amy"));
    EXPECT_EQ(subscriberRow(second.objectId).value(0), QStringLiteral("amy"));
    // The filter grows with each move: the view's type condition stays in front and one exclusion
    // per moved subscriber is added behind it. Replacing the text instead would bring the first
    // moved row back into the grid.
    EXPECT_EQ(mvx::frmMain().rsSubscribers().filter().text(),
              QStringLiteral("SubscriberType = 1 AND SubscriberObjectID <> '") + first.objectId +
                  QStringLiteral("' AND SubscriberObjectID <> '") + second.objectId + u'\'');
    EXPECT_EQ(subscribers()->rows(), exchangeRows - 2);
    const QStringList types = column(subscribers(), QStringLiteral("SubscriberType"));
    // Collecting the types in a set folds duplicates, so equality with the set of "1" proves that
    // no row of another type slipped in, however many rows remain.
    EXPECT_EQ(QSet<QString>(types.begin(), types.end()), QSet<QString>{QStringLiteral("1")});
    EXPECT_EQ(column(mailUserGrid(), QStringLiteral("Alias")), QStringList{"zed"});
    // The hidden columns come back after each refresh.
    EXPECT_TRUE(subscribers()->colHidden(subscribers()->colIndex(QStringLiteral("SubscriberObjectID"))));
    EXPECT_TRUE(mailUserGrid()->colHidden(mailUserGrid()->colIndex(QStringLiteral("DirectoryID"))));
}

TEST_F(MigrationWindowTest, AFailedMoveLeavesBothRowsSelectedAndTheExitStillSynchronises)
{
    startAndPick();
    const int row = subscriberOfType(QStringLiteral("1"));
    const QString objectId = cell(subscribers(), row, QStringLiteral("SubscriberObjectID"));
    const int rowsBefore = subscribers()->rows();
    // The grid is a snapshot: the subscriber is gone from the database behind it, so the move fails.
    mvx::gConn().execute(QStringLiteral("DELETE FROM Subscriber WHERE SubscriberObjectID = ?"), {objectId});

    migrate(row, QStringLiteral("kim"));
    // Nothing may be refilled or hidden after a failure: the grid still shows the deleted
    // subscriber because it isn't read again.
    EXPECT_EQ(subscribers()->rows(), rowsBefore);
    EXPECT_EQ(mailUserGrid()->rows(), 3);
    EXPECT_EQ(subscribers()->selectedRow(0), row);
    EXPECT_EQ(mailUserGrid()->selectedRow(0), mailUser(QStringLiteral("kim")));
    EXPECT_TRUE(migrateButton()->isEnabled());
    EXPECT_FALSE(mvx::frmStatus().isVisible());
    EXPECT_TRUE(directory_->calls.isEmpty());
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_TRUE(mvx::frmMain().rsSubscribers().filter().isEmpty());
    // The flag is up although the move failed and no synchronisation ran. That is why the exit
    // below makes a full one, the first directory call of this test.
    EXPECT_TRUE(mvx::frmMain().fSyncPending());

    control<QAction>(mvx::frmMain(), "mnuExit")->trigger();
    EXPECT_EQ(ends_, 1);
    EXPECT_EQ(directory_->calls, QStringList{"sync:all"});
}

TEST_F(MigrationWindowTest, OldObjectsAreDeletedByTypeAndInternetContactsOnlyAfterAYes)
{
    storeOption(QStringLiteral("DeleteContactsFromDirectory"), 0xFFFFFFFF);
    startAndPick();
    // Stops the test if the stored option did not reach the program. Otherwise the Internet
    // contacts would be kept without a question, and the checks on the confirmation would fail for
    // a misleading reason.
    ASSERT_TRUE(mvx::fDeleteContactsFromDirectory);

    // An Exchange subscriber: stripped, no question even with the option on.
    const Pair exchange = migrate(subscriberOfType(QStringLiteral("1")), QStringLiteral("amy"));
    // A VPIM subscriber: deleted without a question.
    const Pair vpim = migrate(subscriberOfType(QStringLiteral("8")), QStringLiteral("kim"));
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("strip:")), QStringList{"strip:" + exchange.oldDirectoryId});
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("delete:")), QStringList{"delete:" + vpim.oldDirectoryId});

    // An Internet subscriber: the confirmation asks; No with "do not ask again" keeps every later contact.
    qel_->users = mailUsers({QStringLiteral("n1"), QStringLiteral("n2"), QStringLiteral("n3")});
    control<QAction>(mvx::frmMain(), "mnuSyncDirectory_Refresh")->trigger();
    // Drops the calls of the first two moves and of the refresh, so the strip entries checked
    // below belong to the Internet subscribers alone.
    directory_->calls.clear();
    DialogDriver driver;
    driver.expect(QStringLiteral("the delete confirmation"), DialogDriver::named(QStringLiteral("dlgConfirm")),
                  [](QWidget* dialog) {
                      dialog->findChild<QCheckBox*>(QStringLiteral("chkDontAskAgain"))->setChecked(true);
                      dialog->findChild<QPushButton*>(QStringLiteral("cmdNo"))->click();
                  });
    // The driver expects a single dialog, so this move answers it and the next must pass without
    // one. Both old objects are only stripped, and the log still notes the answer No for each.
    const Pair internet1 = migrate(subscriberOfType(QStringLiteral("2")), QStringLiteral("n1"));
    const Pair internet2 = migrate(subscriberOfType(QStringLiteral("2")), QStringLiteral("n2"));
    EXPECT_TRUE(driver.verify());
    EXPECT_EQ(driver.handled(), 1);
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("strip:")),
              (QStringList{"strip:" + internet1.oldDirectoryId, "strip:" + internet2.oldDirectoryId}));
    EXPECT_EQ(logCount(QStringLiteral(" Type: 2 Confirm Delete: No")), 2);
}

TEST_F(MigrationWindowTest, AYesInTheConfirmationDeletesTheInternetContact)
{
    storeOption(QStringLiteral("DeleteContactsFromDirectory"), 0xFFFFFFFF);
    startAndPick();
    DialogDriver driver;
    driver.expect(QStringLiteral("the delete confirmation"), DialogDriver::named(QStringLiteral("dlgConfirm")),
                  DialogDriver::clickButton(QStringLiteral("cmdYes")));
    const Pair internet = migrate(subscriberOfType(QStringLiteral("2")), QStringLiteral("zed"));
    EXPECT_TRUE(driver.verify());
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("delete:")), QStringList{"delete:" + internet.oldDirectoryId});
    // The alias is the one read before the move. Afterwards the subscriber is called "zed", so
    // this also shows that the log names the old object and not the new owner.
    EXPECT_EQ(logCount(QStringLiteral("Removing object from directory: ") + internet.alias + QStringLiteral(" Type: 2")), 1);
}

// What the user had selected and what a refill of the grids does to it. Subscribers are named by
// type ("1" twice: the first and the second Exchange subscriber), mail users by alias; the rows kept
// are counted from the rows selected before.
struct RefillCase {
    const char* name;
    QStringList subscriberTypes;
    QStringList mailAliases;
    enum Action { View, Move, SyncAndRefresh } action;
    // Position in the View menu, read only for the View action; the other cases pass 0.
    int viewIndex;
    // Positions in `subscriberTypes`, not grid rows. For the types 1, 2, 1 the value {0, 2} means
    // that both Exchange subscribers stay selected and the Internet one doesn't.
    QList<int> subscribersKept;
    QStringList mailAliasesKept;
    bool migrateEnabled;
};

void PrintTo(const RefillCase& c, std::ostream* os) { *os << c.name; }

class RefillSelectionTest : public MigrationWindowTest, public testing::WithParamInterface<RefillCase> {
protected:
    QStringList selected(FlexGrid* g, const QString& key)
    {
        QStringList values;
        for (int i = 0; i < g->selectedRows(); ++i)
            values << cell(g, g->selectedRow(i), key);
        return values;
    }
    // Clicks the first row, then adds the others with Ctrl, as a user selects several rows.
    void selectRows(FlexGrid* g, const QList<int>& rows)
    {
        // The plain first click replaces whatever was selected, and each Ctrl click adds a row.
        // Ctrl on a row already selected would let it go, so the list must hold no duplicates.
        for (int i = 0; i < rows.size(); ++i) {
            g->scrollTo(g->model()->index(rows[i], 1));
            const QRect r = g->visualRect(g->model()->index(rows[i], 1));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, i == 0 ? Qt::NoModifier : Qt::ControlModifier, r.center());
        }
    }
};

TEST_P(RefillSelectionTest, KeepsTheRowsStillShownAndRecomputesMigrate)
{
    const RefillCase& c = GetParam();
    startAndPick();

    QList<int> subscriberRows;
    // Counts how often a type was asked for and passes that as the number of hits to skip. The
    // types 1, 2, 1 give the skips 0, 0, 1, so the second "1" finds the second Exchange subscriber
    // and not the first again.
    QHash<QString, int> ofType;
    for (const QString& type : c.subscriberTypes)
        subscriberRows << subscriberOfType(type, ofType[type]++);
    QList<int> mailRows;
    for (const QString& alias : c.mailAliases)
        mailRows << mailUser(alias);
    QStringList objectIds;
    // Object ids are taken before the action because they survive a refill, while row numbers may
    // point at other subscribers afterwards.
    for (int row : subscriberRows)
        objectIds << cell(subscribers(), row, QStringLiteral("SubscriberObjectID"));
    selectRows(subscribers(), subscriberRows);
    selectRows(mailUserGrid(), mailRows);
    ASSERT_EQ(subscribers()->selectedRows(), objectIds.size());
    // Compared without sorting, here and after the refill, so a case must list its mail aliases in
    // the order in which the grid reports its selection.
    ASSERT_EQ(selected(mailUserGrid(), QStringLiteral("Alias")), c.mailAliases);
    ASSERT_TRUE(migrateButton()->isEnabled());

    switch (c.action) {
    case RefillCase::View:
        mvx::frmMain().mnuViewType().at(c.viewIndex)->trigger();
        break;
    case RefillCase::Move:
        migrateButton()->click();
        break;
    case RefillCase::SyncAndRefresh:
        control<QAction>(mvx::frmMain(), "mnuSyncDirectory_Refresh")->trigger();
        break;
    }
    ASSERT_TRUE(waitUntil([] { return !mvx::frmMain().isBusy(); }));

    QStringList kept;
    for (int i : c.subscribersKept)
        kept << objectIds[i];
    // Both subscriber lists are sorted, since a case may name its types in another order than the
    // grid reports the selected rows.
    kept.sort();
    QStringList stillSelected = selected(subscribers(), QStringLiteral("SubscriberObjectID"));
    stillSelected.sort();
    EXPECT_EQ(stillSelected, kept);
    EXPECT_EQ(selected(mailUserGrid(), QStringLiteral("Alias")), c.mailAliasesKept);
    // Migrate needs a selected row in each grid. A view that hides the only selected subscriber
    // therefore disables it, though the mail user is still selected; the menu entry must follow
    // the button.
    EXPECT_EQ(migrateButton()->isEnabled(), c.migrateEnabled);
    EXPECT_EQ(control<QAction>(mvx::frmMain(), "mnuMovarex")->isEnabled(), c.migrateEnabled);
    if (c.action == RefillCase::Move) {
        // The first selected pair moved: the subscriber now has the first selected mail user's alias.
        EXPECT_EQ(subscriberRow(objectIds[0]).value(0), c.mailAliases[0]);
        EXPECT_EQ(column(subscribers(), QStringLiteral("SubscriberObjectID")).indexOf(objectIds[0]), -1);
    }
    // A refill can leave fewer rows than before, so a row number kept across it may lie past the
    // end of the grid. The log must show no such access.
    EXPECT_EQ(logCount(QStringLiteral("Subscript out of range")), 0);
}

// The cases keep one rule: a selected row survives if the refilled grid still shows it. View 1
// shows type 1 and view 5 type 8, so they keep a matching row, while views 2 to 4 hide it. A move
// drops only its own pair, so {"1", "2"} with amy and zed leaves position 1 and zed. The full
// refresh is the exception and clears both selections.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, RefillSelectionTest,
    testing::Values(
        RefillCase{"AllSubscribers", {"1"}, {"kim"}, RefillCase::View, 0, {0}, {"kim"}, true},
        RefillCase{"SameTypeView", {"1"}, {"kim"}, RefillCase::View, 1, {0}, {"kim"}, true},
        RefillCase{"InternetViewHidesTheExchangeRow", {"1"}, {"kim"}, RefillCase::View, 2, {}, {"kim"}, false},
        RefillCase{"AmisView", {"1"}, {"kim"}, RefillCase::View, 3, {}, {"kim"}, false},
        RefillCase{"BridgeView", {"8"}, {"kim"}, RefillCase::View, 4, {}, {"kim"}, false},
        RefillCase{"VpimView", {"8"}, {"kim"}, RefillCase::View, 5, {0}, {"kim"}, true},
        RefillCase{"ViewKeepsTheRowsOfItsType", {"1", "2", "1"}, {"kim"}, RefillCase::View, 1, {0, 2}, {"kim"}, true},
        RefillCase{"MoveOfTheOnlyPair", {"1"}, {"kim"}, RefillCase::Move, 0, {}, {}, false},
        RefillCase{"MoveKeepsTheOtherRows", {"1", "2"}, {"amy", "zed"}, RefillCase::Move, 0, {1}, {"zed"}, true},
        RefillCase{"SyncAndRefreshStartsAfresh", {"1", "2"}, {"kim"}, RefillCase::SyncAndRefresh, 0, {}, {}, false}),
    [](const testing::TestParamInfo<RefillCase>& info) { return std::string(info.param.name); });

// Rows of the mail-user grid without a directory id, or sharing one: the refill after a move keeps
// the very rows the user selected and no other.
TEST_F(MigrationWindowTest, TheRefillAfterAMoveSelectsOnlyTheRowsTheUserSelected)
{
    const struct {
        const char* name;
        QString sharedId;
    } cases[] = {{"empty ids", QString()}, {"equal ids", QStringLiteral("0158564D0000004080000000000000DD")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew on each pass, since the move of the pass before has changed a subscriber.
        writeDatabase(mvx::SchemaGeneration::New);
        qel_->users = mailUsers({QStringLiteral("amy"), QStringLiteral("twin1"), QStringLiteral("twin2")});
        // Both twins carry the same id, empty or not, so the id can't tell their rows apart.
        qel_->users[1].directoryId = c.sharedId;
        qel_->users[2].directoryId = c.sharedId;
        startAndPick();

        const int first = subscriberOfType(QStringLiteral("1"));
        const int second = subscriberOfType(QStringLiteral("1"), 1);
        const QString secondId = cell(subscribers(), second, QStringLiteral("SubscriberObjectID"));
        clickRow(subscribers(), first);
        QTest::mouseClick(subscribers()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          subscribers()->visualRect(subscribers()->model()->index(second, 1)).center());
        clickRow(mailUserGrid(), mailUser(QStringLiteral("amy")));
        // The second twin is chosen on purpose. A refill that looked the row up by directory id
        // would meet twin1 first and select the wrong row; choosing twin1 would hide that mistake.
        QTest::mouseClick(mailUserGrid()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          mailUserGrid()->visualRect(mailUserGrid()->model()->index(mailUser(QStringLiteral("twin2")), 1)).center());
        ASSERT_EQ(mailUserGrid()->selectedRows(), 2);

        migrateButton()->click();
        ASSERT_TRUE(waitUntil([] { return !mvx::frmMain().isBusy(); }));
        ASSERT_EQ(column(mailUserGrid(), QStringLiteral("Alias")), (QStringList{"twin1", "twin2"}));
        // One row, not two: selecting every row with the shared id would be just as wrong as
        // selecting the other twin.
        ASSERT_EQ(mailUserGrid()->selectedRows(), 1);
        EXPECT_EQ(cell(mailUserGrid(), mailUserGrid()->selectedRow(0), QStringLiteral("Alias")), QStringLiteral("twin2"));
        ASSERT_EQ(subscribers()->selectedRows(), 1);
        EXPECT_EQ(cell(subscribers(), subscribers()->selectedRow(0), QStringLiteral("SubscriberObjectID")), secondId);
        EXPECT_TRUE(migrateButton()->isEnabled());
        // The next pass starts the program again and needs a new main window, without the rows,
        // filter and selection of this one.
        mvx::releaseFrmMain();
    }
}

// Every change of either grid's selection by the keyboard recomputes Migrate and its menu entry.
TEST_F(MigrationWindowTest, KeyboardSelectionChangesRecomputeMigrate)
{
    startAndPick();
    clickRow(subscribers(), subscriberOfType(QStringLiteral("1")));
    // A subscriber alone isn't enough. This is also the starting point of the table below, whose
    // first step adds the mail user.
    ASSERT_FALSE(migrateButton()->isEnabled());
    enum Grid { Subs, Mail };
    const struct {
        Grid grid;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        // Expected count in the grid that gets the key, not in both. -1 stands for all its rows,
        // so the table needn't know how many subscribers the sample database has.
        int selectedInGrid;
        bool migrate;
    } steps[] = {
        {Mail, Qt::Key_Down, Qt::NoModifier, 1, true},          // the first mail user
        {Mail, Qt::Key_Down, Qt::NoModifier, 1, true},          // the next one instead
        {Mail, Qt::Key_Space, Qt::ControlModifier, 0, false},   // deselected
        {Mail, Qt::Key_Space, Qt::NoModifier, 1, true},         // selected again
        {Mail, Qt::Key_Down, Qt::ShiftModifier, 2, true},       // extended
        {Mail, Qt::Key_Up, Qt::ControlModifier, 2, true},       // the cursor moves, the selection stays
        {Mail, Qt::Key_Space, Qt::ControlModifier, 1, true},    // one of the two let go
        {Mail, Qt::Key_PageDown, Qt::NoModifier, 1, true},      //
        {Mail, Qt::Key_Space, Qt::ControlModifier, 0, false},   //
        {Subs, Qt::Key_A, Qt::ControlModifier, -1, false},      // every subscriber, no mail user
        {Mail, Qt::Key_A, Qt::ControlModifier, 3, true},        // every mail user
        {Subs, Qt::Key_Down, Qt::NoModifier, 1, true},          //
        {Subs, Qt::Key_Space, Qt::ControlModifier, 0, false},   //
        {Subs, Qt::Key_PageUp, Qt::NoModifier, 1, true},        //
        {Mail, Qt::Key_PageUp, Qt::NoModifier, 1, true},        //
        {Mail, Qt::Key_Space, Qt::ControlModifier, 0, false},   //
    };
    int n = 0;
    // The steps build on each other and can't be reordered. After Ctrl+A in the subscribers,
    // Migrate is still off because the mail user was let go one step earlier; Ctrl+A in the mail
    // users then turns it on. Later the only subscriber is let go while three mail users stay
    // selected, and it turns off again, so each grid is shown to be able to disable it.
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << "step " << ++n);
        FlexGrid* grid = step.grid == Subs ? subscribers() : mailUserGrid();
        grid->setFocus();
        QTest::keyClick(grid, step.key, step.modifiers);
        EXPECT_EQ(grid->selectedRows(), step.selectedInGrid < 0 ? grid->rows() : step.selectedInGrid);
        EXPECT_EQ(migrateButton()->isEnabled(), step.migrate);
        EXPECT_EQ(control<QAction>(mvx::frmMain(), "mnuMovarex")->isEnabled(), step.migrate);
    }
    EXPECT_EQ(logCount(QStringLiteral("Subscript out of range")), 0);
}

class CsvBatchWindowTest : public MigrationWindowTest {
protected:
    // Presses the CSV window's Migrate, answers the final message and waits until the batch and the
    // main window's refresh have ended; the message's text.
    QString runBatch()
    {
        // The expectation is set before the click because the final message appears while the
        // batch runs and waits for an answer; without one the batch would never end.
        DialogDriver driver;
        driver.expect(QStringLiteral("the end of the batch"),
                      DialogDriver::messageBoxContaining(QStringLiteral("Migrate Complete!")),
                      DialogDriver::press(QMessageBox::Ok));
        QPushButton* migrateCsv = control<QPushButton>(mvx::frmCSVMigrate(), "cmdMigrate");
        // The rows are put straight into the grid model and not loaded from a file, so the button
        // is enabled by hand.
        migrateCsv->setEnabled(true);
        migrateCsv->click();
        // Both conditions are needed: the CSV window goes first, and the main window is still busy
        // with the closing synchronisation and the refill after that.
        EXPECT_TRUE(waitUntil([] { return !mvx::frmCSVMigrateLoaded() && !mvx::frmMain().isBusy(); }));
        EXPECT_TRUE(driver.verify());
        // `value(0)` gives an empty text if no message came, so the caller's check fails instead
        // of reading past the end.
        return driver.seen().value(0);
    }
    // Makes a server component "not installed", as its registry switch does.
    void switchOff(const QString& progIdOrClassId)
    {
        const QString key = QStringLiteral("SOFTWARE\\Movarex Platform\\Components");
        ASSERT_EQ(registry_.createKey(key, nullptr), platform::RegStatus::Ok);
        registry_.writeValue(key, progIdOrClassId, platform::RegistryValue::fromDword(0));
    }

    // Appends a pair row to the CSV grid from the main window's rows, as a load would.
    void addPair(int subscriberRow, const QString& mailAlias, bool checked)
    {
        mvx::CsvGridModel& grid = mvx::frmCSVMigrate().gridModel();
        // The old row count is the index of the new row: in an empty grid the pair goes into row 0
        // and the count becomes 1.
        const int row = grid.rows();
        grid.setRows(row + 1);
        const QStringList sides = {"DirectoryID", "SubscriberObjectID", "DisplayName", "Alias", "FirstName",
                                   "LastName", "Extension", "CallHandlerObjectID", "SubscriberType", "MailboxDN",
                                   "HomeServer"};
        // The CSV columns have the main grid's names behind a prefix, so "Alias" goes to "Ondrel
        // Alias" here and to "Mail Alias" for the mail user below. A field that is missing from
        // the main grid can't be copied this way.
        for (const QString& field : sides)
            grid.setTextMatrix(row, grid.colIndex(QStringLiteral("Ondrel ") + field), cell(subscribers(), subscriberRow, field));
        const int user = mailUser(mailAlias);
        for (const char* field : {"DirectoryID", "DisplayName", "Alias", "FirstName", "LastName", "MailboxDN", "HomeServer"})
            grid.setTextMatrix(row, grid.colIndex(QStringLiteral("Mail ") + QLatin1String(field)),
                               cell(mailUserGrid(), user, QLatin1String(field)));
        grid.setCellChecked(row, mvx::csvcol::Check, checked);
    }

    // The first two Exchange subscribers paired with amy and kim, both rows checked, in the CSV window.
    struct TwoRows {
        // Tests unpack this with structured bindings, which go by position. All the fields are
        // strings, so reordering them would compile and silently swap the names in those tests.
        QString objA, objB, oldA, oldB, aliasA;
    };
    TwoRows startWithTwoRows()
    {
        startAndPick();
        mvx::showFrmCSVMigrate();
        const int a = subscriberOfType(QStringLiteral("1"));
        const int b = subscriberOfType(QStringLiteral("1"), 1);
        // Everything is read before the batch, since its refill shows the subscribers with their
        // new aliases and directory ids.
        const TwoRows rows{cell(subscribers(), a, QStringLiteral("SubscriberObjectID")),
                           cell(subscribers(), b, QStringLiteral("SubscriberObjectID")),
                           cell(subscribers(), a, QStringLiteral("DirectoryID")),
                           cell(subscribers(), b, QStringLiteral("DirectoryID")), cell(subscribers(), a, QStringLiteral("Alias"))};
        addPair(a, QStringLiteral("amy"), true);
        addPair(b, QStringLiteral("kim"), true);
        return rows;
    }
};

TEST_F(CsvBatchWindowTest, CheckedRowsMoveThenTheWindowClosesAndTheMainWindowSynchronisesAndRefills)
{
    startAndPick();
    mvx::showFrmCSVMigrate();
    const int a = subscriberOfType(QStringLiteral("1"));
    const int b = subscriberOfType(QStringLiteral("1"), 1);
    const int c = subscriberOfType(QStringLiteral("5"));
    const QString objA = cell(subscribers(), a, QStringLiteral("SubscriberObjectID"));
    const QString objB = cell(subscribers(), b, QStringLiteral("SubscriberObjectID"));
    const QString objC = cell(subscribers(), c, QStringLiteral("SubscriberObjectID"));
    const QString oldC = cell(subscribers(), c, QStringLiteral("DirectoryID"));
    // The whole row is kept, not just the alias, to prove that an unchecked pair changes nothing
    // about its subscriber.
    const QStringList bBefore = subscriberRow(objB);
    addPair(a, QStringLiteral("amy"), true);
    addPair(b, QStringLiteral("kim"), false);  // unchecked
    addPair(c, QStringLiteral("amy"), true);   // amy has taken over a subscriber by then
    addPair(c, QStringLiteral("zed"), true);
    QPushButton* migrateCsv = control<QPushButton>(mvx::frmCSVMigrate(), "cmdMigrate");
    migrateCsv->setEnabled(true);

    DialogDriver driver;
    driver.expect(QStringLiteral("the end of the batch"), DialogDriver::messageBoxContaining(QStringLiteral("Migrate Complete!")),
                  DialogDriver::press(QMessageBox::Ok));
    migrateCsv->click();
    ASSERT_TRUE(waitUntil([] { return !mvx::frmCSVMigrateLoaded() && !mvx::frmMain().isBusy(); }));
    EXPECT_TRUE(driver.verify());
    ASSERT_EQ(driver.seen().size(), 1);
    // Only checked rows count, so the total is 3 and not 4. The first and the last succeed, while
    // the third fails because amy is already taken.
    EXPECT_TRUE(driver.seen()[0].contains(QStringLiteral("2 of 3 rows were migrated."))) << driver.seen()[0].toStdString();

    EXPECT_EQ(subscriberRow(objA).value(0), QStringLiteral("amy"));
    EXPECT_EQ(subscriberRow(objB), bBefore);
    EXPECT_EQ(subscriberRow(objC).value(0), QStringLiteral("zed"));
    // Each moved subscriber synchronised, its old object handled by type, then one full synchronisation.
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("sync:")),
              (QStringList{"sync:" + objA, "sync:" + objC, "sync:all"}));
    EXPECT_TRUE(directory_->calls.contains("delete:" + oldC));
    // The failed row for the same subscriber leaves no entries of its own: notifier calls follow
    // only a move that was carried out, so `objC` appears once, for the pair with zed.
    EXPECT_EQ(journal(), (QStringList{"remove:" + objA, "resync:" + objA, "remove:" + objC, "resync:" + objC}));
    EXPECT_FALSE(mvx::frmStatus2().isVisible());

    // The main window shows the database as it is now, with every subscriber.
    EXPECT_FALSE(mvx::frmMain().fSyncPending());
    EXPECT_TRUE(mvx::frmMain().rsSubscribers().filter().isEmpty());
    const QStringList aliases = column(subscribers(), QStringLiteral("Alias"));
    EXPECT_TRUE(aliases.contains(QStringLiteral("amy")));
    EXPECT_TRUE(aliases.contains(QStringLiteral("zed")));
}

TEST_F(CsvBatchWindowTest, NeitherMigrationStartsWhileTheOtherRuns)
{
    startAndPick();
    mvx::showFrmCSVMigrate();
    // The second Exchange subscriber and zed are used here, so this row shares nobody with the
    // main window's two pairs and a refused start can't be mistaken for a conflict over the same
    // person.
    addPair(subscriberOfType(QStringLiteral("1"), 1), QStringLiteral("zed"), true);
    QPushButton* migrateCsv = control<QPushButton>(mvx::frmCSVMigrate(), "cmdMigrate");
    migrateCsv->setEnabled(true);

    // The CSV window's Migrate while the main window's migration synchronises.
    directory_->duringSync = [migrateCsv] { migrateCsv->click(); };
    // The hook clicks the CSV window's button in the middle of this migration. That click must be
    // dropped and not queued, or a second synchronisation would appear and the CSV window would
    // close.
    migrate(subscriberOfType(QStringLiteral("1")), QStringLiteral("amy"));
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("sync:")).size(), 1);
    EXPECT_TRUE(mvx::frmCSVMigrateLoaded());

    // The main window's Migrate while the batch synchronises its row.
    clickRow(subscribers(), subscriberOfType(QStringLiteral("1")));
    clickRow(mailUserGrid(), mailUser(QStringLiteral("kim")));
    // The hook has to be set again, as it was used up by the first migration. It tries both ways
    // into the main window's migration, the button and the menu entry.
    directory_->duringSync = [] {
        migrateButton()->click();
        control<QAction>(mvx::frmMain(), "mnuMovarex")->trigger();
    };
    DialogDriver driver;
    driver.expect(QStringLiteral("the end of the batch"), DialogDriver::messageBoxContaining(QStringLiteral("Migrate Complete!")),
                  DialogDriver::press(QMessageBox::Ok));
    migrateCsv->click();
    ASSERT_TRUE(waitUntil([] { return !mvx::frmCSVMigrateLoaded() && !mvx::frmMain().isBusy(); }));
    EXPECT_TRUE(driver.verify());
    // One row of the batch and its closing full synchronisation; the main window's tries did nothing.
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("sync:")).size(), 3);
    // Neither the log nor the call list is cleared between the halves, so the counts run over
    // both: one move from the main window and one from the batch.
    EXPECT_EQ(logCount(QStringLiteral("Moving data from")), 2);
    EXPECT_EQ(logCount(QStringLiteral("Command refused while another step runs.")), 2);
    // The pair selected in the main window was amy's successor, kim. No subscriber may have that
    // alias, neither now nor as a late effect of the refused tries.
    EXPECT_EQ(mvx::gConn().query(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE Alias = 'kim'")).value(0).toInt(), 0);
}

// A step after a committed move that fails, for the first of two rows.
struct StepFailure {
    const char* name;
    // Used twice: it selects the failure the test sets up, and it is the exact text expected in
    // the log. A row with two failed steps names both, separated by a comma.
    const char* failedStep;  // as the row's error line names it
    bool bothRows;           // the failure hits every row, not only the first
};

void PrintTo(const StepFailure& f, std::ostream* os)
{
    *os << f.name;
}

class CsvBatchStepFailureTest : public CsvBatchWindowTest, public testing::WithParamInterface<StepFailure> {};

TEST_P(CsvBatchStepFailureTest, TheRowStillRunsEveryLaterStepAndCountsAsFailed)
{
    const StepFailure& f = GetParam();
    // The names are bound in the order of the fields in `TwoRows`.
    const auto [objA, objB, oldA, oldB, aliasA] = startWithTwoRows();

    const QString step = QLatin1String(f.failedStep);
    if (step == QStringLiteral("the directory synchronisation"))
        directory_->failing << "sync:" + objA;
    else if (step == QStringLiteral("the old directory object"))
        directory_->failing << "strip:" + oldA;
    else  // the notifier is not installed
        switchOff(mvx::notifierServerClassId());

    const QString message = runBatch();
    // A row whose move was committed still counts as not migrated if any later step failed: one
    // bad row gives 1 of 2, and a missing notifier, which hits both, gives 0 of 2.
    const QString counted = f.bothRows ? QStringLiteral("0 of 2 rows were migrated.") : QStringLiteral("1 of 2 rows were migrated.");
    EXPECT_TRUE(message.contains(counted)) << message.toStdString();

    // Both rows ran every step, whatever failed, and the batch ended with the full synchronisation.
    EXPECT_EQ(subscriberRow(objA).value(0), QStringLiteral("amy"));
    EXPECT_EQ(subscriberRow(objB).value(0), QStringLiteral("kim"));
    // The failed call is in the list too, because it is recorded before it throws. The list is
    // therefore the same for each case, which shows that a failure stops neither the later steps
    // of its row nor the next row.
    EXPECT_EQ(directory_->calls,
              (QStringList{"sync:" + objA, "strip:" + oldA, "sync:" + objB, "strip:" + oldB, "sync:all"}));
    // A notifier that isn't installed can't write its journal, while a directory failure leaves
    // all four entries in place.
    if (f.bothRows)
        EXPECT_TRUE(journal().isEmpty());
    else
        EXPECT_EQ(journal(), (QStringList{"remove:" + objA, "resync:" + objA, "remove:" + objB, "resync:" + objB}));
    EXPECT_EQ(logCount(QStringLiteral("Row 1 (") + aliasA + QStringLiteral(") was moved, but these steps failed: ") + step),
              1)
        << logText().toStdString();
    // The second row has an error line only when the failure hits every row.
    EXPECT_EQ(logCount(QStringLiteral("Row 2 (")), f.bothRows ? 1 : 0);
    // The closing synchronisation succeeded: nothing is left for the exit.
    EXPECT_FALSE(mvx::frmMain().fSyncPending());
}

INSTANTIATE_TEST_SUITE_P(Steps, CsvBatchStepFailureTest,
                         testing::Values(StepFailure{"Sync", "the directory synchronisation", false},
                                         StepFailure{"OldObject", "the old directory object", false},
                                         StepFailure{"Notifier", "the notifier's removal, the notifier's resynchronisation", true}),
                         [](const testing::TestParamInfo<StepFailure>& info) { return std::string(info.param.name); });

TEST_F(CsvBatchWindowTest, TheWindowLeavesBeforeTheClosingSynchronisationAndAFailedOneRunsAgainAtExit)
{
    startAndPick();
    mvx::showFrmCSVMigrate();
    addPair(subscriberOfType(QStringLiteral("1")), QStringLiteral("amy"), true);
    directory_->failing << QStringLiteral("sync:all");
    // Starts as true, the value the test rejects. If the full synchronisation never ran its hook,
    // the check would fail instead of passing unnoticed.
    bool csvOnScreen = true;
    directory_->duringFullSync = [&] { csvOnScreen = mvx::frmCSVMigrateLoaded() && mvx::frmCSVMigrate().isVisible(); };

    runBatch();
    EXPECT_FALSE(csvOnScreen);
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("sync:all")).size(), 1);

    // The closing synchronisation failed, so the exit runs it again.
    EXPECT_TRUE(mvx::frmMain().fSyncPending());
    // The failure is lifted before the exit, so that the second attempt can succeed.
    directory_->failing.clear();
    control<QAction>(mvx::frmMain(), "mnuExit")->trigger();
    EXPECT_EQ(ends_, 1);
    // One entry is the failed attempt and the other the repeat at exit.
    EXPECT_EQ(directory_->calls.filter(QStringLiteral("sync:all")).size(), 2);
}

// A close of the main window while a batch row synchronises waits for the whole batch: every row
// finishes its steps, then the program ends.
TEST_F(CsvBatchWindowTest, AMainWindowCloseDuringTheBatchWaitsUntilItEnds)
{
    const auto [objA, objB, oldA, oldB, aliasA] = startWithTwoRows();
    // Copies taken at the moment the program ends. Checking the lists afterwards would also accept
    // steps that ran only after the end had been announced.
    QStringList callsAtEnd;
    QStringList journalAtEnd;
    mvx::setEndProgramHook([&] {
        ++ends_;
        callsAtEnd = directory_->calls;
        journalAtEnd = journal();
    });
    // Posted, not sent, so the close is delivered by the event loop and not inside the
    // synchronisation call itself. The queue takes ownership of the event, which is why it is
    // created with new. The hook runs once, so a single close is posted, during the first row.
    directory_->duringSync = [] { QCoreApplication::postEvent(&mvx::frmMain(), new QCloseEvent()); };

    runBatch();
    ASSERT_TRUE(waitUntil([&] { return ends_ > 0; }));
    // Exactly one end: the close that was put off must not be carried out twice once the batch is
    // over.
    EXPECT_EQ(ends_, 1);
    // The second row and the full synchronisation are already in the copy, although the close was
    // asked for during the first row.
    EXPECT_EQ(callsAtEnd, (QStringList{"sync:" + objA, "strip:" + oldA, "sync:" + objB, "strip:" + oldB, "sync:all"}));
    EXPECT_EQ(journalAtEnd, (QStringList{"remove:" + objA, "resync:" + objA, "remove:" + objB, "resync:" + objB}));
    EXPECT_EQ(subscriberRow(objB).value(0), QStringLiteral("kim"));
}
