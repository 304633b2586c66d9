// Which file a start by bare name runs: the program folder, then PATH, never the current folder.
#include "platform/app/ProgramInfo.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Three folders that may each hold a script of the same name exiting with its own code.
class ProgramSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldPath_ = qgetenv("PATH");
        oldCwd_ = QDir::currentPath();
        platform::ProgramInfo::overrideProgramFolder(programDir_.path());
        QDir::setCurrent(cwdDir_.path());
    }
    void TearDown() override
    {
        qputenv("PATH", oldPath_);
        QDir::setCurrent(oldCwd_);
        platform::ProgramInfo::clearOverrides();
    }

    static void writeScript(const QString& folder, const QString& name, int code)
    {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexit " + QByteArray::number(code) + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Starts the name and returns its exit code, or -100 when it could not start.
    static int run(const QString& name)
    {
        platform::StartResult r = platform::SystemProcessStarter().start({name, {}, {}});
        if (!r.started())
            return -100;
        EXPECT_EQ(r.child->wait(-1), platform::WaitStatus::Ended);
        return r.child->exitCode();
    }

    QTemporaryDir programDir_, pathDir_, cwdDir_;
    QByteArray oldPath_;
    QString oldCwd_;
};

TEST_F(ProgramSearchTest, ProgramFolderThenPathNeverCurrentFolder)
{
    struct Case {
        bool inProgram, inPath, inCwd;
        int expected;
    };
    const Case cases[] = {
        {true, true, true, 11},   // program folder wins over everything
        {false, true, true, 12},  // then PATH, even with the same name in the current folder
        {false, false, true, -100}, // the current folder alone is never searched
        {true, false, false, 11},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QStringLiteral("mvx-search-%1").arg(n++);
        if (c.inProgram)
            writeScript(programDir_.path(), name, 11);
        if (c.inPath)
            writeScript(pathDir_.path(), name, 12);
        if (c.inCwd)
            writeScript(cwdDir_.path(), name, 13);
        qputenv("PATH", QFile::encodeName(pathDir_.path()) + ":/usr/bin:/bin");
        EXPECT_EQ(run(name), c.expected) << name.toStdString();
    }
}

TEST_F(ProgramSearchTest, EmptyAndRelativePathEntriesDoNotMeanTheCurrentFolder)
{
    writeScript(cwdDir_.path(), QStringLiteral("mvx-cwd-only"), 13);
    qputenv("PATH", ":.:bin:/usr/bin::");
    EXPECT_TRUE(platform::findProgram(QStringLiteral("mvx-cwd-only")).isEmpty());
    EXPECT_EQ(run(QStringLiteral("mvx-cwd-only")), -100);
}

TEST_F(ProgramSearchTest, ProgramFolderMatchesAnotherLetterCaseButPathDoesNot)
{
    writeScript(programDir_.path(), QStringLiteral("vesk"), 11);
    writeScript(pathDir_.path(), QStringLiteral("tool"), 12);
    qputenv("PATH", QFile::encodeName(pathDir_.path()));
    EXPECT_EQ(run(QStringLiteral("VESK")), 11);
    EXPECT_EQ(run(QStringLiteral("TOOL")), -100);
}

TEST_F(ProgramSearchTest, NameWithSlashIsTakenAsItStandsAndMustBeExecutable)
{
    writeScript(cwdDir_.path(), QStringLiteral("local"), 13);
    EXPECT_EQ(run(QStringLiteral("./local")), 13);

    QFile plain(programDir_.path() + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    EXPECT_TRUE(platform::findProgram(plain.fileName()).isEmpty());
    EXPECT_TRUE(platform::findProgram(programDir_.path()).isEmpty()); // a folder is no program
}

} // namespace
