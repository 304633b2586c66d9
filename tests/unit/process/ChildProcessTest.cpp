// Real children: start, wait, time-out, reaping, arguments and working folder.
#include "platform/process/ChildProcess.h"
#include "platform/process/FakeProcessStarter.h"
#include "support/process/CallExternalApp.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>

namespace {

// Runs real programs through SystemProcessStarter and checks what the child object reports, first
// directly and then through mvx::WaitForProcess. start() packs program, arguments and working
// folder into one spec; the result carries a child or an error text, so a test asks started()
// before it touches child. From there the order is wait(), then exitCode() or endedBySignal(). The
// last test puts a fake starter in place of the real one and runs no program at all.
platform::StartResult start(const QString& program, const QStringList& args = {}, const QString& cwd = {})
{
    return platform::SystemProcessStarter().start({program, args, cwd});
}

TEST(ChildProcess, ExitCodesOfEndedChildren)
{
    auto ok = start(QStringLiteral("/bin/true"));
    auto bad = start(QStringLiteral("/bin/false"));
    // ASSERT, not EXPECT: a failed start leaves child empty, and the lines below go through it.
    ASSERT_TRUE(ok.started()) << ok.error.toStdString();
    ASSERT_TRUE(bad.started()) << bad.error.toStdString();
    EXPECT_EQ(ok.child->wait(-1), platform::WaitStatus::Ended);
    EXPECT_EQ(bad.child->wait(-1), platform::WaitStatus::Ended);
    EXPECT_EQ(ok.child->exitCode(), 0);
    EXPECT_EQ(bad.child->exitCode(), 1);
    EXPECT_FALSE(ok.child->endedBySignal());
}

TEST(ChildProcess, TimeOutIsReportedAndTheChildCanStillBeWaitedForOrKilled)
{
    // Thirty seconds far outlast both waits below, so each must time out; kill() then ends the
    // child early.
    auto r = start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(r.started()) << r.error.toStdString();
    EXPECT_EQ(r.child->wait(50), platform::WaitStatus::TimedOut);
    EXPECT_FALSE(r.child->hasEnded());
    // A limit of 0 is a poll of the current state, whereas -1 waits without limit.
    EXPECT_EQ(r.child->wait(0), platform::WaitStatus::TimedOut);

    const pid_t pid = pid_t(r.child->processId());
    r.child->kill();
    // No wait() stands in between: kill() has to collect the child's end itself before it returns,
    // or this check would race with the signal.
    EXPECT_TRUE(r.child->hasEnded());
    EXPECT_TRUE(r.child->endedBySignal());
    // Reaped: the pid is no child of ours any more, so nothing can wait on a reused one by mistake.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(r.child->wait(-1), platform::WaitStatus::Ended);
}

TEST(ChildProcess, CouldNotStartIsToldApartFromAFailingProgram)
{
    auto missing = start(QStringLiteral("mvx-no-such-program"));
    EXPECT_FALSE(missing.started());
    EXPECT_TRUE(missing.error.contains(QStringLiteral("mvx-no-such-program")));

    QTemporaryDir dir;
    // The program exists, so only the missing folder can stop it. That must show as a failed
    // start, not as a child with a non-zero exit code.
    auto badFolder = start(QStringLiteral("/bin/true"), {}, dir.path() + QStringLiteral("/gone"));
    EXPECT_FALSE(badFolder.started());
    EXPECT_FALSE(badFolder.error.isEmpty());
}

TEST(ChildProcess, ArgumentsReachTheChildAsTheyAreInItsWorkingFolder)
{
    QTemporaryDir dir;
    // A shell would split this at the spaces, run a second command after the semicolon and expand
    // $(x). One file with exactly this name proves that no shell saw it.
    const QString odd = QStringLiteral("a b;touch injected $(x) 'q'");
    auto r = start(QStringLiteral("touch"), {odd, QStringLiteral("plain")}, dir.path());
    ASSERT_TRUE(r.started()) << r.error.toStdString();
    ASSERT_EQ(r.child->wait(-1), platform::WaitStatus::Ended);
    EXPECT_EQ(r.child->exitCode(), 0);
    const QStringList made = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(made, (QStringList{odd, QStringLiteral("plain")}));
}

TEST(ChildProcess, TheChildIsToldTheNameItWasStartedBy)
{
    // A program started by bare name finds its files by that name (in its current folder); the search's
    // full path is only the file run.
    QTemporaryDir dir;
    for (const QString& program : {QStringLiteral("sh"), QStringLiteral("/bin/sh")}) {
        // $$ is the pid of the shell, not of cat, so the file receives the shell's own argument
        // list. Its entries end in NUL bytes, and the first is the name checked below.
        auto r = start(program, {QStringLiteral("-c"), QStringLiteral("cat /proc/$$/cmdline > cmdline")}, dir.path());
        ASSERT_TRUE(r.started()) << r.error.toStdString();
        ASSERT_EQ(r.child->wait(-1), platform::WaitStatus::Ended);
        QFile f(dir.filePath(QStringLiteral("cmdline")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll().split('\0').first(), program.toLatin1());
    }
}

TEST(WaitForProcess, EndedTimedOutAndNothingToWaitOn)
{
    auto done = start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(done.started());
    // Starts as true so that the check below proves the call wrote false.
    bool timedOut = true;
    EXPECT_TRUE(mvx::WaitForProcess(done.child.get(), -1, &timedOut));
    EXPECT_FALSE(timedOut);
    // Waiting again on an ended child answers from the child object, not from a pid.
    EXPECT_TRUE(mvx::WaitForProcess(done.child.get(), -1));

    auto slow = start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(slow.started());
    EXPECT_FALSE(mvx::WaitForProcess(slow.child.get(), 20, &timedOut));
    EXPECT_TRUE(timedOut);
    slow.child->kill();

    // A program that could not be started leaves no child: the wait fails at once.
    auto missing = start(QStringLiteral("mvx-no-such-program"));
    EXPECT_FALSE(mvx::WaitForProcess(missing.child.get(), -1, &timedOut));
    // Still true from the slow child, so the failed wait must clear it; the flag is what tells
    // this false from a time-out.
    EXPECT_FALSE(timedOut);
}

TEST(FakeProcessStarter, PlaysTheProgramAndRecordsStarts)
{
    platform::FakeProcessStarter fake;
    fake.missingPrograms = {QStringLiteral("gone")};
    // The result becomes the exit code: the single argument /I:x gives 1.
    fake.program = [](const platform::ProcessSpec& spec) { return int(spec.arguments.size()); };
    {
        platform::ScopedProcessStarter scoped(fake);
        auto r = platform::processStarter().start({QStringLiteral("vesk"), {QStringLiteral("/I:x")}, {}});
        ASSERT_TRUE(r.started());
        EXPECT_TRUE(mvx::WaitForProcess(r.child.get(), -1));
        EXPECT_EQ(r.child->exitCode(), 1);
        EXPECT_FALSE(platform::processStarter().start({QStringLiteral("gone"), {}, {}}).started());
    }
    // The refused start of "gone" is recorded as well.
    EXPECT_EQ(fake.starts.size(), 2);
    EXPECT_NE(&platform::processStarter(), &fake);
}

} // namespace
