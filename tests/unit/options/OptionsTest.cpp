// The four options in the registry: their defaults, the on/off encoding, the save of all four, and the
// toggles of the Options menu with the checks that switching merging on runs.
#include "tests/unit/serversupport/ServerTestSupport.h"

#include "platform/registry/FileRegistryStore.h"
#include "server/state/ServerState.h"
#include "support/log/RegistryReports.h"
#include "tests/common/logreader/LogLines.h"
#include "windows/options/mdlOptions.h"

#include <optional>

using namespace mvx;

namespace {

class OptionsTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // The options live outside the fixture object, so a value left by an earlier test would
        // reach the next one without this reset.
        fDoDirectorySyncOnExit = false;
        fDeleteContactsFromDirectory = false;
        fMergeMessages = false;
        strADSearchScope.clear();
        // Both lambdas capture this and read their answer when they are called, so a test may
        // change rightsPass or installs at any point after set-up.
        setOptionChecks({[this] {
                             calls << QStringLiteral("rights");
                             return rightsPass;
                         },
                         [this] {
                             calls << QStringLiteral("install");
                             return installs;
                         }});
    }
    void TearDown() override
    {
        // The lambdas hold a pointer to this fixture, which googletest destroys after the test, so
        // they are taken out before it goes.
        setOptionChecks({});
        ServerTest::TearDown();
        fMergeMessages = false;
        strADSearchScope.clear();
    }

    // Reads the registry directly instead of through loadSettings, so it shows what was really
    // written. Any status but Ok gives nullopt, so a missing key and a missing value look alike.
    std::optional<platform::RegistryValue> stored(const QString& name)
    {
        platform::RegistryValue v;
        if (registry.readValue(kOptionsKey, name, &v) != platform::RegStatus::Ok)
            return std::nullopt;
        return v;
    }
    // A value of another type gives nullopt as well. Comparing the result with 0u therefore also
    // proves that the value exists and is a number; an absent value does not pass as 0.
    std::optional<quint32> storedDword(const QString& name)
    {
        const auto v = stored(name);
        if (!v || v->type != platform::RegDword)
            return std::nullopt;
        return v->dword();
    }

    bool rightsPass = true;
    bool installs = true;
    // Grows with each check that runs, so tests clear it before a step whose checks they count.
    QStringList calls;
};

} // namespace

TEST_F(OptionsTest, FirstRunWithoutAKeyTakesTheDefaultsAndWritesNothing)
{
    for (bool pass : {true, false}) {
        // The second pass starts with fMergeMessages still true from the first and must end with
        // false, which shows that a load sets the option anew.
        rightsPass = pass;
        calls.clear();
        loadSettings();
        EXPECT_FALSE(fDoDirectorySyncOnExit);
        EXPECT_FALSE(fDeleteContactsFromDirectory);
        // Merging is on by default, so the rights check decides.
        EXPECT_EQ(fMergeMessages, pass);
        // Loading asks for the rights only. The install check belongs to switching merging on
        // through the menu.
        EXPECT_EQ(calls, QStringList{"rights"});
        EXPECT_EQ(strADSearchScope, QStringLiteral("subtree"));
        // Opening the key must still fail, since loading defaults may not create it.
        EXPECT_NE(registry.openKey(kOptionsKey, platform::KeyAccess::Read), platform::RegStatus::Ok);
    }
}

TEST_F(OptionsTest, AnyNonZeroBooleanIsOnAndZeroSkipsTheRightsCheck)
{
    struct Case {
        quint32 stored;
        bool on;
    };
    // The case 7 stands for numbers that are neither 1 nor all bits set: a test against one of
    // those two alone would read it as off.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{7, true}, Case{0xFFFFFFFFu, true}}) {
        setDword(kOptionsKey, kDoDirectorySyncOnExitValue, c.stored);
        setDword(kOptionsKey, kDeleteContactsFromDirectoryValue, c.stored);
        setDword(kOptionsKey, kMergeMessagesValue, c.stored);
        calls.clear();
        loadSettings();
        EXPECT_EQ(fDoDirectorySyncOnExit, c.on) << c.stored;
        EXPECT_EQ(fDeleteContactsFromDirectory, c.on) << c.stored;
        EXPECT_EQ(fMergeMessages, c.on) << c.stored;
        // One check runs when merging is stored as on, and none when it is stored as 0, because
        // there is nothing to refuse.
        EXPECT_EQ(calls.size(), c.on ? 1 : 0) << c.stored;
    }
}

