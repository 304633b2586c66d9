// The about box's rules without its widgets: the version line, the language menu, the tag of an
// entry, and what the language switch does to the loaded windows and in which order.
#include "windows/about/AboutLogic.h"

#include "platform/app/ProgramInfo.h"
#include "platform/locale/UserLocale.h"
#include "support/common/AppError.h"
#include "support/localize/modLocalize.h"

#include <QObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>

// Lets GoogleTest print a QString as quoted text, which makes leading blanks visible in a failed
// comparison.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace mvx;

namespace {

TEST(AboutVersionText, KeepsTheBlankBeforeTheMajorVersionAndTheRevision)
{
    // The expected texts begin with a blank, and zeros are written out, not dropped.
    const std::pair<platform::ProgramVersion, const char*> cases[] = {
        {{1, 2, 16}, " 1.2 Build 16"},
        {{0, 0, 0}, " 0.0 Build 0"},
        {{10, 15, 2003}, " 10.15 Build 2003"},
    };
    for (const auto& [version, expected] : cases)
        EXPECT_EQ(programVersionText(version), QString::fromLatin1(expected));
}

TEST(AboutLanguageTag, ReadsTheNumberAfterLeadingBlanks)
{
    // Digits count up to the first other character, so "1033x" is 1033. Text without a leading
    // number gives 0, and so does a minus sign, which is not taken as part of a number.
    const std::pair<const char*, qint32> cases[] = {
        {"1031", 1031}, {" 1036", 1036}, {"   1041", 1041}, {"1033x", 1033}, {"", 0}, {"abc", 0}, {" -5", 0},
    };
    for (const auto& [tag, id] : cases)
        EXPECT_EQ(languageIdFromTag(QString::fromLatin1(tag)), id) << tag;
}

class AboutLanguageMenu : public ::testing::Test {
protected:
    // Both are globals of the program, so they are put back after each test; otherwise a language
    // loaded by one test would carry over into the next.
    void TearDown() override
    {
        nLanguageID = 0;
        hLanguageDll.reset();
    }
};

TEST_F(AboutLanguageMenu, OneEntryPerLibraryInTheOrderFoundNamedByItsCode)
{
    const QList<LanguageItem> items = languageMenuItems({QStringLiteral("DEU"), QStringLiteral("JPN"),
                                                         QStringLiteral("ita")});
    // Fatal, because the lines below index into the list.
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].caption, QStringLiteral("German (Germany)"));
    EXPECT_EQ(items[0].tag, QStringLiteral("1031"));
    EXPECT_EQ(items[1].caption, QStringLiteral("Japanese (Japan)"));
    EXPECT_EQ(items[1].tag, QStringLiteral("1041"));
    // A code spelled otherwise than the table has it is taken for US English.
    EXPECT_EQ(items[2].caption, QStringLiteral("English (United States)"));
    EXPECT_EQ(items[2].tag, QStringLiteral("1033"));
}

TEST_F(AboutLanguageMenu, WithoutLibrariesOneEntrySaysSoAndStandsForUSEnglish)
{
    // A list holding one empty code stands for no library found. The last check expects a list
    // without any code to give a single entry too.
    const QList<LanguageItem> items = languageMenuItems({QString()});
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].caption, QStringLiteral("No languages loaded"));
    EXPECT_EQ(items[0].tag, QStringLiteral("1033"));
    EXPECT_EQ(languageMenuItems({}).size(), 1);
}

// --- the switch ---

// What the switch did, in order, as one line each.
using Journal = QStringList;

class Window : public QObject {
    Q_OBJECT
public:
    // The object name does two jobs: it starts the window's journal lines, and it is the first
    // part of its caption routine's name, as in frmStatus_Auto_Init.
    Window(const QString& name, Journal& journal) : journal_(journal) { setObjectName(name); }

protected:
    void note(const QString& what) { journal_ << objectName() + QLatin1Char(' ') + what; }
    Journal& journal_;
};

// Has a public caption routine under its own name, as every window but two does.
class CaptionedWindow : public Window {
    Q_OBJECT
public:
    using Window::Window;
    // Invokable, so it can be called by name through Qt's meta-object. It notes the language
    // number at the time of the call, which proves that the number was set before.
    Q_INVOKABLE void frmStatus_Auto_Init() { note(QStringLiteral("captions %1").arg(nLanguageID)); }
    // Must not be called, since its name belongs to another window; a call would show up in the
    // journal.
    Q_INVOKABLE void frmOther_Auto_Init() { note(QStringLiteral("wrong routine")); }
};

