// The about box's language switch on the program's real windows: the main window with filled grids
// and the mail-user source picker, relocalised from a real Japanese language library.
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "platform/locale/UserLocale.h"
#include "support/localize/modLocalize.h"
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/about/frmAbout.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"
#include "windows/picker/dlgDomainServerPicker.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace mvxtest;
using mvx::FlexGrid;

namespace {

// Finds the child at whatever depth it sits. A missing one is recorded with EXPECT, since a fatal
// assertion cannot be used in a function that returns a value, and null is handed back.
template <class T>
T* control(QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Position in the list is the column number, with hidden columns included.
QStringList headers(const FlexGrid* g)
{
    return columnTexts(*g, &FlexGrid::headerText);
}

} // namespace

class LanguageSwitchTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the program folder and the fake connector that the lines
        // below use.
        MainWindowTest::SetUp();
        // Fixes the starting language at 1033, so the English captions asserted before the switch
        // do not depend on the machine's own locale.
        platform::UserLocale::overrideUserDefaultLangId(1033);
        const QString fixtures = QStringLiteral(MVX_MAINWINDOW_LANGUAGES);
        ASSERT_FALSE(fixtures.isEmpty()) << "x86_64-w64-mingw32-windres / -ld were not found at configure time";
        const QString name = QStringLiteral("MVXBrandingres_JPN.dll");
        // The library has to be in the program folder before the program starts there.
        ASSERT_TRUE(QFile::copy(QDir(fixtures).filePath(name), QDir(programFolder_).filePath(name)));
        writeServer();
        writeDatabase();
        qel_->users = mailUsers({QStringLiteral("amy"), QStringLiteral("kim")});
    }
    void TearDown() override
    {
        // The about box goes before the main window it was shown over, which the base class
        // releases. The language globals are reset last, once the windows are gone.
        mvx::releaseAboutBox();
        MainWindowTest::TearDown();
        mvx::nLanguageID = 0;
        mvx::hLanguageDll.reset();
        mvx::strLanguages.clear();
        platform::UserLocale::clearOverride();
    }

    // Chooses the language in the about box, as the user does, and closes the box.
    static void switchTo(const QString& languageId)
    {
        DialogDriver driver;
        // The handler is registered before showAboutBox, because the box is operated while that
        // call is still running. It triggers the matching language item and then closes the box
        // with OK.
        driver.expect(QStringLiteral("about box"), DialogDriver::named(QStringLiteral("frmAbout")), [&](QWidget* box) {
            for (QAction* item : static_cast<mvx::frmAbout*>(box)->languageItems())
                if (item->data().toString() == languageId)
                    item->trigger();
            control<QPushButton>(box, "cmdOK")->click();
        });
        mvx::showAboutBox(&mvx::frmMain());
        EXPECT_TRUE(driver.verify());
    }
};

