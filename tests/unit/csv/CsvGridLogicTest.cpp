// The grid's columns and check cells as the window's procedures set them.
#include "tests/unit/csv/CsvTestSupport.h"

namespace {

using mvx::CsvGridModel;
using mvx::csvcol::Check;

// Calls the window's procedures directly and reads the result back from a real grid model, with
// fakes in place of the controls and the status window. Loading the form in the set-up lays out
// the columns and leaves only the header row, so tests that need data rows add them, already
// ticked. Check states are read from row 1 on, where 1 is ticked and 2 is not. Log texts and
// prompts come from the base fixture, and counts of them include what the set-up itself caused.
class CsvGridLogicTest : public csvtest::CsvTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that what loading the form logs is already captured for
        // the tests that count it.
        CsvTest::SetUp();
        logic = std::make_unique<mvx::CsvMigrateLogic>(grid, controls, mvx::CsvRowVerifier(), &status);
        logic->Form_Load();
    }
    void TearDown() override
    {
        // The logic works on the grid and the controls, so it goes before the base fixture is
        // taken down.
        logic.reset();
        CsvTest::TearDown();
    }
    void addRows(int n)
    {
        for (int i = 0; i < n; ++i) {
            // The text is the row's own index: with only the header there, rows() is 1 and the
            // first data row reads "1".
            grid.addItem(QString::number(grid.rows()));
            // The count has grown by one in the line above, so the new row is the last one.
            grid.setCellChecked(grid.rows() - 1, Check, true);
        }
    }
    QList<int> checks()
    {
        QList<int> states;
        for (int r = 1; r < grid.rows(); ++r)
            states << grid.cellChecked(r, Check);
        return states;
    }

    mvx::CsvGridModel grid;
    csvtest::FakeControls controls;
    mvx::FakeStatusWindow status;
    std::unique_ptr<mvx::CsvMigrateLogic> logic;
};

TEST_F(CsvGridLogicTest, ColumnsHaveTheirKeysHeadersAndOnlyFiveAreShown)
{
    ASSERT_EQ(grid.rows(), 1);
    ASSERT_EQ(grid.cols(), 21);
    const QStringList& keys = mvx::csvGridColumnKeys();
    QStringList shown;
    QList<int> widths;
    for (int c = 0; c < grid.cols(); ++c) {
        EXPECT_EQ(grid.colKey(c), keys[c]);
        // Looking up a key must lead back to the column it came from, so the keys have to be
        // distinct.
        EXPECT_EQ(grid.colIndex(keys[c]), c);
        // Column 0 has a key but no header text.
        EXPECT_EQ(grid.textMatrix(0, c), c == 0 ? QString() : keys[c]);
        if (!grid.colHidden(c)) {
            shown << grid.colKey(c);
            widths << grid.colWidth(c);
        }
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ondrel DisplayName"), QStringLiteral("Ondrel Alias"), QStringLiteral("-->"),
                                  QStringLiteral("Mail DisplayName"), QStringLiteral("Mail Alias")}));
    // The widths belong to the shown columns in the same order, with the narrow 300 for the check
    // column.
    EXPECT_EQ(widths, (QList<int>{1500, 1250, 300, 1500, 1250}));
    EXPECT_EQ(grid.colIndex(QStringLiteral("-->")), Check);
    EXPECT_EQ(grid.colIndex(QStringLiteral("nothing")), -1);
    // The form was loaded once in the set-up, so one entry and one exit are expected and no error
    // between them.
    EXPECT_EQ(textsUnder(QStringLiteral("[frmCSVMigrate]setupGridColumns")).size(), 2);  // entry and exit only
}

TEST_F(CsvGridLogicTest, SetUpThatFailsShowsTheNumberAndStops)
{
    mvx::CsvGridModel narrow;
    // Only columns 0 to 4 exist, so the header for column 5 is the first write that fails.
    narrow.setCols(5);
    mvx::CsvMigrateLogic narrowLogic(narrow, controls, mvx::CsvRowVerifier(), &status);
    narrowLogic.setupGridColumns();
    ASSERT_EQ(answers.asked().size(), 1);
    // The prompt carries the bare error number, while the log line below has the number together
    // with the description.
    EXPECT_EQ(answers.asked()[0].text, QString::number(CsvGridModel::kInvalidCell));
    EXPECT_EQ(answers.asked()[0].buttons, mvx::PromptButtons::Ok);
    EXPECT_TRUE(logText().contains(QStringLiteral("Err.Number = 381 Err.Description = ")));
    // It stopped at the first header it could not write: the headers before it are there, no key is.
    EXPECT_EQ(narrow.textMatrix(0, 4), QStringLiteral("Ondrel Alias"));
    // Headers are written before keys, so a failure among the headers leaves even the valid
    // columns without a key.
    EXPECT_EQ(narrow.colKey(1), QString());
    // One exit comes from the set-up with the full grid and one from the failed run, so the
    // failing path logs its exit too.
    EXPECT_EQ(textsUnder(QStringLiteral("[frmCSVMigrate]setupGridColumns")).filter(QStringLiteral("Exiting")).size(), 2);
}