class MainWindow : public Window {
    Q_OBJECT
public:
    explicit MainWindow(Journal& journal) : Window(QStringLiteral("frmMain"), journal) {}
    Q_INVOKABLE void frmMain_Auto_Init() { note(QStringLiteral("captions %1").arg(nLanguageID)); }
    // The main window's grid routines note distinct lines, so that the tests can check their
    // order.
    Q_INVOKABLE void setupSubGridColumns() { note(QStringLiteral("subscriber columns")); }
    Q_INVOKABLE void setupNonSubGridColumns() { note(QStringLiteral("mail-user columns")); }
};

// Its caption routine fails.
class FailingWindow : public Window {
    Q_OBJECT
public:
    using Window::Window;
    Q_INVOKABLE void frmFailing_Auto_Init()
    {
        // Noted before the throw, so the journal shows that the routine was reached.
        note(QStringLiteral("captions fail"));
        throw AppError(5, QStringLiteral("Invalid procedure call or argument"));
    }
};

// Writes the host calls into the same journal as the windows, which gives one common order for
// both. The tests fill in the window list, whose pointers are not owned, and choose whether
// initializing fails.
class FakeHost : public LanguageSwitchHost {
public:
    explicit FakeHost(Journal& journal) : journal_(journal) {}
    void setWaitCursor(bool wait) override { journal_ << (wait ? "wait cursor" : "default cursor"); }
    void initializeLanguages() override
    {
        // Noted before the possible throw, with the language number that is current at this point.
        journal_ << QStringLiteral("initialize %1").arg(nLanguageID);
        if (failInitialize)
            throw std::runtime_error("no program folder");
    }
    QList<QObject*> loadedWindows() override { return windows; }
    void setFontsForWindow(QObject* w) override { journal_ << w->objectName() + QStringLiteral(" fonts"); }
    void redrawControls(QObject* w) override { journal_ << w->objectName() + QStringLiteral(" redraw"); }

    QList<QObject*> windows;
    bool failInitialize = false;

private:
    Journal& journal_;
};

class AboutLanguageSwitch : public ::testing::Test {
protected:
    void TearDown() override { nLanguageID = 0; }
    Journal journal;
    // Declared after the journal, because it is constructed with a reference to it.
    FakeHost host{journal};
};

TEST_F(AboutLanguageSwitch, RelocalisesEveryLoadedWindowThenTheMainGridsUnderTheWaitCursor)
{
    MainWindow main(journal);
    CaptionedWindow status(QStringLiteral("frmStatus"), journal);
    Window confirm(QStringLiteral("dlgConfirm"), journal);  // its caption routine is private
    // The order of this list is the order in which the windows must appear in the journal.
    host.windows = {&main, &status, &confirm};
    // Starts from another language, so the check for 1031 proves a change.
    nLanguageID = 1033;

    switchLanguage(QStringLiteral(" 1031"), host);

    EXPECT_EQ(nLanguageID, 1031);
    // The grids come after the last window, not along with the main window's own captions.
    // dlgConfirm offers no callable routine, so it has fonts and redraw lines but none for
    // captions.
    const QStringList expected = {
        "wait cursor",        "initialize 1031",
        "frmMain fonts",      "frmMain captions 1031",   "frmMain redraw",
        "frmStatus fonts",    "frmStatus captions 1031", "frmStatus redraw",
        "dlgConfirm fonts",   "dlgConfirm redraw",
        "frmMain mail-user columns", "frmMain subscriber columns",
        "default cursor",
    };
    EXPECT_EQ(journal, expected);
}

TEST_F(AboutLanguageSwitch, FailuresArePassedOverAndTheCursorComesBack)
{
    FailingWindow failing(QStringLiteral("frmFailing"), journal);
    MainWindow main(journal);
    // The failing window comes first, so the main window's lines show that the switch went on
    // after the exception.
    host.windows = {&failing, &main};
    host.failInitialize = true;

    switchLanguage(QStringLiteral("1036"), host);

    EXPECT_EQ(nLanguageID, 1036);
    // Two failures of different exception types are passed over here: the one from initializing
    // and the one from the captions. The failing window is still redrawn, and the cursor is set
    // back last.
    const QStringList expected = {
        "wait cursor",       "initialize 1036",
        "frmFailing fonts",  "frmFailing captions fail", "frmFailing redraw",
        "frmMain fonts",     "frmMain captions 1036",    "frmMain redraw",
        "frmMain mail-user columns", "frmMain subscriber columns",
        "default cursor",
    };
    EXPECT_EQ(journal, expected);
}

TEST_F(AboutLanguageSwitch, WithoutTheMainWindowNoGridIsRedone)
{
    CaptionedWindow status(QStringLiteral("frmStatus"), journal);
    host.windows = {&status};
    switchLanguage(QStringLiteral("1033"), host);
    // Both grid lines of the main window contain this word, so one search rules out either.
    EXPECT_FALSE(journal.join(QLatin1Char('\n')).contains(QLatin1String("columns")));
    EXPECT_EQ(journal.last(), QStringLiteral("default cursor"));
}

} // namespace

#include "AboutLogicTest.moc"
