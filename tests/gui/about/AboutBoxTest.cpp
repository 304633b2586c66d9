// The about box on the offscreen platform with real language libraries beside the program: its
// version line and language menu, and the language switch over the loaded windows (the status
// window, the delete confirmation and a main window that answers to the main window's routines).
#include "windows/about/frmAbout.h"

#include "platform/app/ProgramInfo.h"
#include "platform/locale/UserLocale.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/confirm/dlgConfirm.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// GoogleTest finds this overload through argument-dependent lookup, so it stands in the global
// namespace beside QString and not in the unnamed one below. With it a failed comparison shows the
// text in quotes.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using mvx::frmAbout;
using mvxtest::DialogDriver;

// The family expected in every loaded window while language 1041 is current, and in none of them
// after a switch to 1031 or 1033.
const QString msPGothic = QString::fromUtf16(u"\uFF2D\uFF33\u0020\uFF30\u30B4\u30B7\u30C3\u30AF");
// What the status label holds after a switch. loadWindows sets another text first, so finding this
// one proves that the switch wrote the label again.
const QString placeholder = QStringLiteral("This is where your status text will display...");

// Answers to the routines the language switch calls on the main window by name; it notes the grid
// set-ups and the header text each one wrote.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The grid exists before setFontsForForm runs, so the language's font can reach it. The last
    // call sets the title in the language current at construction, as a window's own load would.
    MainWindow()
    {
        setObjectName(QStringLiteral("frmMain"));
        grid = new QTableWidget(2, 1, this);
        grid->setObjectName(QStringLiteral("gridSubscribers"));
        setCentralWidget(grid);
        mvx::setFontsForForm(this);
        frmMain_Auto_Init();
    }
    // Also called from the constructor, when no about box need be loaded yet; hence the null
    // check. During a switch the box is loaded, and its cursor at that moment is kept for the test
    // to look at later.
    Q_INVOKABLE void frmMain_Auto_Init()
    {
        setWindowTitle(mvx::myLoadResString(1059));
        if (frmAbout* box = mvx::loadedAboutBox())
            aboutCursorDuringSwitch = box->cursor().shape();
    }
    // Each set-up adds one entry, so the list shows how often and in which order the two were
    // called. With the German library the entry reads "mail users: Anzeigename".
    Q_INVOKABLE void setupNonSubGridColumns() { setups << QStringLiteral("mail users: ") + header(); }
    Q_INVOKABLE void setupSubGridColumns() { setups << QStringLiteral("subscribers: ") + header(); }

    QTableWidget* grid;
    QStringList setups;
    // Starts as a shape that is neither the hourglass nor the arrow, so a switch that never
    // reached frmMain_Auto_Init cannot pass for one that showed the hourglass.
    Qt::CursorShape aboutCursorDuringSwitch = Qt::BlankCursor;

private:
    // Writes the caption in the current language and reads it back from the grid, so a set-up
    // called before the new library is in place would note the old text.
    QString header()
    {
        grid->setHorizontalHeaderLabels({mvx::myLoadResString(1022)});
        return grid->horizontalHeaderItem(0)->text();
    }
};

