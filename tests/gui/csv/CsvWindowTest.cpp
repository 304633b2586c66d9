// The CSV migration window on the offscreen platform: its controls, the check cells under the mouse
// and the keyboard, the buttons, closing and opening again, the file dialog and a load with a message.
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "tests/common/painting/Painted.h"
#include "tests/unit/csv/CsvTestSupport.h"
#include "windows/csv/CsvGridView.h"
#include "windows/csv/frmCSVMigrate.h"
#include "windows/prompt/QtPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace {

using mvx::CsvMigrateForm;
using mvx::csvcol::Check;
using mvxtest::DialogDriver;

// Most tests use form(), a window the fixture owns over a sample database and a fake directory.
// Those about closing and reopening use the program's shared window through showFrmCSVMigrate()
// instead, and TearDown releases both.
class CsvWindowTest : public csvtest::CsvTest {
protected:
    // The prompt is set after the base set-up. It shows real Qt message boxes, which DialogDriver
    // can then find and answer.
    void SetUp() override
    {
        CsvTest::SetUp();
        mvx::setPrompt(&qtPrompt);
    }
    // The handler goes first, as it may capture locals of a test that has ended. The window is
    // destroyed before the database its verifier was built on, and the base class cleans up last.
    void TearDown() override
    {
        CsvMigrateForm::setMigrateHandler(nullptr);
        mvx::releaseFrmCSVMigrate();
        form_.reset();
        mvx::releaseStatusWindows();
        db.reset();
        CsvTest::TearDown();
    }

