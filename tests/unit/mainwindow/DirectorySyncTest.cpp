// The main window's synchronisation without its widgets: what the status window shows, which
// synchronisation runs, the two log lines, and when the flag for the exit synchronisation is cleared.
#include "platform/app/ProgramInfo.h"
#include "support/log/Log.h"
#include "support/status/FakeStatusWindow.h"
#include "windows/frmmain/DirectorySync.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mvx;

namespace {

// Gives each test a log in a temporary folder, a fake status window and two synchronisation
// callbacks that only record how they were called.
class DirectorySyncTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::ProgramInfo::overrideProgramFolder(dir.path());
        LogEnvironment env;
        env.programFolder = dir.path();
        resetGLog(env);
    }
    void TearDown() override
    {
        // The log is released while its temporary folder still exists, since the folder is a
        // member and goes after TearDown.
        releaseGLog();
        platform::ProgramInfo::clearOverrides();
    }

    // The callbacks hold this, so they see the values that succeeds and status have when they run,
    // not when the object was built. The first is the full synchronisation and the second takes
    // one object id.
    DirectorySync syncer()
    {
        return DirectorySync(status,
                             {[this] {
                                  calls << QStringLiteral("full");
                                  // Copied during the call, because the window is hidden again by
                                  // the time run returns.
                                  visibleDuringSync = status.visible;
                                  return succeeds;
                              },
                              [this](const QString& id) {
                                  calls << QStringLiteral("one:") + id;
                                  visibleDuringSync = status.visible;
                                  return succeeds;
                              }},
                             [this] { status.calls << QStringLiteral("events"); });
    }
    // A log file that cannot be opened gives an empty text, so the searches in it fail rather than
    // crash.
    QString logText() const
    {
        QFile f(gLog().strLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    FakeStatusWindow status;
    QStringList calls;
    bool succeeds = true;
    bool visibleDuringSync = false;
};

} // namespace

TEST_F(DirectorySyncTest, ChoosesTheSynchronisationAndClearsThePendingFlagOnlyAfterAFullOneThatSucceeded)
{
    struct Case {
        const char* what;
        bool full;
        const char* objectId;
        bool succeeds;
        const char* call;
        bool pendingAfter;
    };
    // A full request ignores the id. Without an id the full synchronisation runs even if it was
    // not asked for, but then the pending flag stays set. Only a full run that was requested and
    // succeeded clears it.
    const QList<Case> cases = {
        {"full", true, "", true, "full", false},
        {"full with an id", true, "{S1}", true, "full", false},
        {"one subscriber", false, "{S1}", true, "one:{S1}", true},
        {"no id: full, but not asked for", false, "", true, "full", true},
        {"full that fails", true, "", false, "full", true},
    };
    for (const Case& c : cases) {
        calls.clear();
        succeeds = c.succeeds;
        // Set anew for each case, because run changes it through the reference.
        bool pending = true;
        EXPECT_EQ(syncer().run(c.full, QLatin1String(c.objectId), pending), c.succeeds) << c.what;
        EXPECT_EQ(calls, QStringList{QLatin1String(c.call)}) << c.what;
        EXPECT_EQ(pending, c.pendingAfter) << c.what;
    }
    // A flag that was not set stays clear.
    bool pending = false;
    syncer().run(false, QStringLiteral("{S1}"), pending);
    EXPECT_FALSE(pending);
}

TEST_F(DirectorySyncTest, StatusWindowShowsTheProgressBarAroundTheSynchronisationAndIsHiddenAfter)
{
    // The window is handled the same way after success and after failure, so one expected list
    // serves both.
    for (bool ok : {true, false}) {
        status.calls.clear();
        succeeds = ok;
        bool pending = true;
        syncer().run(true, QString(), pending);
        EXPECT_TRUE(visibleDuringSync);
        EXPECT_FALSE(status.visible);
        // The synchronisation callbacks write to calls, not here, so the list shows window and
        // event calls only: text, display, two rounds of events, hide.
        EXPECT_EQ(status.calls,
                  (QStringList{"setStatus:Please wait while syncing with the directory.  There will be some time before "
                               "all directory changes are visible...",
                               "displayStatus:3", "events", "events", "hideStatus"}));
    }
}

TEST_F(DirectorySyncTest, LogsTheStartAndTheEndEvenWhenTheSynchronisationRaises)
{
    // The second callback is left empty. The run asks for a full synchronisation, so it is not
    // called.
    DirectorySync raising(status, {[]() -> bool { throw AppError(5, QStringLiteral("Invalid procedure call")); }, {}},
                          [] {});
    bool pending = true;
    // The error does not leave run. It counts as a failure, so the result is false, the flag stays
    // set and the window is still hidden.
    EXPECT_FALSE(raising.run(true, QString(), pending));
    EXPECT_TRUE(pending);
    EXPECT_FALSE(status.visible);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Entering [frmMain]doDirectorySync")));
    // The two lines under the bare procedure name, at level Info; the error under the full tag.
    auto lineWith = [&](const QString& tagAndLevel, const QString& text) {
        // The part before "|" is the level and the part after it the end of the tag column, which
        // skips the padding between them. The blank before "doDirectorySync)" keeps it from
        // matching "[frmMain]doDirectorySync)".
        const QStringList pieces = tagAndLevel.split(u'|');
        for (const QString& line : log.split(QStringLiteral("\r\n")))
            if (line.contains(text) && line.contains(pieces[0]) && line.contains(pieces[1]))
                return true;
        return false;
    };
    EXPECT_TRUE(lineWith(QStringLiteral("Info:(| doDirectorySync)"),
                         QStringLiteral("Syncing the Ondrel database to the directory: ")));
    EXPECT_TRUE(lineWith(QStringLiteral("ERROR:(| [frmMain]doDirectorySync)"),
                         QStringLiteral("Err.Number = 5 Err.Description = Invalid procedure call")));
    EXPECT_TRUE(lineWith(QStringLiteral("Info:(| doDirectorySync)"),
                         QStringLiteral("Finished syncing the Ondrel database to the directory: ")));
    EXPECT_TRUE(log.contains(QStringLiteral("Exiting [frmMain]doDirectorySync")));
    // The error is logged before the closing line, so the end is reported after the failure and
    // not skipped by it.
    EXPECT_LT(log.indexOf(QStringLiteral("Err.Number = 5")), log.indexOf(QStringLiteral("Finished syncing")));
}
