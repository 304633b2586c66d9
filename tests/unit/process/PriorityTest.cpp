#include "platform/app/ProgramInfo.h"
#include "platform/process/Priority.h"
#include "support/log/Log.h"
#include "support/process/mdlPriority.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
