// The main window on fixture data: its grids after the first activation, the Migrate button as rows
// are selected, its layout, its captions and status bar, later activations, and its unload.
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "platform/com/ComError.h"
#include "platform/database/DbConnection.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/state/ServerState.h"
#include "support/log/Log.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/frmmain/MainLayout.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"
#include "windows/grid/RecordsetGridModel.h"
#include "windows/startup/modMain.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>

using namespace mvxtest;
using mvx::FlexGrid;

namespace {

// Matches on the type as well as the object name, anywhere below the main window. A missing name
// is recorded as a failure that shows the name, but the null pointer is still returned, because
// gtest's fatal ASSERT macros only work in functions that return void.
template <class T>
T* control(const char* name)
{
    T* w = mvx::frmMain().findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Reads the stored value of each shown row from top to bottom, not the text on screen: a
// subscriber type comes back as "1", where displayText would give "Exchange Subscriber". Rows
// hidden by a filter are not counted in rows(), so they do not appear.
QStringList column(FlexGrid* g, const QString& key)
{
    QStringList values;
    const int c = g->colIndex(key);
    for (int r = 0; r < g->rows(); ++r)
        values << g->textMatrix(r, c);
    return values;
}

// A click on a row, as the user makes it.
void clickRow(FlexGrid* g, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // visualRect answers in viewport coordinates, so the click goes to the viewport; sent to the
    // grid itself it would land too high by the height of the header. Column 1 is "Alias", visible
    // in both grids of the window.
    const QRect cell = g->visualRect(g->model()->index(row, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// Rounds to the nearest whole pixel instead of cutting off, so that expected positions carry no
// bias: 2405 twips at 15 a pixel are 160.33 and give 160, while 2410 are 160.67 and give 161.
int px(double twips) { return int(std::lround(twips / mvx::kTwipsPerPixel)); }

} // namespace

// A refill pairs the selected rows by identity, not by row number, and says when it dropped one.
TEST(FlexGridRefill, KeepsTheSelectedRowsStillShownAndSignalsWhatItDropped)
{
    // The types alternate 1, 2, 1, 2, so a filter on the type takes out one of two selected
    // neighbours, and two of the identities contain letters outside ASCII.
    platform::Recordset rs({QStringLiteral("Id"), QStringLiteral("Type")},
                           {{QStringLiteral("a"), 1}, {QStringLiteral("Zieliński"), 2}, {QStringLiteral("新"), 1},
                            {QStringLiteral("d"), 2}});
    FlexGrid grid;
    // Written in lower case although the recordset calls the field "Id": the grid is expected to
    // find it whatever the case.
    grid.setRowIdentityField(QStringLiteral("id"));
    grid.setDataSource(&rs);
    grid.setIsSelected(1, true);
    grid.setIsSelected(2, true);
    // Connected after the two selections above, so the counter starts at zero and counts what the
    // refills and the later deselection cause.
    int changes = 0;
    QObject::connect(&grid, &FlexGrid::selChange, [&] { ++changes; });
    auto selectedIds = [&] {
        QStringList ids;
        for (int i = 0; i < grid.selectedRows(); ++i)
            ids << grid.textMatrix(grid.selectedRow(i), 0);
        return ids;
    };

    // Hiding "a" moves "新" up to row 1, where "Zieliński" was.
    rs.setFilter(platform::RecordsetFilter({platform::FilterCondition::notEqual(QStringLiteral("Id"), QStringLiteral("a"))}));
    // "Zieliński" moves from row 1 to row 0 and "新" from row 2 to row 1. Keeping the row numbers
    // would have selected "新" and "d" instead. Both identities are still shown, so no change of
    // selection is signalled even though both rows moved.
    grid.dataRefresh();
    EXPECT_EQ(selectedIds(), (QStringList{"Zieliński", "新"}));
    EXPECT_EQ(changes, 0);

    // This filter replaces the one before, so "a" is back at row 0 and "新" stays at row 1.
    // "Zieliński" has type 2 and drops out, which is the one change signalled.
    rs.setFilter(platform::RecordsetFilter({platform::FilterCondition::equal(QStringLiteral("Type"), 1)}));
    grid.dataRefresh();
    EXPECT_EQ(selectedIds(), QStringList{"新"});
    EXPECT_EQ(grid.selectedRow(0), 1);
    EXPECT_EQ(changes, 1);
    // Takes the identity, not a row number, and signals the change like any other: the second one
    // counted.
    grid.deselectRowsOf(QStringLiteral("新"));
    EXPECT_EQ(grid.selectedRows(), 0);
    EXPECT_EQ(changes, 2);
}

// Rows without an identity, or sharing one, are told apart by their place in the snapshot: a refill
// keeps exactly the rows the user selected. A new snapshot keeps only the rows whose identity is
// unique on both sides.
TEST(FlexGridRefill, SelectsNoRowTheUserDidNotSelect)
{
    using platform::FilterCondition;
    using platform::RecordsetFilter;
    // Two rows with an empty identity, two sharing "X", and two with an identity of their own. In
    // each pair the types are 1 and 2, so a filter on the type hides one twin and leaves the
    // other; the third field names every row uniquely for the checks.
    const QList<QVariantList> data = {{QString(), 1, QStringLiteral("e1")}, {QString(), 2, QStringLiteral("e2")},
                                      {QStringLiteral("X"), 1, QStringLiteral("x1")}, {QStringLiteral("X"), 2, QStringLiteral("x2")},
                                      {QStringLiteral("y"), 1, QStringLiteral("y")}, {QStringLiteral("z"), 2, QStringLiteral("z")}};
    const QStringList fields = {QStringLiteral("Id"), QStringLiteral("Type"), QStringLiteral("Name")};
    platform::Recordset rs(fields, data);
    FlexGrid grid;
    grid.setRowIdentityField(QStringLiteral("Id"));
    grid.setDataSource(&rs);
    auto selectedNames = [&] {
        QStringList names;
        for (int i = 0; i < grid.selectedRows(); ++i)
            names << grid.textMatrix(grid.selectedRow(i), 2);
        return names;
    };
    // The second row of each pair and the last single row. A refill that looked for the first row
    // with a matching identity would slide to e1 or x1 and be caught.
    for (int row : {1, 3, 5})
        grid.setIsSelected(row, true);
    ASSERT_EQ(selectedNames(), (QStringList{"e2", "x2", "z"}));

    // Hides a row that is not selected: "z" moves from row 5 to row 4, while both pairs stay whole
    // and keep their rows.
    rs.setFilter(RecordsetFilter({FilterCondition::notEqual(QStringLiteral("Id"), QStringLiteral("y"))}));
    grid.dataRefresh();
    EXPECT_EQ(selectedNames(), (QStringList{"e2", "x2", "z"}));
    // The first of each pair is hidden, then shown again: the selection stays on the second.
    rs.setFilter(RecordsetFilter({FilterCondition::equal(QStringLiteral("Type"), 2)}));
    grid.dataRefresh();
    EXPECT_EQ(selectedNames(), (QStringList{"e2", "x2", "z"}));
    // An empty filter shows all six rows again, so the selected ones are back at rows 1, 3 and 5,
    // with e1 and x1 above their twins and unselected.
    rs.setFilter(RecordsetFilter());
    grid.dataRefresh();
    EXPECT_EQ(selectedNames(), (QStringList{"e2", "x2", "z"}));

    // The same rows read anew: an empty or shared identity does not tell which row was meant.
    rs = platform::Recordset(fields, data);
    // The grid was given the address of rs, so the assignment above exchanges the snapshot under
    // it without another setDataSource. Places in the old snapshot mean nothing in the new one,
    // which leaves the identity alone to pair the rows.
    int changes = 0;
    QObject::connect(&grid, &FlexGrid::selChange, [&] { ++changes; });
    grid.dataRefresh();
    EXPECT_EQ(selectedNames(), QStringList{"z"});
    // e2 and x2 are lost in the same refill, which still makes one signal, not one for each row.
    EXPECT_EQ(changes, 1);
}

// The fixture with the schema generation as parameter: GetParam() goes into writeDatabase, so the
// same expectations are checked against both kinds of database.
class MainWindowGrids : public MainWindowTest, public testing::WithParamInterface<mvx::SchemaGeneration> {};

TEST_P(MainWindowGrids, FirstActivationFillsBothGridsFromTheDatabaseAndTheChosenSource)
{
    // Server, Exchange folder, database and mail users must all be in place before startAndPick,
    // because Main reads them on its way to the filled grids.
    writeServer();
    writeExchangeSetup();
    const mvx::SampleSummary sample = writeDatabase(GetParam());
    qel_->users = mailUsers({QStringLiteral("zed"), QStringLiteral("amy"), QStringLiteral("kim")});
    startAndPick();

    // The flag has to follow the database, false for Old and true for New. The expectations after
    // this line make no difference between the two generations.
    EXPECT_EQ(mvx::fViewsSupported, GetParam() == mvx::SchemaGeneration::New);

    FlexGrid* subs = control<FlexGrid>("gridSubscribers");
    // Fatal, because the checks below address columns by number up to 11.
    ASSERT_EQ(subs->cols(), 12);
    EXPECT_EQ(columnTexts(*subs, &FlexGrid::colKey), (QStringList{"SubscriberTypeImage", "Alias", "DisplayName", "FirstName", "LastName",
                                       "Extension", "SubscriberType", "DirectoryID", "SubscriberObjectID",
                                       "CallHandlerObjectID", "HomeServer", "MailboxDN"}));
    // These are DirectoryID, the two object ids and MailboxDN. Hidden columns still hold their
    // values, and textMatrix reads them like the others.
    EXPECT_EQ(hiddenColumns(*subs), (QList<int>{7, 8, 9, 11}));
    EXPECT_EQ(column(subs, QStringLiteral("Alias")), sample.listedAliases);
    const QStringList headers = {"", "Alias", "Display Name", "First Name", "Last Name", "Extension",
                                 "Subscriber Type", "DirectoryID", "SubscriberObjectID", "CallHandlerObjectID",
                                 "Mail Server", "MailboxDN"};
    for (int c = 0; c < headers.size(); ++c)
        EXPECT_EQ(subs->headerText(c), headers[c]) << c;
    // "Mail Server" is not sized to its contents.
    EXPECT_EQ(subs->columnWidth(10), subs->horizontalHeader()->defaultSectionSize());

    // The type column shows the type's name and keeps its code; the picture column shows the type's
    // picture and no text.
    const QStringList types = column(subs, QStringLiteral("SubscriberType"));
    // names[i] belongs to codes[i], so a row with code "5" must read "Amis Subscriber". The codes
    // have gaps, so a name cannot be found by using the code as a position.
    const QStringList names = {"Exchange Subscriber", "Internet Subscriber", "Amis Subscriber", "Bridge Subscriber",
                               "VPIM Subscriber"};
    const QStringList codes = {"1", "2", "5", "7", "8"};
    for (int i = 0; i < codes.size(); ++i) {
        // The first row with that code, or -1 when there is none; the fatal check after it keeps
        // -1 from being used as a row.
        const int row = int(types.indexOf(codes[i]));
        ASSERT_GE(row, 0) << "the sample has a subscriber of type " << codes[i].toStdString();
        EXPECT_EQ(subs->displayText(row, 6), names[i]);
        EXPECT_EQ(subs->textMatrix(row, 0), codes[i]);
        EXPECT_EQ(subs->displayText(row, 0), QString());
        // The picture travels as the model's decoration, apart from any text. A cell without one
        // converts to a null icon, so a type with no picture fails here.
        const QIcon icon = subs->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>();
        EXPECT_FALSE(icon.isNull());
    }

    FlexGrid* users = control<FlexGrid>("gridNonSubscribers");
    // isVisibleTo asks whether the widget would show along with the window, so the answer does not
    // depend on the window being on screen at this moment.
    EXPECT_TRUE(users->isVisibleTo(&mvx::frmMain()));
    EXPECT_FALSE(control<QLabel>("lblNoMailUsersFound")->isVisibleTo(&mvx::frmMain()));
    ASSERT_EQ(users->cols(), 9);
    EXPECT_EQ(columnTexts(*users, &FlexGrid::colKey), (QStringList{"SubscriberTypeImage", "Alias", "DisplayName", "FirstName", "LastName",
                                        "Extension", "DirectoryID", "HomeServer", "MailboxDN"}));
    // DirectoryID and MailboxDN again, but at 6 and 8 instead of 7 and 11: this grid has no
    // subscriber type and no object ids.
    EXPECT_EQ(hiddenColumns(*users), (QList<int>{6, 8}));
    EXPECT_EQ(users->headerText(6), QStringLiteral("DirectoryID"));
    EXPECT_EQ(users->headerText(7), QStringLiteral("Mail Server"));
    EXPECT_EQ(users->columnWidth(7), users->horizontalHeader()->defaultSectionSize());
    // In the connector's order, with the chosen server as every row's home server.
    EXPECT_EQ(column(users, QStringLiteral("Alias")), (QStringList{"zed", "amy", "kim"}));
    EXPECT_EQ(column(users, QStringLiteral("HomeServer")), (QStringList{"MAILSRV1", "MAILSRV1", "MAILSRV1"}));
    EXPECT_EQ(column(users, QStringLiteral("DirectoryID")).first(), qel_->users.first().directoryId);
    // Mail users have no type column, and the picture column holds the code 0 for each of them.
    EXPECT_EQ(column(users, QStringLiteral("SubscriberTypeImage")), (QStringList{"0", "0", "0"}));

    // Nothing is selected after a fill, so nothing can be migrated yet.
    EXPECT_EQ(subs->selectedRows(), 0);
    EXPECT_EQ(users->selectedRows(), 0);
    EXPECT_FALSE(control<QPushButton>("cmdMovarex")->isEnabled());
    EXPECT_FALSE(control<QAction>("mnuMovarex")->isEnabled());
}

// Runs the suite once for each generation; without an instantiation the TEST_P body would not run
// at all.
INSTANTIATE_TEST_SUITE_P(Generations, MainWindowGrids,
                         testing::Values(mvx::SchemaGeneration::Old, mvx::SchemaGeneration::New));

// A listing that fails is not an empty one: each grid's label says what could not be read, and the
// next listing that works shows its rows again.
TEST_F(MainWindowTest, AFailedListingSaysWhatCouldNotBeRead)
{
    startOnSample({QStringLiteral("amy"), QStringLiteral("kim")});
    FlexGrid* subs = control<FlexGrid>("gridSubscribers");
    FlexGrid* users = control<FlexGrid>("gridNonSubscribers");
    auto* mailLabel = control<QLabel>("lblNoMailUsersFound");
    auto* subsLabel = control<QLabel>("lblSubscribersNotRead");
    // Accepts null, since control() returns null for a name it cannot find; that then counts as
    // not shown.
    auto shown = [](QWidget* w) { return w && w->isVisibleTo(&mvx::frmMain()); };
    ASSERT_TRUE(shown(subs));
    ASSERT_FALSE(shown(subsLabel));

    // The connector loses the directory; the subscribers' table cannot be read.
    qel_->onFirst = [] {
        // Thrown from within the listing, when the first user is asked for, so the fill is already
        // under way when it fails. The refresh must catch it and log its text, which is counted
        // below.
        throw platform::ComError(qint32(0x8007203Au), QStringLiteral("The server is not operational."));
    };
    // With the table renamed, the subscriber query fails while the connection stays open, and
    // renaming it back is enough to make the next listing work.
    mvx::gConn().execute(QStringLiteral("ALTER TABLE Subscriber RENAME TO SubscriberElsewhere"));
    // One refresh refills both grids, so both failures happen in the same run, and the failed
    // subscriber listing must not keep the mail users from being tried.
    mvx::frmMain().mnuSyncDirectory_Refresh_Click();
    EXPECT_FALSE(shown(users));
    EXPECT_TRUE(shown(mailLabel));
    EXPECT_EQ(mailLabel->text(),
              QStringLiteral("The directory could not be reached, so the mail users are not listed. The log tells why."));
    EXPECT_FALSE(shown(subs));
    EXPECT_TRUE(shown(subsLabel));
    EXPECT_EQ(subsLabel->text(),
              QStringLiteral("The server database could not be read, so the subscribers are not listed. The log tells why."));
    EXPECT_FALSE(control<QPushButton>("cmdMovarex")->isEnabled());
    EXPECT_EQ(logCount(QStringLiteral("The server is not operational.")), 1);
    EXPECT_EQ(logCount(QStringLiteral("The mail-user list could not be read to its end; it is not shown.")), 1);

    // Both readable again, and nobody left to list: that is an empty list.
    qel_->onFirst = {};
    qel_->users.clear();
    mvx::gConn().execute(QStringLiteral("ALTER TABLE SubscriberElsewhere RENAME TO Subscriber"));
    mvx::frmMain().mnuSyncDirectory_Refresh_Click();
    EXPECT_TRUE(shown(subs));
    EXPECT_FALSE(shown(subsLabel));
    EXPECT_GT(subs->rows(), 0);
    // The same label serves a failed listing and an empty one, so its text has to change back from
    // the failure message as well.
    EXPECT_TRUE(shown(mailLabel));
    EXPECT_EQ(mailLabel->text(), QStringLiteral("No Mail Users Found"));
}

TEST_F(MainWindowTest, MigrateNeedsARowSelectedInEachGrid)
{
    startOnSample({QStringLiteral("amy"), QStringLiteral("kim")});

    FlexGrid* subs = control<FlexGrid>("gridSubscribers");
    FlexGrid* users = control<FlexGrid>("gridNonSubscribers");
    auto* button = control<QPushButton>("cmdMovarex");
    QAction* menu = control<QAction>("mnuMovarex");

    clickRow(subs, 2);
    EXPECT_EQ(subs->selectedRows(), 1);
    EXPECT_FALSE(button->isEnabled());

    // Both grids answer every change of their selection, a click or not.
    users->setIsSelected(1, true);
    EXPECT_TRUE(button->isEnabled());
    users->setIsSelected(1, false);
    EXPECT_FALSE(button->isEnabled());
    clickRow(users, 0);
    EXPECT_EQ(users->selectedRows(), 1);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(menu->isEnabled());

    // Row 2 is the row clicked at the start. The other grid still has its row 0 selected, so it is
    // the loss of this one row that turns both commands off.
    subs->setIsSelected(2, false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(menu->isEnabled());
    clickRow(subs, 0);
    // The plain click before selects row 0 alone, and the Ctrl click adds row 3 to it. Two
    // subscribers against one mail user still enable the button: each grid needs at least one row,
    // not the same number.
    clickRow(subs, 3, Qt::ControlModifier);
    EXPECT_EQ(subs->selectedRows(), 2);
    EXPECT_EQ(subs->selectedRow(0), 0);
    EXPECT_EQ(subs->selectedRow(1), 3);
    EXPECT_TRUE(button->isEnabled());
}

TEST_F(MainWindowTest, OptionsShowAsCheckMarksAndTheScopeCaption)
{
    writeServer();
    writeDatabase();  // no Exchange setup: ExMerge cannot be installed, so merging is off for the run
    qel_->users = mailUsers({QStringLiteral("amy")});
    const QString options = QStringLiteral("Software\\Telvanor\\Movarex");
    // The options are read while Main starts, so the key and its values have to exist before
    // startAndPick.
    ASSERT_EQ(registry_.createKey(options, nullptr), platform::RegStatus::Ok);
    registry_.writeValue(options, QStringLiteral("DeleteContactsFromDirectory"), platform::RegistryValue::fromDword(1));
    registry_.writeValue(options, QStringLiteral("AD Search Scope"), platform::RegistryValue::fromText(QStringLiteral("onelevel")));
    startAndPick();

    EXPECT_FALSE(mvx::fMergeMessages);
    EXPECT_FALSE(control<QAction>("mnuMergeMessages")->isChecked());
    EXPECT_TRUE(control<QAction>("mnuDeleteContactsFromDirectory")->isChecked());
    // Found by name although it is not shown: the entry belongs to the window's tree of objects
    // whether visible or not.
    QAction* hidden = control<QAction>("mnuDoDirectorySyncOnExit");
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(hidden->isChecked());
    QAction* scope = control<QAction>("mnuADSearchScope");
    // Stored as "onelevel" in the registry, shown as "OneLevel" in the caption.
    EXPECT_EQ(scope->text(), QStringLiteral("Active Directory Search Scope: OneLevel"));
}

TEST_F(MainWindowTest, WindowOpensCentredWithItsCaptionsAndStatusBar)
{
    // Each number is read in halves of 16 bits: 0x00040000 gives 4 and 0, 0x00030001 gives 3 and
    // 1, and together they must show as "4.0(3.1)".
    writeServer({0x00040000, 0x00030001});
    writeExchangeSetup();
    writeDatabase();
    qel_->users = mailUsers({QStringLiteral("amy")});
    startAndPick();

    mvx::MainForm& w = mvx::frmMain();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Movarex Tool"));
    EXPECT_EQ(control<QPushButton>("cmdMovarex")->text(), QStringLiteral("&Movarex >>>"));
    EXPECT_EQ(control<QGroupBox>("frameScope")->title(), QStringLiteral("Ondrel Subscribers"));
    EXPECT_EQ(control<QGroupBox>("frameResults")->title(), QStringLiteral("Mail Users"));
    EXPECT_EQ(control<QAction>("mnuExit")->text(), QStringLiteral("E&xit"));
    EXPECT_EQ(control<QAction>("mnuHelp")->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(control<QAction>("mnuMovarex")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));

    // The version exactly as the server reports it, behind text 1054; a clock beside it.
    EXPECT_EQ(control<QLabel>("keyPanel2")->text(), QStringLiteral("Ondrel Version 4.0(3.1)"));
    // Checked for being filled and no more, since the time it shows differs from run to run.
    EXPECT_FALSE(control<QLabel>("keyPanel3")->text().isEmpty());
    EXPECT_TRUE(control<QLabel>("keyPanel1")->text().isEmpty());

    // 80 % of the screen in each direction, centred.
    const QRect screen = w.screen()->geometry();
    const QRect outer = w.frameGeometry();
    // The outer frame counts, title bar and borders included. The 20 % left over are split evenly,
    // 10 % before the window and 10 % after it: on a screen 1000 pixels wide, 800 starting at 100.
    // One pixel is allowed for rounding.
    EXPECT_NEAR(outer.width(), screen.width() * 0.8, 1);
    EXPECT_NEAR(outer.height(), screen.height() * 0.8, 1);
    EXPECT_NEAR(outer.left() - screen.left(), screen.width() * 0.1, 1);
    EXPECT_NEAR(outer.top() - screen.top(), screen.height() * 0.1, 1);
}

TEST_F(MainWindowTest, ResizingSharesTheWindowAndSnapsBackToTheMinimum)
{
    startOnSample({QStringLiteral("amy")});

    mvx::MainForm& w = mvx::frmMain();
    auto* scope = control<QGroupBox>("frameScope");
    auto* results = control<QGroupBox>("frameResults");
    auto* subs = control<FlexGrid>("gridSubscribers");
    auto* users = control<FlexGrid>("gridNonSubscribers");
    auto* button = control<QPushButton>("cmdMovarex");

    w.resize(760, 580);
    // A resize may be applied by the window system only later, so the size is awaited first, and
    // the events still queued then let the window lay out its controls.
    ASSERT_TRUE(waitUntil([&] { return w.size() == QSize(760, 580); }));
    QApplication::processEvents();
    // The layout is computed in twips from the outer size of the window, so the pixel measures are
    // scaled up here and the results come back through px().
    mvx::MainLayoutInput in;
    in.width = w.frameGeometry().width() * mvx::kTwipsPerPixel;
    in.height = w.frameGeometry().height() * mvx::kTwipsPerPixel;
    in.statusbarHeight = w.statusBar()->height() * mvx::kTwipsPerPixel;
    const mvx::MainLayout expected = mvx::computeMainLayout(in).value();
    EXPECT_EQ(scope->geometry(), QRect(px(expected.frameScope.left), px(expected.frameScope.top),
                                       px(expected.frameScope.width), px(expected.frameScope.height)));
    EXPECT_EQ(results->geometry().x(), px(expected.frameResults.left));
    EXPECT_EQ(results->size(), scope->size());
    // A widget's geometry counts from its parent, so the two grids can have equal rectangles
    // although they stand side by side in different frames.
    EXPECT_EQ(subs->geometry(), QRect(4, 16, px(expected.gridSubscribers.width), px(expected.gridSubscribers.height)));
    EXPECT_EQ(users->geometry(), subs->geometry());
    // QRect::center() rounds down for an even width: ten pixels from 0 to 9 give 4, and the half
    // makes it 4.5. The middle of the button has to lie on the left edge of the right-hand frame.
    EXPECT_NEAR(button->geometry().center().x() + 0.5, results->x(), 1.0);
    // QRect::bottom() is the last row inside the rectangle, so one more is the first row below it,
    // and four pixels of space follow.
    EXPECT_EQ(button->y(), results->geometry().bottom() + 1 + 4);

    // Too small in both directions: back to 5000 twips (whole pixels that reach it).
    w.resize(200, 120);
    // 5000 twips are 333.33 pixels, so 334 is the first whole number that reaches the minimum. The
    // wait lasts until the window has grown back; the check after it makes sure it grew no
    // further.
    ASSERT_TRUE(waitUntil([&] { return w.frameGeometry().width() >= 334 && w.frameGeometry().height() >= 334; }));
    QApplication::processEvents();
    EXPECT_EQ(w.frameGeometry().size(), QSize(334, 334));
    // The two frames share what 200 twips of spacing leave of the width: 334 pixels are 5010
    // twips, less 200 and halved is 2405.
    EXPECT_EQ(scope->width(), px((334 * 15 - 200) / 2.0));
    EXPECT_EQ(results->size(), scope->size());
}

TEST_F(MainWindowTest, LaterActivationsNeitherAskForTheSourceNorRefill)
{
    startOnSample({QStringLiteral("amy")});
    // Starting up may activate the window more than once, so this count is a baseline to compare
    // with, whereas the fills must number exactly one.
    const int activations = logCount(QStringLiteral("Entering [frmMain]Form_Activate"));
    const int fills = logCount(QStringLiteral("Entering [frmMain]populateSubscribers"));
    EXPECT_EQ(fills, 1);

    DialogDriver driver;  // fails on any dialog that opens
    // Sent straight to the window instead of switching windows, so the test does not depend on how
    // the desktop hands out the focus.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&mvx::frmMain(), &activate);
    QApplication::processEvents();
    EXPECT_EQ(logCount(QStringLiteral("Entering [frmMain]Form_Activate")), activations + 1);
    EXPECT_EQ(logCount(QStringLiteral("Exiting [frmMain]Form_Activate")), activations + 1);
    EXPECT_EQ(logCount(QStringLiteral("Entering [frmMain]populateSubscribers")), fills);
}

TEST_F(MainWindowTest, ClosingEndsTheProgramWithoutSynchronisingWhenNothingWasMigrated)
{
    startOnSample({QStringLiteral("amy")});
    // The name is kept now because the log is closed by the time the program ends; its text is
    // then read from the file.
    const QString logFile = mvx::gLog().strLogFile();

    EXPECT_FALSE(mvx::frmMain().fSyncPending());
    control<QAction>("mnuExit")->trigger();
    EXPECT_EQ(ends_, 1);
    EXPECT_FALSE(mvx::gLog().isFileOpen());
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Entering [frmMain]Form_Unload")));
    // The log is closed before Form_Unload comes to its end, so the file has the line for entering
    // it and none for leaving.
    EXPECT_FALSE(text.contains(QStringLiteral("Exiting [frmMain]Form_Unload")));
    EXPECT_FALSE(text.contains(QStringLiteral("doDirectorySync")));
}

TEST_F(MainWindowTest, ClosingDuringAFillWaitsUntilTheFillEnds)
{
    writeServer();
    writeExchangeSetup();
    writeDatabase();
    qel_->users = mailUsers({QStringLiteral("amy"), QStringLiteral("kim")});
    bool stillOpen = false;
    // Starts at -1 so that a hook that never ran cannot be mistaken for a count of zero ends.
    int endsAtClose = -1;
    qel_->onFirst = [&] {
        mvx::frmMain().close();
        stillOpen = mvx::frmMain().isVisible();
        endsAtClose = ends_;
    };
    startAndPick();

    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(endsAtClose, 0);
    // The close refused during the fill is carried out afterwards, possibly by a later event,
    // hence the wait.
    ASSERT_TRUE(waitUntil([&] { return ends_ == 1; }));
    // Both users are listed, so the close request did not cut the fill short.
    EXPECT_EQ(control<FlexGrid>("gridNonSubscribers")->rows(), 2);
}

// The subscriber grid, filled first, is painted while the mail-user list is still being built.
TEST_F(MainWindowTest, WindowRepaintsWhileTheMailUserListIsBuilt)
{
    writeServer();
    writeExchangeSetup();
    writeDatabase();
    qel_->users = mailUsers({QStringLiteral("amy"), QStringLiteral("kim"), QStringLiteral("zed")});

    // Counts paint events and passes them on: returning false lets the grid still handle them. It
    // needs no signals or slots of its own, so a local class will do.
    class PaintCounter : public QObject {
    public:
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    int rowsWhenListing = -1;
    qel_->onFirst = [&] {
        auto* subs = mvx::frmMain().findChild<FlexGrid*>(QStringLiteral("gridSubscribers"));
        rowsWhenListing = subs->rows();
        // Installed when the listing starts, so earlier paints are not counted, and on the
        // viewport, where a scrolling view receives its paint events.
        subs->viewport()->installEventFilter(&counter);
    };
    int paintsWhileListing = -1;
    // The count is taken while the listing is still running. Read after startAndPick it would
    // include paints that came when the list was complete and would prove nothing.
    qel_->onLast = [&] { paintsWhileListing = counter.paints; };
    startAndPick();
    EXPECT_GT(rowsWhenListing, 0);
    EXPECT_GT(paintsWhileListing, 0);
    EXPECT_EQ(control<FlexGrid>("gridNonSubscribers")->rows(), 3);
}