TEST_F(OptionsTest, AFailedRightsCheckAtStartLeavesTheStoredValueUntilAnotherOptionIsSaved)
{
    setDword(kOptionsKey, kMergeMessagesValue, 1);
    rightsPass = false;
    loadSettings();
    EXPECT_FALSE(fMergeMessages);
    // The refusal changes the option in memory only; the stored 1 is left alone by loading.
    EXPECT_EQ(storedDword(kMergeMessagesValue), 1u);

    // A toggle saves all the options and not just its own, so the merging flag cleared by the
    // failed check is now written out as 0.
    toggleDeleteContactsFromDirectory();
    EXPECT_EQ(storedDword(kMergeMessagesValue), 0u);
    EXPECT_EQ(storedDword(kDeleteContactsFromDirectoryValue), 0xFFFFFFFFu);
}

TEST_F(OptionsTest, ScopeIsUsedAsStoredAndAnotherTypeGivesTheDefault)
{
    setText(kOptionsKey, kADSearchScopeValue, QStringLiteral("Subtree"));
    loadSettings();
    EXPECT_EQ(strADSearchScope, QStringLiteral("Subtree"));
    // The capitalised text still gets the caption that "subtree" has, although the toggle treats
    // the two differently.
    EXPECT_EQ(adSearchScopeCaptionId(), 1100);

    // Each value now has the type that belongs to the other kind, a number for the scope and a
    // text for merging, so both must fall back to their defaults.
    setDword(kOptionsKey, kADSearchScopeValue, 1);
    // The text is "0" on purpose: converted to a number it would switch merging off, so the
    // expected on can come only from the default and the passing rights check.
    setText(kOptionsKey, kMergeMessagesValue, QStringLiteral("0"));
    loadSettings();
    EXPECT_EQ(strADSearchScope, QStringLiteral("subtree"));
    EXPECT_TRUE(fMergeMessages);  // a text where a number belongs reads as the default, 1
}

TEST_F(OptionsTest, SaveCreatesTheKeyAndWritesAllFourInTheirTypes)
{
    // One option is off while the others are on, so a value written under the wrong name would
    // show.
    fDoDirectorySyncOnExit = true;
    fDeleteContactsFromDirectory = false;
    fMergeMessages = true;
    strADSearchScope = QStringLiteral("onelevel");
    saveSettings();
    EXPECT_EQ(storedDword(kDoDirectorySyncOnExitValue), 0xFFFFFFFFu);
    EXPECT_EQ(storedDword(kDeleteContactsFromDirectoryValue), 0u);
    EXPECT_EQ(storedDword(kMergeMessagesValue), 0xFFFFFFFFu);
    const auto scope = stored(kADSearchScopeValue);
    ASSERT_TRUE(scope);
    EXPECT_EQ(scope->type, quint32(platform::RegSz));
    EXPECT_EQ(scope->text(), QStringLiteral("onelevel"));

    // A value of 7 read and saved again comes back as 0xFFFFFFFF.
    setDword(kOptionsKey, kDeleteContactsFromDirectoryValue, 7);
    // The load keeps only on or off, so the number 7 is already gone when the save encodes the
    // option again.
    loadSettings();
    saveSettings();
    EXPECT_EQ(storedDword(kDeleteContactsFromDirectoryValue), 0xFFFFFFFFu);
}

