#include "platform/app/ProgramInfo.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/Priority.h"
#include "support/log/Log.h"
#include "support/process/mdlPriority.h"

#include <QFile>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

class ChangePriorityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mvx::LogEnvironment env;
        env.programFolder = dir_.path();
        mvx::resetGLog(env);
    }
    void TearDown() override { mvx::releaseGLog(); }
    QTemporaryDir dir_;
};

// Each test runs in its own process, so lowering the priority here touches no other test.
TEST_F(ChangePriorityTest, BelowNormalLowersThePriorityAndUnknownClassesChangeNothing)
{
    const int before = platform::ownNiceValue();
    EXPECT_FALSE(mvx::ChangePriority(0x1234));
    EXPECT_EQ(platform::ownNiceValue(), before);

    EXPECT_TRUE(mvx::ChangePriority(mvx::BELOW_NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(platform::ownNiceValue(), qMax(before, 10));
    // Asked again, or asked for a higher class below normal: never back up.
    EXPECT_TRUE(mvx::ChangePriority(mvx::BELOW_NORMAL_PRIORITY_CLASS));
    EXPECT_TRUE(mvx::ChangePriority(mvx::IDLE_PRIORITY_CLASS));
    EXPECT_EQ(platform::ownNiceValue(), 19);
    EXPECT_TRUE(mvx::ChangePriority(mvx::BELOW_NORMAL_PRIORITY_CLASS));
    EXPECT_EQ(platform::ownNiceValue(), 19);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

// Linux keeps nice values per thread: the change must reach the threads already running and the
// programs started afterwards, not only the calling thread.
TEST_F(ChangePriorityTest, ReachesEveryThreadAndTheProgramsStartedLater)
{
    const int expected = qMax(platform::ownNiceValue(), 10);

    std::mutex mutex;
    std::condition_variable changedSignal;
    bool changed = false;
    int otherThreadNice = -100;
    std::thread other([&] {
        std::unique_lock<std::mutex> lock(mutex);
        changedSignal.wait(lock, [&] { return changed; });
        otherThreadNice = platform::ownNiceValue();
    });

    const bool result = mvx::ChangePriority(mvx::BELOW_NORMAL_PRIORITY_CLASS);
    {
        std::lock_guard<std::mutex> lock(mutex);
        changed = true;
    }
    changedSignal.notify_all();
    other.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(platform::ownNiceValue(), expected);
    EXPECT_EQ(otherThreadNice, expected);

    const QString niceFile = dir_.filePath(QStringLiteral("child-nice.txt"));
    platform::SystemProcessStarter starter;
    platform::StartResult child =
        starter.start({QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("nice > \"$0\""), niceFile}, {}});
    ASSERT_TRUE(child.started()) << child.error.toStdString();
    ASSERT_EQ(child.child->wait(20000), platform::WaitStatus::Ended);
    QFile written(niceFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll().trimmed().toInt(), expected);
}

} // namespace