TEST_F(LanguageSwitchTest, RelocalisesTheMainWindowItsGridsAndThePicker)
{
    startAndPick();
    mvx::MainForm& main = mvx::frmMain();
    FlexGrid* subs = control<FlexGrid>(&main, "gridSubscribers");
    FlexGrid* users = control<FlexGrid>(&main, "gridNonSubscribers");
    // Row counts and hidden columns are recorded before the switch, because setting the grids up
    // again must leave them as they were.
    const int subscriberRows = subs->rows();
    const QList<int> subsHidden = hiddenColumns(*subs);
    const QList<int> usersHidden = hiddenColumns(*users);
    // The English text is asserted first, so that the Japanese text later proves a change.
    ASSERT_EQ(main.windowTitle(), QStringLiteral("Movarex Tool"));
    ASSERT_EQ(headers(users).value(1), QStringLiteral("Alias"));

    switchTo(QStringLiteral("1041"));
    ASSERT_EQ(mvx::nLanguageID, 1041);

    // The caption routine.
    EXPECT_EQ(main.windowTitle(), QStringLiteral("Movarex ツール"));
    EXPECT_EQ(control<QPushButton>(&main, "cmdMovarex")->text(), QStringLiteral("移行(&M) >>>"));
    EXPECT_EQ(control<QGroupBox>(&main, "frameScope")->title(), QStringLiteral("Ondrel 加入者"));
    EXPECT_EQ(control<QGroupBox>(&main, "frameResults")->title(), QStringLiteral("メール ユーザー"));
    EXPECT_EQ(control<QMenu>(&main, "mnuFileMenu")->title(), QStringLiteral("ファイル(&F)"));
    EXPECT_EQ(control<QMenu>(&main, "mnuHelpMenu")->title(), QStringLiteral("ヘルプ(&H)"));
    // Both grid set-ups: every header but "Mail Server" follows the language; the rows, the hidden
    // columns and the type names' codes stay.
    EXPECT_EQ(headers(subs).mid(0, 7), (QStringList{"", "エイリアス", "表示名", "名", "姓", "内線", "加入者の種類"}));
    EXPECT_EQ(headers(subs).value(10), QStringLiteral("Mail Server"));
    // In this grid DirectoryID and MailboxDN keep their English text as well as Mail Server.
    EXPECT_EQ(headers(users), (QStringList{"", "エイリアス", "表示名", "名", "姓", "内線", "DirectoryID", "Mail Server",
                                           "MailboxDN"}));
    EXPECT_EQ(subs->rows(), subscriberRows);
    // One row for each of the two mail users given in SetUp, amy and kim.
    EXPECT_EQ(users->rows(), 2);
    EXPECT_EQ(hiddenColumns(*subs), subsHidden);
    EXPECT_EQ(hiddenColumns(*users), usersHidden);
    const int col = subs->colIndex(QStringLiteral("SubscriberType"));
    for (int r = 0; r < subs->rows(); ++r) {
        // The cell keeps the stored code "1", and only the displayed text is translated. One such
        // row is enough, so the loop stops there.
        if (subs->textMatrix(r, col) == QLatin1String("1")) {
            EXPECT_EQ(subs->displayText(r, col), QStringLiteral("Exchange 加入者"));
            break;
        }
    }
    // The picker, loaded and hidden since the start.
    mvx::dlgDomainServerPicker* picker = mvx::loadedDomainServerPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(control<QLabel>(picker, "lblServer")->text(), QStringLiteral("サーバー:"));
    EXPECT_EQ(control<QPushButton>(picker, "OKButton")->text(), QStringLiteral("了解"));
    EXPECT_EQ(control<QPushButton>(picker, "CancelButton")->text(), QStringLiteral("キャンセル"));
}

// The switch calls "<window name>_Auto_Init" and the grid set-ups by name and passes over a window
// that lacks them: every window that has a caption routine must answer to it.
TEST_F(LanguageSwitchTest, EveryWindowAnswersToTheRoutinesTheSwitchCallsByName)
{
    startAndPick();
    switchTo(QStringLiteral("1041"));  // loads the about box
    // The about box exists only after the switch above, so this list cannot be built earlier.
    const QList<QObject*> windows = {&mvx::frmMain(), mvx::loadedDomainServerPicker(), mvx::loadedAboutBox(),
                                     &mvx::frmStatus(), &mvx::frmStatus2()};
    for (QObject* window : windows) {
        ASSERT_NE(window, nullptr);
        // A window named frmAbout is asked for "frmAbout_Auto_Init()". The parentheses belong to
        // the signature that indexOfMethod compares.
        const QByteArray routine = (window->objectName() + QStringLiteral("_Auto_Init()")).toLatin1();
        // The result is -1 for a routine that Qt's meta-object does not know. An ordinary member
        // function is not enough: it has to be a slot or marked invokable.
        EXPECT_GE(window->metaObject()->indexOfMethod(routine), 0) << routine.constData();
    }
    // The grid set-ups are looked up on the main window alone, since it holds both grids.
    for (const char* routine : {"setupNonSubGridColumns()", "setupSubGridColumns()"})
        EXPECT_GE(mvx::frmMain().metaObject()->indexOfMethod(routine), 0) << routine;
}