TEST_F(OptionsTest, SwitchingMergingOnInstallsExMergeThenChecksRightsAndOffChecksNothing)
{
    struct Case {
        const char* what;
        bool installs, rightsPass;
        QStringList calls;
        bool on;
    };
    // The third case has rightsPass true and still expects no rights call: a failed install ends
    // the attempt before the second check is reached.
    const QList<Case> cases = {
        {"both pass", true, true, {"install", "rights"}, true},
        {"rights missing", true, false, {"install", "rights"}, false},
        {"no ExMerge: no rights check", false, true, {"install"}, false},
    };
    for (const Case& c : cases) {
        // Each case starts from off, so the toggle is an attempt to switch merging on.
        fMergeMessages = false;
        installs = c.installs;
        rightsPass = c.rightsPass;
        calls.clear();
        toggleMergeMessages();
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(fMergeMessages, c.on) << c.what;
        // A refused attempt is saved too. The first case leaves 0xFFFFFFFF in the store, and the
        // second must overwrite it with 0.
        EXPECT_EQ(storedDword(kMergeMessagesValue), c.on ? 0xFFFFFFFFu : 0u) << c.what;
    }

    // The last case left installs false, which must not matter here because switching off asks
    // neither check.
    fMergeMessages = true;
    calls.clear();
    toggleMergeMessages();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(fMergeMessages);
    EXPECT_EQ(storedDword(kMergeMessagesValue), 0u);
    // Three attempts to switch on and one switch off make four entry lines, so refused attempts
    // are logged as well.
    EXPECT_EQ(logLinesWith({"Entering [frmMain]mnuMergeMessages_Click"}).size(), 4);
}

TEST_F(OptionsTest, BooleanTogglesTurnTheirOptionOverAndLeaveTheOthers)
{
    // Merging is set directly, without its checks. Saving the other options must neither clear it
    // nor run a check.
    fMergeMessages = true;
    toggleDeleteContactsFromDirectory();
    EXPECT_TRUE(fDeleteContactsFromDirectory);
    toggleDoDirectorySyncOnExit();
    EXPECT_TRUE(fDoDirectorySyncOnExit);
    // The second turn must go back to off while the sync option, switched on in between, stays on.
    toggleDeleteContactsFromDirectory();
    EXPECT_FALSE(fDeleteContactsFromDirectory);
    EXPECT_TRUE(fDoDirectorySyncOnExit);
    EXPECT_TRUE(fMergeMessages);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(storedDword(kDeleteContactsFromDirectoryValue), 0u);
    EXPECT_EQ(storedDword(kDoDirectorySyncOnExitValue), 0xFFFFFFFFu);
    EXPECT_EQ(logLinesWith({"Exiting [frmMain]mnuDeleteContactsFromDirectory_Click"}).size(), 2);
    EXPECT_EQ(logLinesWith({"Exiting [frmMain]mnuDoDirectorySyncOnExit_Click"}).size(), 1);
}

TEST_F(OptionsTest, ScopeToggleGoesToOnelevelOnlyFromSubtree)
{
    struct Case {
        const char* from;
        const char* to;
        int caption;
    };
    // Only the exact text "subtree" leads to "onelevel". Every other text here, the capitalised
    // and the empty one included, goes to "subtree" first.
    for (const Case c : {Case{"subtree", "onelevel", 1101}, Case{"onelevel", "subtree", 1100},
                         Case{"Subtree", "subtree", 1100}, Case{"", "subtree", 1100}}) {
        strADSearchScope = QLatin1String(c.from);
        toggleADSearchScope();
        EXPECT_EQ(strADSearchScope, QLatin1String(c.to)) << c.from;
        EXPECT_EQ(adSearchScopeCaptionId(), c.caption) << c.from;
        EXPECT_EQ(stored(kADSearchScopeValue).value_or(platform::RegistryValue()).text(), QLatin1String(c.to)) << c.from;
    }
    // The loop ended on "subtree", so one more toggle must reach "onelevel".
    toggleADSearchScope();
    EXPECT_EQ(strADSearchScope, QStringLiteral("onelevel"));
}

TEST_F(OptionsTest, AKeyThatCannotBeCreatedIsLoggedAndTheNewValueHoldsForTheRun)
{
    // The parent key has to exist before writing to it is denied; the options key below it then
    // cannot be created.
    registry.createKey(QStringLiteral("Software\\Telvanor"), nullptr);
    registry.denyWrite(QStringLiteral("Software\\Telvanor"));
    toggleDeleteContactsFromDirectory();
    EXPECT_TRUE(fDeleteContactsFromDirectory);
    EXPECT_EQ(logLinesWith({"[frmMain]mnuDeleteContactsFromDirectory_Click",
                            "Err.Number = 1001 Err.Description = Unable to create the registry key"})
                  .size(),
              1);
    strADSearchScope = QStringLiteral("subtree");
    toggleADSearchScope();
    // The failed save does not turn the option back: the toggle changes the variable and keeps it.
    EXPECT_EQ(strADSearchScope, QStringLiteral("onelevel"));
    EXPECT_EQ(logLinesWith({"[frmMain]mnuADSearchScope_Click", "Err.Number = 1001"}).size(), 1);
    EXPECT_NE(registry.openKey(kOptionsKey, platform::KeyAccess::Read), platform::RegStatus::Ok);
}