// Uses EXPECT because GoogleTest's ASSERT macros work only in functions returning void. A missing
// control is reported by name and comes back as null.
template <class T>
T* control(QWidget* window, const char* name)
{
    T* w = window->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

QStringList captions(const QList<QAction*>& items)
{
    QStringList texts;
    for (QAction* item : items)
        texts << item->text();
    return texts;
}

class AboutBoxTest : public ::testing::Test {
protected:
    // The overrides make the result independent of the machine: the user's language is 1033 and
    // the program folder is an empty temporary one, which start() fills. The log gets a folder of
    // its own, so it adds nothing beside the libraries.
    void SetUp() override
    {
        ASSERT_TRUE(programDir.isValid() && logDir.isValid());
        mvx::LogEnvironment env;
        env.programFolder = logDir.path();
        mvx::resetGLog(env);
        platform::UserLocale::overrideUserDefaultLangId(1033);
        platform::ProgramInfo::overrideProgramFolder(programDir.path());
    }
    // Windows go first, while the log, the language library and the overrides still stand. The
    // language number, library and list are globals, so they are put back by hand or the next test
    // would begin in this one's language.
    void TearDown() override
    {
        mvx::releaseAboutBox();
        mvx::releaseConfirmDialog();
        mvx::releaseStatusWindows();
        main.reset();
        mvx::releaseGLog();
        mvx::nLanguageID = 0;
        mvx::hLanguageDll.reset();
        mvx::strLanguages.clear();
        platform::ProgramInfo::clearOverrides();
        platform::UserLocale::clearOverride();
    }

    // The libraries beside the program, then the start-up's language set-up for the language.
    void start(std::initializer_list<const char*> codes, qint32 language = 1033)
    {
        // The folder comes from the build and is empty when the tools that make the libraries were
        // not found; the test then fails with that reason.
        const QString fixtures = QStringLiteral(MVX_ABOUT_FIXTURES);
        ASSERT_FALSE(fixtures.isEmpty()) << "x86_64-w64-mingw32-windres / -ld were not found at configure time";
        for (const char* code : codes) {
            const QString name = QStringLiteral("MVXBrandingres_%1.dll").arg(QLatin1String(code));
            // QFile::copy refuses to overwrite, which is no hindrance here because each test has a
            // fresh folder. The code "DEU" becomes MVXBrandingres_DEU.dll.
            ASSERT_TRUE(QFile::copy(QDir(fixtures).filePath(name), programDir.filePath(name))) << code;
        }
        // The language is set before the set-up looks for libraries. With 1041 and no library it
        // stays 1041, which the test without libraries relies on.
        mvx::nLanguageID = language;
        mvx::InitalizeLanguages();
    }

    // Loads the windows the switch is to reach.
    void loadWindows()
    {
        // The status text is one that the switch must replace. All three windows are loaded before
        // the about box opens, so they carry the old language when the switch comes.
        mvx::frmStatus().setStatus(QStringLiteral("Syncing..."));
        mvx::confirmDialog();
        main = std::make_unique<MainWindow>();
    }

    // One modal showing of the about box in which act runs; OK ends it.
    static void withAboutBox(const std::function<void(frmAbout&)>& act)
    {
        // The expectation is registered before showAboutBox, because that call is modal and
        // returns only when the box closes. act runs inside it and must leave the box open, since
        // the OK click comes afterwards.
        DialogDriver driver;
        driver.expect(QStringLiteral("about box"), DialogDriver::named(QStringLiteral("frmAbout")),
                      [&](QWidget* box) {
                          act(*static_cast<frmAbout*>(box));
                          control<QPushButton>(box, "cmdOK")->click();
                      });
        mvx::showAboutBox();
        EXPECT_TRUE(driver.verify());
        ASSERT_NE(mvx::loadedAboutBox(), nullptr);
        // The box is hidden by OK but still loaded, so a later showing meets the same object.
        EXPECT_FALSE(mvx::loadedAboutBox()->isVisible());
    }

    QTemporaryDir programDir;
    QTemporaryDir logDir;
    // Null until loadWindows() runs; tests that skip it have no main window for the switch to
    // reach.
    std::unique_ptr<MainWindow> main;
};

TEST_F(AboutBoxTest, ShowsTheVersionAndOneEntryPerLibraryAndKeepsItsMenu)
{
    start({"DEU", "JPN"});
    QList<QAction*> firstItems;
    withAboutBox([&](frmAbout& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Movarex Tool"));
        const platform::ProgramVersion v = platform::ProgramInfo::version();
        // The expected text begins with a blank: major 1, minor 2 and revision 3 give " 1.2 Build
        // 3".
        EXPECT_EQ(control<QLabel>(&box, "lblVersion")->text(),
                  QStringLiteral(" %1.%2 Build %3").arg(v.major).arg(v.minor).arg(v.revision));
        EXPECT_EQ(control<QLabel>(&box, "lblVersionTitle")->text(), QStringLiteral("Version:"));
        EXPECT_EQ(control<QLabel>(&box, "lblChangeLanguage")->text(), QStringLiteral("Change Language"));
        EXPECT_EQ(control<QPushButton>(&box, "cmdOK")->text(), QStringLiteral("OK"));
        EXPECT_EQ(box.languageMenu()->title(), QStringLiteral("Select Language"));
        // Kept outside the lambda so that the second showing can compare the very same action
        // objects.
        firstItems = box.languageItems();
        EXPECT_EQ(captions(firstItems), QStringList({"German (Germany)", "Japanese (Japan)"}));
        ASSERT_EQ(firstItems.size(), 2);
        // An entry carries its language number as decimal text, not as a number.
        EXPECT_EQ(firstItems[0]->data().toString(), QStringLiteral("1031"));
        EXPECT_EQ(firstItems[1]->data().toString(), QStringLiteral("1041"));
        EXPECT_EQ(box.languageMenu()->actions(), firstItems);
    });
    // Hidden, not unloaded: the second showing has the same menu, not a second set of entries.
    withAboutBox([&](frmAbout& box) {
        // Compares pointers, so a menu rebuilt with equal captions would fail too.
        EXPECT_EQ(box.languageItems(), firstItems);
        EXPECT_EQ(box.languageMenu()->actions().size(), 2);
    });
}

TEST_F(AboutBoxTest, ClickingChangeLanguageOpensTheMenu)
{
    start({"DEU"});
    withAboutBox([](frmAbout& box) {
        // The label is no button and has no click(), so a real mouse event is sent. The menu must
        // open without blocking, or the next line would not run while it is visible.
        QTest::mouseClick(control<QLabel>(&box, "lblChangeLanguage"), Qt::LeftButton);
        EXPECT_TRUE(box.languageMenu()->isVisible());
        // Closes the popup before the helper presses OK.
        box.languageMenu()->hide();
    });
}

TEST_F(AboutBoxTest, SwitchRelocalisesTheLoadedWindowsButNotTheConfirmationsTexts)
{
    start({"DEU", "JPN"});
    loadWindows();
    withAboutBox([](frmAbout& box) {
        // The switch is complete when trigger() returns, so its effects are checked at once and
        // inside the same showing.
        box.languageItems().at(0)->trigger();
        EXPECT_EQ(mvx::nLanguageID, 1031);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Movarex-Programm"));  // 1051, where it showed 1059
        EXPECT_EQ(control<QLabel>(&box, "lblChangeLanguage")->text(), QStringLiteral("Sprache ändern"));
        EXPECT_EQ(control<QLabel>(&box, "lblVersionTitle")->text(), QStringLiteral("Fassung:"));
        EXPECT_EQ(box.languageMenu()->title(), QStringLiteral("Sprache auswählen"));
        // The captions stay in English after the switch; only the menu's title is translated.
        EXPECT_EQ(captions(box.languageItems()), QStringList({"German (Germany)", "Japanese (Japan)"}));
        EXPECT_EQ(box.cursor().shape(), Qt::ArrowCursor);  // the hourglass is gone again
    });

    EXPECT_EQ(mvx::frmStatus().statusLabel()->text(), placeholder);
    // Read after the box has closed: the loaded confirmation still has its English texts although
    // the language is now 1031.
    EXPECT_EQ(mvx::confirmDialog().windowTitle(), QStringLiteral("Confirm Deletion of Directory Contact"));
    EXPECT_EQ(control<QPushButton>(&mvx::confirmDialog(), "cmdYes")->text(), QStringLiteral("&Yes"));
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Movarex-Werkzeug"));
    // Mail users come first, each set-up runs once, and both already see the German header.
    EXPECT_EQ(main->setups, QStringList({"mail users: Anzeigename", "subscribers: Anzeigename"}));
    // The two rows survive, so setting up the columns again does not empty the grid.
    EXPECT_EQ(main->grid->rowCount(), 2);
    EXPECT_EQ(main->aboutCursorDuringSwitch, Qt::WaitCursor);

    // A window loaded after the switch takes the language on its own load.
    mvx::releaseConfirmDialog();
    // Releasing it makes this call build a new window, which reads its texts from the German
    // library.
    EXPECT_EQ(mvx::confirmDialog().windowTitle(), QStringLiteral("Löschen des Verzeichniskontakts bestätigen"));
}

TEST_F(AboutBoxTest, TheLanguagesFontReachesEveryLoadedWindowAndLeavesWithIt)
{
    start({"DEU", "JPN"});
    loadWindows();
    // Takes one control from each of the four windows and reads it afresh on every call, so the
    // same lambda serves before and after the second switch.
    auto fontsOfAllWindows = [this](frmAbout& box) {
        return QStringList{control<QLabel>(&box, "lblChangeLanguage")->font().family(),
                           control<QPushButton>(&mvx::confirmDialog(), "cmdYes")->font().family(),
                           mvx::frmStatus().statusLabel()->font().family(), main->grid->font().family()};
    };
    withAboutBox([&](frmAbout& box) {
        box.languageItems().at(1)->trigger();
        EXPECT_EQ(mvx::nLanguageID, 1041);
        EXPECT_EQ(control<QLabel>(&box, "lblChangeLanguage")->text(), QStringLiteral("言語の変更"));
        EXPECT_EQ(fontsOfAllWindows(box), QStringList(4, msPGothic));
        // The confirmation keeps its texts even in the new font.
        EXPECT_EQ(control<QPushButton>(&mvx::confirmDialog(), "cmdYes")->text(), QStringLiteral("&Yes"));

        box.languageItems().at(0)->trigger();
        // Only the absence of the Japanese font is checked, as the default family differs between
        // machines.
        for (const QString& family : fontsOfAllWindows(box))
            EXPECT_NE(family, msPGothic);
    });
}

TEST_F(AboutBoxTest, WithoutLibrariesTheOneEntrySwitchesBackToEnglish)
{
    start({}, 1041);  // a Japanese user, but no library
    loadWindows();
    withAboutBox([&](frmAbout& box) {
        // Fatal on failure, because first() must not be called on an empty list.
        ASSERT_EQ(box.languageItems().size(), 1);
        QAction* only = box.languageItems().first();
        EXPECT_EQ(only->text(), QStringLiteral("No languages loaded"));
        EXPECT_EQ(only->data().toString(), QStringLiteral("1033"));
        // The font follows the language number alone: 1041 gives it even with no library loaded.
        EXPECT_EQ(control<QPushButton>(&mvx::confirmDialog(), "cmdYes")->font().family(), msPGothic);

        only->trigger();
        EXPECT_EQ(mvx::nLanguageID, 1033);
        // The box takes string 1051 after a switch and the main window takes 1059, so their
        // English titles differ: "Movarex" here, "Movarex Tool" below.
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Movarex"));
        EXPECT_NE(control<QPushButton>(&mvx::confirmDialog(), "cmdYes")->font().family(), msPGothic);
    });
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Movarex Tool"));
}

} // namespace

#include "AboutBoxTest.moc"