    // A window of its own over the sample database and a fake directory.
    CsvMigrateForm& form()
    {
        // Built on first use, which also creates db and directory; tests that need those call
        // form() before touching them. Both directory entries are aliases that the CSV tests pair
        // with database aliases.
        if (!form_) {
            db = std::make_unique<csvtest::SampleDatabase>(path(QStringLiteral("server.db")));
            directory = std::make_shared<csvtest::FakeDirectory>();
            directory->entries = {csvtest::mailUser(QStringLiteral("Carla Mendes"), QStringLiteral("cmendes")),
                                  csvtest::mailUser(QStringLiteral("Dmitri Volkov"), QStringLiteral("dvolkov"))};
            form_.reset(new CsvMigrateForm(mvx::CsvRowVerifier(db->database(), directory), &status));
            // The unique_ptr owns the window, so Qt must not delete it on close as well.
            form_->setAttribute(Qt::WA_DeleteOnClose, false);
            form_->show();
        }
        return *form_;
    }
    template <class T>
    static T* child(QWidget& w, const char* name)
    {
        // Reports a missing control by name and returns null, without ending the test.
        T* found = w.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QPushButton* buttonOf(QWidget& w, const char* name) { return child<QPushButton>(w, name); }
    // Rows as a load leaves them, each checked.
    void addRows(int n)
    {
        // Row 0 is the header, so rows() is 1 in an empty grid. The first item thus gets the text
        // "1", rows() becomes 2, and the new row is number rows() - 1 = 1. This bypasses the load,
        // so the buttons stay disabled.
        mvx::CsvGridModel& grid = form().gridModel();
        for (int i = 0; i < n; ++i) {
            grid.addItem(QString::number(grid.rows()));
            grid.setTextMatrix(grid.rows() - 1, mvx::csvcol::OndrelDisplayName, QStringLiteral("Row %1").arg(i + 1));
            grid.setCellChecked(grid.rows() - 1, Check, true);
        }
    }
    QList<int> checks()
    {
        // One state per data row, in order, leaving out header row 0. 1 means checked and 2 means
        // unchecked.
        QList<int> states;
        for (int r = 1; r < form().gridModel().rows(); ++r)
            states << form().gridModel().cellChecked(r, Check);
        return states;
    }
    // Takes the grid's own row numbers, in which the first data row is 1, and gives a point in the
    // viewport's coordinates. Mouse events must therefore be sent to the viewport and not to the
    // view.
    QPoint centerOf(int row, int col) { return form().myGrid()->cellRect(row, col).center(); }

    // The window is declared last and so is destroyed first, before the status window, database
    // and directory it was given, even when TearDown did not get to it.
    mvx::QtPrompt qtPrompt;
    mvx::FakeStatusWindow status;
    std::unique_ptr<csvtest::SampleDatabase> db;
    std::shared_ptr<csvtest::FakeDirectory> directory;
    std::unique_ptr<CsvMigrateForm> form_;
};

TEST_F(CsvWindowTest, OpensWithItsControlsInTheirFirstState)
{
    CsvMigrateForm& w = form();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("CSV Subcriber Migrate"));
    EXPECT_EQ(w.size(), QSize(425, 503));
    // Equal minimum and maximum sizes fix the window at 425 by 503.
    EXPECT_EQ(w.minimumSize(), w.maximumSize());  // not resizable
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(w.parentWidget(), nullptr);
    EXPECT_EQ(child<QGroupBox>(w, "frameSelectCSV")->title(), QStringLiteral("Select CSV File"));
    EXPECT_EQ(child<QGroupBox>(w, "frameGrid")->title(), QStringLiteral("Select Subscribers to migrate"));
    EXPECT_EQ(child<QLineEdit>(w, "txtCSVPath")->text(), QStringLiteral("/"));
    EXPECT_EQ(child<QLineEdit>(w, "txtCSVPath")->geometry(), QRect(8, 16, 249, 19));
    struct Button {
        const char* name;
        const char* caption;
        bool enabled;
    };
    // Only Browse and Cancel work at first: there is no file to load yet and no row to select or
    // migrate.
    const Button buttons[] = {{"cmdBrowse", "Browse", true},        {"cmdLoad", "Load", false},
                              {"cmdSelectAll", "Select All", false}, {"cmdClearAll", "Clear All", false},
                              {"cmdMigrate", "Migrate", false},      {"cmdCancel", "Cancel", true}};
    for (const Button& b : buttons) {
        QPushButton* button = buttonOf(w, b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QLatin1String(b.caption)) << b.name;
        EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
        // With no default button, Enter in the path box cannot start an action.
        EXPECT_FALSE(button->autoDefault() || button->isDefault()) << b.name;
    }
    // The button's parent is the frame, so its position is relative to the frame and not to the
    // window.
    EXPECT_EQ(buttonOf(w, "cmdSelectAll")->parentWidget()->objectName(), QStringLiteral("frameGrid"));
    // The focus order of the layout: the path box first, then Browse, Migrate, Cancel, Load, the grid.
    QStringList order;
    // Walks the focus chain itself, without skipping anything, so six steps must give exactly
    // these six widgets. A further widget put between them would show up here.
    QWidget* next = child<QLineEdit>(w, "txtCSVPath");
    for (int i = 0; i < 6 && next; ++i, next = next->nextInFocusChain())
        order << next->objectName();
    EXPECT_EQ(order, (QStringList{QStringLiteral("txtCSVPath"), QStringLiteral("cmdBrowse"), QStringLiteral("cmdMigrate"),
                                  QStringLiteral("cmdCancel"), QStringLiteral("cmdLoad"), QStringLiteral("myGrid")}));

    mvx::CsvGridView* grid = child<mvx::CsvGridView>(w, "myGrid");
    ASSERT_NE(grid, nullptr);
    // The Qt model leaves out the header row: rowCount() is 0 where the grid's rows() is 1.
    EXPECT_EQ(grid->model()->rowCount(), 0);
    QStringList shown;
    QList<int> widths;
    // Hidden columns are passed over, so both lists describe only what the user sees, from left to
    // right.
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        if (!grid->isColumnHidden(c)) {
            shown << grid->model()->headerData(c, Qt::Horizontal).toString();
            widths << grid->columnWidth(c);
        }
    }
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Ondrel DisplayName"), QStringLiteral("Ondrel Alias"), QStringLiteral("-->"),
                                  QStringLiteral("Mail DisplayName"), QStringLiteral("Mail Alias")}));
    EXPECT_EQ(widths, (QList<int>{100, 83, 20, 100, 83}));
}