TEST_F(OptionsTest, AKeyThatCannotBeWrittenKeepsItsValuesSilently)
{
    // The key exists here, so creating it is not what fails; only the writing of its values is
    // refused.
    setDword(kOptionsKey, kDeleteContactsFromDirectoryValue, 0);
    registry.denyWrite(kOptionsKey);
    toggleDeleteContactsFromDirectory();
    EXPECT_TRUE(fDeleteContactsFromDirectory);
    EXPECT_EQ(storedDword(kDeleteContactsFromDirectoryValue), 0u);
    // The save covers merging too, but that value was not in the key before and must not appear
    // now.
    EXPECT_FALSE(stored(kMergeMessagesValue));
    // Unlike a key that cannot be created, a refused write leaves no error line when no store
    // reporter is set.
    EXPECT_TRUE(logLinesWith({"ERROR"}).isEmpty());
}

namespace {

// The options in the real file store, with its problem reports sent to the run log.
class OptionsStoreProblemsTest : public OptionsTest {
protected:
    void SetUp() override
    {
        OptionsTest::SetUp();
        logRegistryStoreProblems();
    }
    void TearDown() override
    {
        // The reporter is set for the whole program and would otherwise stay in place for later
        // tests.
        platform::setRegistryReporter(nullptr);
        OptionsTest::TearDown();
    }
    // Reads the whole log again on each call, so the list only grows: entry 0 stays the damaged
    // line while later problems follow it.
    QStringList storeErrors()
    {
        QStringList texts;
        for (const mvxtest::LogLine& l : mvxtest::parseLogLines(logText())) {
            if (l.level == QLatin1String("ERROR") && l.tag == QLatin1String("[RegistryAPI]RegistryStore"))
                texts << l.text;
        }
        return texts;
    }
};

} // namespace

TEST_F(OptionsStoreProblemsTest, ADamagedFileADeniedKeyAndAFailedSaveAreLogged)
{
    const QString file = dir.filePath(QStringLiteral("registry/HKEY_LOCAL_MACHINE.reg"));
    ASSERT_TRUE(servertest::writeBytes(file, "Windows Registry Editor Version 5.00\r\n\r\n"
                                             "[HKEY_LOCAL_MACHINE\\Software\\Telvanor\\Movarex]\r\n"
                                             "\"AD Search Scope\"=\"onelevel\"\r\n"
                                             "stray line\r\n"));
    platform::FileRegistryStore store(file);
    platform::setRegistry(&store);

    loadSettings();
    // The damaged line costs only itself: the value above it is still loaded.
    EXPECT_EQ(strADSearchScope, QStringLiteral("onelevel"));
    QStringList e = storeErrors();
    ASSERT_EQ(e.size(), 1);
    EXPECT_TRUE(e[0].startsWith(file + QStringLiteral(": line 5"))) << e[0].toStdString();

    store.denyWrite(kOptionsKey);
    toggleADSearchScope();
    e = storeErrors();
    // One toggle saves several values and may cause more than one report, so only the entry right
    // after the damaged line is fixed.
    ASSERT_GE(e.size(), 2);
    EXPECT_EQ(e[1], QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Telvanor\\Movarex: access denied for writing"));

    // A store whose folder cannot be made: the save is lost, and says so.
    ASSERT_TRUE(servertest::writeBytes(dir.filePath(QStringLiteral("plainfile")), "x"));
    const QString unsavable = dir.filePath(QStringLiteral("plainfile/HKEY_LOCAL_MACHINE.reg"));
    platform::FileRegistryStore lost(unsavable);
    platform::setRegistry(&lost);
    toggleADSearchScope();
    EXPECT_TRUE(storeErrors().contains(unsavable + QStringLiteral(": cannot create its folder")));
}
