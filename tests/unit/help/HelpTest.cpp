// Help file choice by the user's language, and the viewer process: started with the file as its one
// argument, replaced by a second call, ended by closeCHMHelp.
#include "platform/app/ProgramInfo.h"
#include "platform/locale/UserLocale.h"
#include "platform/process/FakeProcessStarter.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "platform/registry/PlatformSettings.h"
#include "support/help/mdlHTMLHelp.h"
#include "support/log/Log.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Signal 0 delivers nothing and only asks whether the pid can be signalled. ESRCH means there is
// no such process, while another error, such as a lack of permission, still means there is one.
// The test for a positive pid comes first because kill takes 0 and negative numbers as process
// groups. A process that has ended but was not yet reaped still counts as existing.
bool processExists(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH); }

// Opening for writing creates the file, or empties one that is there. The ASSERT leaves only this
// function, so the calling test goes on after a failure.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Gives the help code a program folder, user language, registry and log of the test's own. These
// are settings of the whole process: SetUp hands over the address of the registry member, and
// TearDown puts nullptr in its place before that member is destroyed.
class HelpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.filePath(QStringLiteral("program folder"));
        ASSERT_TRUE(QDir().mkpath(folder));
        platform::ProgramInfo::overrideProgramFolder(folder);
        platform::UserLocale::overrideUserDefaultLangId(0x0407);  // German (Germany)
        platform::setRegistry(&registry);
        mvx::LogEnvironment env;
        env.programFolder = dir.path();
        // The first test deletes and remakes the inner folder while logging goes on, so the log
        // environment gets the outer one.
        mvx::resetGLog(env);  // the default level writes every line
    }
    void TearDown() override
    {
        // Comes first, while the log is still in place. A viewer left over from a failed test
        // would otherwise sleep on for up to 300 seconds.
        mvx::closeCHMHelp();
        mvx::releaseGLog();
        platform::setRegistry(nullptr);
        platform::UserLocale::clearOverride();
        platform::ProgramInfo::clearOverrides();
    }

    // A viewer that notes its arguments, one a line, and the wxWidgets MIME option it was given, and
    // stays open until it is ended.
    QString fakeViewer()
    {
        const QString path = dir.filePath(QStringLiteral("viewer.sh"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The arguments file is written last and moved into place when complete, so whoever sees
        // it finds the .env file finished too. The option is noted as "unset" when the variable is
        // absent, which differs from set but empty. With exec, sleep takes over the pid of the
        // shell, so ending that one pid ends the viewer.
        f.write("#!/bin/sh\nprintf '%s' \"${wx_filesys_no_mimetypesmanager-unset}\" > \"$0.env\"\n"
                "printf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n"
                "exec sleep 300\n");
        // Linux refuses to run a file that is still open for writing, so the script is closed
        // before a test starts it.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        setViewer(path);
        return path;
    }
    void setViewer(const QString& program)
    {
        const QString key = platform::platformSettingsKey(QStringLiteral("Help"));
        registry.createKey(key, nullptr);
        registry.writeValue(key, QStringLiteral("Viewer"), platform::RegistryValue::fromText(program));
    }
    // What the viewer was started with, once it has written it.
    static QStringList argumentsOf(const QString& viewer)
    {
        QFile f(viewer + QStringLiteral(".args"));
        // The viewer writes at its own pace, so this looks every 10 ms for at most 10 s. After a
        // timeout the open fails and the empty list fails the caller's comparison.
        QDeadlineTimer limit(10000);
        while (!f.exists() && !limit.hasExpired())
            QThread::msleep(10);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // The text ends with a newline, so split gives an empty last item: "1\n/first.chm\n"
        // becomes "1", "/first.chm" and "". Without that item, entry 0 is the argument count and
        // entry 1 the first argument.
        lines.removeLast();
        // Removed so that the next call waits for the next viewer's file and does not read this
        // one again.
        QFile::remove(f.fileName());
        return lines;
    }
    QString logText() const
    {
        QFile f(mvx::gLog().strLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir;
    QString folder;
    platform::MemoryRegistryStore registry;
};

TEST_F(HelpTest, FileChosenByUserLanguageThenEnglishThenPlainName)
{
    struct Case {
        const char* name;
        QStringList files;
        QString expected;
    };
    // SetUp made the user German, so the own file is Movarex_DEU.chm. The French file in the
    // second row and Other_DEU.chm in the third must be passed over.
    const QList<Case> cases = {
        {"own language first", {"Movarex.chm", "Movarex_DEU.chm", "Movarex_ENU.chm"}, "Movarex_DEU.chm"},
        {"English when own is missing", {"Movarex.chm", "Movarex_ENU.chm", "Movarex_FRA.chm"}, "Movarex_ENU.chm"},
        {"plain name last", {"Movarex.chm", "Other_DEU.chm"}, "Movarex.chm"},
        {"plain name even when missing", {}, "Movarex.chm"},
        {"any letter case, spelled as on disk", {"MOVAREX_deu.CHM", "Movarex_ENU.chm"}, "MOVAREX_deu.CHM"},
        {"exact spelling before others", {"movarex_enu.chm", "Movarex_ENU.chm"}, "Movarex_ENU.chm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& file : c.files)
            touch(QDir(folder).filePath(file));
        EXPECT_EQ(mvx::getHelpFileName(), QDir(folder).filePath(c.expected));
    }
    // A folder that carries a help file's name is not a help file.
    QDir(folder).removeRecursively();
    QDir().mkpath(QDir(folder).filePath(QStringLiteral("Movarex_DEU.chm")));
    touch(QDir(folder).filePath(QStringLiteral("Movarex_ENU.chm")));
    EXPECT_EQ(mvx::getHelpFileName(), QDir(folder).filePath(QStringLiteral("Movarex_ENU.chm")));
    EXPECT_TRUE(logText().contains(QLatin1String("[mdlHTMLHelp]getHelpFileName")));
}

TEST_F(HelpTest, ViewerGetsThePathAsOneArgumentAndCloseEndsIt)
{
    const QString viewer = fakeViewer();
    // Blanks and shell syntax in the path reach the viewer untouched: no shell is involved.
    const QString help = QDir(folder).filePath(QStringLiteral("Movarex $(touch x); 'ENU'.chm"));
    mvx::showCHMHelp(help);
    const qint64 pid = mvx::hwndHelp();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(argumentsOf(viewer), (QStringList{QStringLiteral("1"), help}));
    // xchm shows the topics as pages, not as their HTML source, only with its own MIME table.
    QFile environment(viewer + QStringLiteral(".env"));
    // Must follow argumentsOf: the script finishes this file before the arguments file appears.
    ASSERT_TRUE(environment.open(QIODevice::ReadOnly));
    EXPECT_EQ(environment.readAll(), QByteArray("1"));
    EXPECT_TRUE(processExists(pid));
    EXPECT_TRUE(logText().contains(QStringLiteral("hwndHelp returned = ") + QString::number(pid)));

    mvx::closeCHMHelp();
    // Checked without a wait, so closeCHMHelp may not return before the process is gone.
    EXPECT_FALSE(processExists(pid));
    EXPECT_FALSE(QFile::exists(QDir(folder).filePath(QStringLiteral("x"))));
    mvx::closeCHMHelp();  // nothing left to close
}

TEST_F(HelpTest, SecondShowReplacesTheFirstViewer)
{
    const QString viewer = fakeViewer();
    mvx::showCHMHelp(QStringLiteral("/first.chm"));
    const qint64 first = mvx::hwndHelp();
    // The first viewer must have written its arguments before the second show ends it. Both write
    // to the same file, so reading also clears the way for the second.
    ASSERT_EQ(argumentsOf(viewer).value(1), QStringLiteral("/first.chm"));
    mvx::showCHMHelp(QStringLiteral("/second.chm"));
    const qint64 second = mvx::hwndHelp();
    ASSERT_EQ(argumentsOf(viewer).value(1), QStringLiteral("/second.chm"));
    EXPECT_NE(first, second);
    EXPECT_FALSE(processExists(first));
    EXPECT_TRUE(processExists(second));
    mvx::closeCHMHelp();
    EXPECT_FALSE(processExists(second));
}

TEST_F(HelpTest, ViewerThatCannotStartLeavesNoHandle)
{
    setViewer(dir.filePath(QStringLiteral("no-such-viewer")));
    mvx::showCHMHelp(QStringLiteral("/x.chm"));
    EXPECT_EQ(mvx::hwndHelp(), 0);
    const QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("hwndHelp returned = 0")));
    EXPECT_TRUE(log.contains(QLatin1String("not started")));
    mvx::closeCHMHelp();
}

TEST_F(HelpTest, ViewerClosedByTheUserIsLeftAlone)
{
    setViewer(QStringLiteral("true"));  // ends at once, as a viewer the user closed
    mvx::showCHMHelp(QStringLiteral("/x.chm"));
    EXPECT_GT(mvx::hwndHelp(), 0);
    // Gives the program time to exit, so that closeCHMHelp normally meets a handle whose process
    // is already gone and has to cope with it.
    QThread::msleep(50);
    mvx::closeCHMHelp();
}

TEST_F(HelpTest, ViewerIsXchmUnlessTheSettingNamesAnother)
{
    platform::FakeProcessStarter starter;
    // While this object lives, starts go to the fake, which records them, so no xchm needs to be
    // installed. It is declared after the starter and is therefore destroyed before it.
    platform::ScopedProcessStarter scoped(starter);
    mvx::showCHMHelp(QStringLiteral("/h.chm"));
    // Changed between two shows with no reset, so the setting has to be looked up again at the
    // second one.
    setViewer(QStringLiteral("otherviewer"));
    mvx::showCHMHelp(QStringLiteral("/h.chm"));
    ASSERT_EQ(starter.starts.size(), 2);
    EXPECT_EQ(starter.starts[0].program, QStringLiteral("xchm"));
    EXPECT_EQ(starter.starts[0].arguments, QStringList{QStringLiteral("/h.chm")});
    EXPECT_EQ(starter.starts[1].program, QStringLiteral("otherviewer"));
    mvx::closeCHMHelp();
}

} // namespace