TEST_F(CsvWindowTest, EachGestureTogglesACheckCellOnce)
{
    // All three rows start checked, so checks() begins as {1, 1, 1} and each expectation below
    // builds on the one before.
    addRows(3);
    QWidget* viewport = form().myGrid()->viewport();
    // A click on a check cell toggles it in place and leaves the header cell current.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centerOf(1, Check));
    // Row 1 went from 1 to 2; the others are untouched.
    EXPECT_EQ(checks(), (QList<int>{2, 1, 1}));
    // Cell 0, 0 is the header corner: the click toggles without moving the grid's current cell to
    // the row.
    EXPECT_EQ(form().gridModel().row(), 0);
    EXPECT_EQ(form().gridModel().col(), 0);
    // A click on a name edits nothing.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, centerOf(2, mvx::csvcol::OndrelDisplayName));
    EXPECT_EQ(checks(), (QList<int>{2, 1, 1}));
    // A double click on a name toggles its row; on the check cell, it toggles once too.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centerOf(2, mvx::csvcol::OndrelDisplayName));
    // Row 2 is toggled through its name cell, where the single click before did nothing.
    EXPECT_EQ(checks(), (QList<int>{2, 2, 1}));
    // A double click brings ordinary press and release events with it. If those toggled the cell
    // as well as the double click, the state would be back at 1.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centerOf(3, Check));
    EXPECT_EQ(checks(), (QList<int>{2, 2, 2}));
    // Another name column works too and turns row 1 back from 2 to 1.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, centerOf(1, mvx::csvcol::MailAlias));
    EXPECT_EQ(checks(), (QList<int>{1, 2, 2}));
    // The header and the space below the rows belong to no row.
    QHeaderView* header = form().myGrid()->horizontalHeader();
    // Five pixels inside the check column's header section: the right column, but no data row.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(Check) + 5, 5));
    // Three rows do not fill the grid, so a point 5 pixels above the bottom lies below the last of
    // them.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(10, viewport->height() - 5));
    EXPECT_EQ(checks(), (QList<int>{1, 2, 2}));
    // The space bar on the current check cell.
    form().myGrid()->setCurrentIndex(form().gridModel().index(1, Check));
    // A model index does not count the header, so index row 1 is grid row 2. Its state goes from 2
    // to 1, which is the second number in the list below.
    QTest::keyClick(form().myGrid(), Qt::Key_Space);
    EXPECT_EQ(checks(), (QList<int>{1, 1, 2}));
    // Typing on a name cell changes nothing.
    form().myGrid()->setCurrentIndex(form().gridModel().index(1, mvx::csvcol::OndrelDisplayName));
    // The blank matters: it is the key that toggles on a check cell, and on a name cell it must do
    // nothing. The letter must not open an editor.
    QTest::keyClicks(form().myGrid(), QStringLiteral("x "));
    EXPECT_EQ(checks(), (QList<int>{1, 1, 2}));
    // Grid row 2 is the row that was current, index row 1 in the model.
    EXPECT_EQ(form().gridModel().textMatrix(2, mvx::csvcol::OndrelDisplayName), QStringLiteral("Row 2"));
}