TEST_F(CsvGridLogicTest, SelectAllAndClearAllSetEveryDataRow)
{
    // Without data rows both buttons must leave the grid as it is, the header included.
    logic->cmdSelectAll_Click();
    logic->cmdClearAll_Click();
    EXPECT_EQ(grid.rows(), 1);
    EXPECT_EQ(grid.cellChecked(0, Check), CsvGridModel::NoCheckBox);  // the header row never gets a box

    addRows(3);
    logic->cmdClearAll_Click();
    EXPECT_EQ(checks(), (QList<int>{2, 2, 2}));
    // Starts Select All from the mixed states 2, 1, 2, which tells setting each row from merely
    // toggling it.
    grid.setCellChecked(2, Check, true);
    logic->cmdSelectAll_Click();
    EXPECT_EQ(checks(), (QList<int>{1, 1, 1}));
    EXPECT_EQ(grid.cellChecked(0, Check), CsvGridModel::NoCheckBox);
}

TEST_F(CsvGridLogicTest, DoubleClickTogglesTheCurrentDataRowOnly)
{
    addRows(2);
    struct Case {
        int row, col;
        QList<int> after;
    };
    // The cases share one grid and build on each other, so their order matters. Both rows start at
    // 1. Row 1 goes to 2 and back, then row 2 goes to 2, and the last two clicks change nothing.
    const Case cases[] = {
        {1, 3, {2, 1}},   // a name cell of row 1
        {1, 15, {1, 1}},  // again: checked again
        {2, Check, {1, 2}},
        {0, 3, {1, 2}},   // the header row
        {2, 1, {1, 2}},   // a hidden column left of the names
    };
    for (const Case& c : cases) {
        grid.setRow(c.row);
        grid.setCol(c.col);
        logic->myGrid_DblClick();
        EXPECT_EQ(checks(), c.after) << c.row << ',' << c.col;
    }
}

TEST_F(CsvGridLogicTest, OnlyTheCheckColumnMayBeEditedAndAnEditResetsTheCurrentCell)
{
    for (int col = 0; col < grid.cols(); ++col) {
        // Starts as false, so the handler itself has to refuse the other columns.
        bool cancel = false;
        logic->myGrid_BeforeEdit(1, col, cancel);
        EXPECT_EQ(cancel, col != Check) << col;
    }
    addRows(1);
    grid.setRow(1);
    grid.setCol(Check);
    // Sends the current cell back to 0, 0, which is in the header row, where a double click
    // toggles nothing.
    logic->myGrid_AfterEdit(1, Check);
    EXPECT_EQ(grid.row(), 0);
    EXPECT_EQ(grid.col(), 0);
    // The double click that follows an edit finds no data row current.
    logic->myGrid_DblClick();
    EXPECT_EQ(checks(), QList<int>{1});
}

TEST_F(CsvGridLogicTest, BrowsePutsTheChosenNameIntoThePathBox)
{
    controls.path = QStringLiteral("/earlier.csv");
    // No value means the dialog was cancelled, which passes without a message. An empty name,
    // tried below, is an answer and is refused with one.
    controls.chosen = std::nullopt;  // cancelled
    logic->cmdBrowse_Click();
    ASSERT_EQ(controls.dialogs.size(), 1);
    EXPECT_EQ(controls.dialogs[0].title, QStringLiteral("myLoadString(S48_Select_Location_of_)"));
    EXPECT_EQ(controls.dialogs[0].filter, QStringLiteral("Comma-separated values (*.csv) | *.csv"));
    EXPECT_EQ(controls.path, QStringLiteral("/earlier.csv"));
    EXPECT_FALSE(controls.loadEnabled);
    EXPECT_TRUE(answers.asked().isEmpty());

    // A refused name must change neither the path box nor the Load button, so the earlier path has
    // to survive both rounds.
    for (const QString& name : {QString(), QStringLiteral("/ab")}) {
        controls.chosen = name;
        logic->cmdBrowse_Click();
        EXPECT_EQ(controls.path, QStringLiteral("/earlier.csv"));
        EXPECT_FALSE(controls.loadEnabled);
        ASSERT_FALSE(answers.asked().isEmpty());
        EXPECT_EQ(answers.asked().last().text, QStringLiteral("myLoadString(S26_Invalid_file_name)"));
    }

    controls.chosen = QStringLiteral("/data/pairs.txt");  // the extension is not checked
    logic->cmdBrowse_Click();
    EXPECT_EQ(controls.path, QStringLiteral("/data/pairs.txt"));
    EXPECT_TRUE(controls.loadEnabled);
    // Four clicks, one cancelled, two refused and one accepted, with two log lines each. A path
    // that returned without logging its exit would make the count fall short.
    EXPECT_EQ(textsUnder(QStringLiteral("[frmCSVMigrate]cmdBrowse_Click")).size(), 8);  // entry and exit of each
}

} // namespace