TEST_F(CsvWindowTest, SelectAllAndClearAllButtons)
{
    addRows(2);
    QPushButton* selectAll = buttonOf(form(), "cmdSelectAll");
    QPushButton* clearAll = buttonOf(form(), "cmdClearAll");
    // Only a load enables these buttons and addRows() is none, so the test enables them; a mouse
    // click on a disabled button has no effect.
    selectAll->setEnabled(true);
    clearAll->setEnabled(true);
    // Clearing comes first because the rows start checked; the other order would leave the first
    // press without a visible effect.
    QTest::mouseClick(clearAll, Qt::LeftButton);
    EXPECT_EQ(checks(), (QList<int>{2, 2}));
    QTest::mouseClick(selectAll, Qt::LeftButton);
    EXPECT_EQ(checks(), (QList<int>{1, 1}));
}

TEST_F(CsvWindowTest, EscapeClosesTheWindowAndTheNextOneStartsAfresh)
{
    // Showing twice with the window still open must give the same object, so the two addresses are
    // compared.
    mvx::showFrmCSVMigrate();
    CsvMigrateForm* first = &mvx::frmCSVMigrate();
    mvx::showFrmCSVMigrate();
    EXPECT_EQ(&mvx::frmCSVMigrate(), first);  // shown again, not made again
    // Leaves a path, an enabled button and a row behind, so the next window can be seen to inherit
    // none of them.
    child<QLineEdit>(*first, "txtCSVPath")->setText(QStringLiteral("/tmp/x.csv"));
    buttonOf(*first, "cmdLoad")->setEnabled(true);
    first->gridModel().addItem(QStringLiteral("1"));

    // Becomes null once the window is destroyed. The deletion may come from the event loop after
    // the close, so the test waits for it and must not use first again.
    QPointer<CsvMigrateForm> guard(first);
    QTest::keyClick(first, Qt::Key_Escape);
    ASSERT_TRUE(mvxtest::waitUntil([&] { return guard.isNull(); }));
    EXPECT_FALSE(mvx::frmCSVMigrateLoaded());
    // Both log entries stand under the Cancel handler, so Escape closes the window by the same
    // route as the button.
    EXPECT_EQ(textsUnder(QStringLiteral("[frmCSVMigrate]cmdCancel_Click")).size(), 2);

    mvx::showFrmCSVMigrate();
    CsvMigrateForm& again = mvx::frmCSVMigrate();
    EXPECT_EQ(child<QLineEdit>(again, "txtCSVPath")->text(), QStringLiteral("/"));
    // One row is the header alone; the row added to the earlier window is gone.
    EXPECT_EQ(again.gridModel().rows(), 1);
    for (const char* name : {"cmdLoad", "cmdMigrate", "cmdSelectAll", "cmdClearAll"})
        EXPECT_FALSE(buttonOf(again, name)->isEnabled()) << name;
}

TEST_F(CsvWindowTest, BrowseTakesTheNameTypedIntoTheFileDialog)
{
    const QString chosen = path(QStringLiteral("new-pairs.csv"));  // need not exist
    {
        // The driver lives only for this click, so its expectation cannot mix with that of the
        // second dialog.
        DialogDriver driver;
        driver.expect("cancelled", DialogDriver::named(QStringLiteral("CommonDialog")), DialogDriver::reject());
        QTest::mouseClick(buttonOf(form(), "cmdBrowse"), Qt::LeftButton);
        EXPECT_TRUE(driver.verify());
    }
    // Cancelling leaves the path as it was and Load disabled.
    EXPECT_EQ(child<QLineEdit>(form(), "txtCSVPath")->text(), QStringLiteral("/"));
    EXPECT_FALSE(buttonOf(form(), "cmdLoad")->isEnabled());
    {
        DialogDriver driver;
        driver.expect("file chosen", DialogDriver::named(QStringLiteral("CommonDialog")),
                      [&](QWidget* dialog) {
                          auto* files = qobject_cast<QFileDialog*>(dialog);
                          // An ASSERT in this lambda leaves only the lambda, but it keeps the
                          // lines below from using a null dialog.
                          ASSERT_NE(files, nullptr);
                          EXPECT_EQ(files->windowTitle(), QStringLiteral("myLoadString(S48_Select_Location_of_)"));
                          EXPECT_EQ(files->nameFilters(), QStringList{QStringLiteral("Comma-separated values (*.csv)")});
                          EXPECT_EQ(files->fileMode(), QFileDialog::AnyFile);
                          EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptOpen);
                          // The driver works on Qt's own widgets, such as fileNameEdit, which a
                          // native file dialog does not have.
                          EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
                          // The name has to be typed before the dialog is accepted.
                          DialogDriver::setText(QStringLiteral("fileNameEdit"), chosen)(dialog);
                          DialogDriver::accept()(dialog);
                      });
        QTest::mouseClick(buttonOf(form(), "cmdBrowse"), Qt::LeftButton);
        EXPECT_TRUE(driver.verify());
    }
    EXPECT_EQ(child<QLineEdit>(form(), "txtCSVPath")->text(), chosen);
    // Load is enabled by the choice alone, although no such file exists; only loading tries to
    // open it.
    EXPECT_TRUE(buttonOf(form(), "cmdLoad")->isEnabled());
}

TEST_F(CsvWindowTest, LoadShowsRowsAndAsksAboutARejectedPair)
{
    // Called for its effect: it creates db, which the next lines read.
    form();
    const QString s1 = db->listedAliases().at(0);
    const QString s2 = db->listedAliases().at(1);
    // Three pairs with CRLF line ends: a good one, one with an unknown alias, and a good one. The
    // third tells whether the load stops at the refusal or goes on.
    const QString file = writeFile(QStringLiteral("pairs.csv"),
                                   (QStringLiteral("ondrel_alias,mail_alias\r\n") + s1 + QStringLiteral(",cmendes\r\nnobody,x\r\n") +
                                    s2 + QStringLiteral(",dvolkov\r\n"))
                                       .toLatin1());
    child<QLineEdit>(form(), "txtCSVPath")->setText(file);
    buttonOf(form(), "cmdLoad")->setEnabled(true);
    {
        DialogDriver driver;
        driver.expect("rejected pair", DialogDriver::messageBoxContaining(QStringLiteral("ERROR: Unable  to verify ONDREL_ALIAS [nobody]")),
                      [&](QWidget* box) {
                          // While the question is open the load still runs: the window is busy.
                          EXPECT_TRUE(form().isBusy());
                          EXPECT_EQ(form().cursor().shape(), Qt::WaitCursor);
                          // Cancel ends the load at the bad pair, so the good third line is never
                          // added.
                          DialogDriver::press(QMessageBox::Cancel)(box);
                      });
        QTest::mouseClick(buttonOf(form(), "cmdLoad"), Qt::LeftButton);
        EXPECT_TRUE(driver.verify());
    }
    // Header and first pair make 2 rows; going on would have given 3.
    EXPECT_EQ(form().gridModel().rows(), 2);
    EXPECT_EQ(form().gridModel().textMatrix(1, mvx::csvcol::MailAlias), QStringLiteral("cmendes"));
    EXPECT_EQ(form().myGrid()->model()->rowCount(), 1);
    // Cursor and busy state must be back to normal after a cancelled load as well, or the window
    // would refuse further work.
    EXPECT_NE(form().cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(form().isBusy());
    // The pair loaded before the cancel stays usable, so the row buttons are enabled.
    for (const char* name : {"cmdMigrate", "cmdSelectAll", "cmdClearAll"})
        EXPECT_TRUE(buttonOf(form(), name)->isEnabled()) << name;
}

TEST_F(CsvWindowTest, ALinuxFileLoadsAndAFileGoneSinceBrowseIsNamedInAMessage)
{
    form();
    // The same kind of file with bare LF line ends; both pairs are good, so neither may raise a
    // question.
    const QString chosen = writeFile(QStringLiteral("linux.csv"),
                                     (QStringLiteral("ondrel_alias,mail_alias\n") + db->listedAliases().at(0) +
                                      QStringLiteral(",cmendes\n") + db->listedAliases().at(1) + QStringLiteral(",dvolkov\n"))
                                         .toLatin1());
    {
        DialogDriver driver;
        driver.expect("file chosen", DialogDriver::named(QStringLiteral("CommonDialog")),
                      DialogDriver::all({DialogDriver::setText(QStringLiteral("fileNameEdit"), chosen), DialogDriver::accept()}));
        QTest::mouseClick(buttonOf(form(), "cmdBrowse"), Qt::LeftButton);
        EXPECT_TRUE(driver.verify());
    }
    {
        // With no expectation registered, the driver fails on any message box the load opens.
        DialogDriver driver;  // no message at all
        QTest::mouseClick(buttonOf(form(), "cmdLoad"), Qt::LeftButton);
        EXPECT_TRUE(driver.verify());
    }
    // Two rows now, so the 0 after the failed load below shows that the grid was really cleared.
    EXPECT_EQ(form().myGrid()->model()->rowCount(), 2);

    // Renamed after Browse: the message names the file and the reason, and the grid is cleared.
    ASSERT_TRUE(QFile::rename(chosen, path(QStringLiteral("renamed.csv"))));
    // The reason is the system's own wording for a missing file. The path in brackets is the one
    // chosen with Browse, which no longer exists after the rename.
    const QString text = QStringLiteral("Unable to open the CSV file [") + chosen + QStringLiteral("]: No such file or directory.");
    {
        DialogDriver driver;
        driver.expect("cannot be opened", DialogDriver::messageBoxContaining(text), DialogDriver::press(QMessageBox::Ok));
        QTest::mouseClick(buttonOf(form(), "cmdLoad"), Qt::LeftButton);
        EXPECT_TRUE(driver.verify());
    }
    EXPECT_EQ(form().myGrid()->model()->rowCount(), 0);
    // The message is also written to the log under the routine that tried to open the file.
    EXPECT_TRUE(textsUnder(QStringLiteral("[frmCSVMigrate]ValidateCSV")).contains(text));
}

TEST_F(CsvWindowTest, ALoadOfThousandsOfLinesPaintsItsProgressWhileItRuns)
{
    // The window of the program: its progress in the main status window.
    form();
    // A null status pointer makes this window report to the program's main status window, whereas
    // form() hands over the fake one. form() was called above only to create db and directory.
    CsvMigrateForm w(mvx::CsvRowVerifier(db->database(), directory), nullptr);
    // The window is a local object, so a close must not delete it.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.show();
    // Waits for the first paint, so that the samples record repaints made during the load and not
    // the window's late first appearance.
    ASSERT_TRUE(mvxtest::waitUntil([&] { return !mvxtest::paintedImage(&w).isNull(); }));
    const int lines = 3000;
    QByteArray bytes = "ondrel_alias,mail_alias\n";
    // Even lines pair the first alias with cmendes, odd lines the second with dvolkov. All 3000
    // are good, so no question interrupts the load.
    for (int i = 0; i < lines; ++i)
        bytes += db->listedAliases().at(i % 2).toLatin1() + (i % 2 ? ",dvolkov\n" : ",cmendes\n");
    child<QLineEdit>(w, "txtCSVPath")->setText(writeFile(QStringLiteral("many.csv"), bytes));
    buttonOf(w, "cmdLoad")->setEnabled(true);

    mvx::StatusForm& status = mvx::frmStatus();
    mvxtest::LateExpose late(&status, 100);  // mapped a while after show(), as an X server does
    QProgressBar* bar = status.progressBarWidget();
    // What one moment of the load looked like: the value the bar was given, the value read from
    // its painted pixels, whether the status text was painted, and a picture of the grid.
    struct Sample {
        int value;
        int painted;
        bool textPainted;
        QImage grid;
    };
    QList<Sample> samples;
    int searches = 0;
    // Runs inside the load, which blocks the test until it ends, so this is where the painted
    // state can be looked at meanwhile.
    directory->onSearch = [&] {
        // Two searches a line; a sample every 100 lines.
        if (searches++ % 200 != 0)
            return;
        // Taken at searches 0, 200, 400 and so on: 3000 lines make 6000 searches and so 30
        // samples, the lines / 100 expected below. The grid's area is cut out of the window's
        // picture, so changes elsewhere do not count.
        samples.append({bar->value(), mvxtest::paintedBarValue(bar), mvxtest::paintedAsRendered(status.statusLabel()),
                        mvxtest::paintedImage(&w).copy(QRect(w.myGrid()->mapTo(&w, QPoint(0, 0)), w.myGrid()->size()))});
    };
    {
        DialogDriver driver;  // no message
        QTest::mouseClick(buttonOf(w, "cmdLoad"), Qt::LeftButton);
        EXPECT_TRUE(driver.verify());
    }
    // Cleared because the callback captures locals of this test, while the fixture keeps the
    // directory until later.
    directory->onSearch = nullptr;
    EXPECT_EQ(w.gridModel().rows(), lines + 1);
    ASSERT_EQ(samples.size(), lines / 100);
    // The maximum counts the heading line too: 3001 for 3000 pairs.
    EXPECT_EQ(bar->maximum(), lines + 1);
    const int tolerance = mvxtest::paintedBarTolerance(bar);
    for (const Sample& s : samples) {
        // A painted bar shows its value only to the nearest pixel or so, hence the tolerance. A
        // bar that was set but not repainted would fall further and further behind.
        EXPECT_NEAR(s.painted, s.value, tolerance) << "line " << s.value;
        EXPECT_TRUE(s.textPainted) << "line " << s.value;
    }
    // The CSV window repaints too: its grid shows the rows as they come.
    EXPECT_NE(samples.first().grid, samples.last().grid);
    EXPECT_FALSE(status.isVisible());
}

TEST_F(CsvWindowTest, MigrateRunsTheHandlerAndClosingWaitsForIt)
{
    mvx::showFrmCSVMigrate();
    // Turns null when the shared window deletes itself, which is how the end of the test sees the
    // close.
    QPointer<CsvMigrateForm> w = &mvx::frmCSVMigrate();
    // No load has run, so Migrate is enabled by hand.
    buttonOf(*w, "cmdMigrate")->setEnabled(true);
    int runs = 0;
    // The handler is static and captures locals by reference, so TearDown must clear it before
    // another test runs.
    CsvMigrateForm::setMigrateHandler([&](CsvMigrateForm& running) {
        ++runs;
        EXPECT_EQ(&running, w.data());
        EXPECT_TRUE(running.isBusy());
        // The nested call has to return without entering the handler again, or runs would pass 1
        // and the handler would call itself without end.
        running.cmdMigrate_Click();  // a second press while it runs is refused
        running.cmdCancel_Click();   // the batch closes the window at its end...
        // Gives a deferred close the chance to happen too early; the window must withstand it, as
        // the handler is still using it.
        QApplication::processEvents();
        EXPECT_TRUE(running.isVisible());  // ...which waits until the batch has returned
    });
    QTest::mouseClick(buttonOf(*w, "cmdMigrate"), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    // The close asked for during the batch takes effect once the handler has returned.
    EXPECT_TRUE(mvxtest::waitUntil([&] { return w.isNull(); }));

    // Load and Migrate wait while the program's other work holds the data.
    mvx::showFrmCSVMigrate();
    // This hook is static as well, so it is removed straight after the call.
    mvx::CsvMigrateLogic::setOtherWorkRunning([] { return true; });
    mvx::frmCSVMigrate().cmdMigrate_Click();
    mvx::CsvMigrateLogic::setOtherWorkRunning(nullptr);
    // Still 1: the handler did not run while other work was reported, although it was still set.
    EXPECT_EQ(runs, 1);
}

} // namespace
