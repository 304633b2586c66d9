/*
 * Drives an ErrorLimit of 2 past its limit inside a procedure scope and then reads the log back.
 * The first two errors let the procedure go on; the third exceeds the limit and returns false.
 */
#include "LogTestSupport.h"

#include "support/log/ErrorLimit.h"
#include "tests/common/logreader/LogLines.h"

#include <vector>

using namespace logtest;

TEST_F(LogTest, ErrorLimitEndsTheProcedureAtTheErrorThatPassesIt)
{
    makeLog();
    std::vector<bool> goOn;
    {
        // The inner block destroys the scope before the log is read, so an "Exiting" row written
        // at its end would be seen by the last check.
        mvx::ProcScope scope(QStringLiteral("[modA]walk"));
        mvx::ErrorLimit errors(scope, 2);
        goOn.push_back(errors.add(5, QStringLiteral("Invalid procedure call or argument"), 10));
        // The count includes this error although it leaves no row, so the next one is the third.
        goOn.push_back(errors.addWithLine(6, QStringLiteral("Overflow"), QString()));  // counted, not logged
        EXPECT_FALSE(errors.exceeded());
        goOn.push_back(errors.add(mvx::AppError(7, QStringLiteral("Out of memory")), 30));
        EXPECT_TRUE(errors.exceeded());
    }
    EXPECT_EQ(goOn, (std::vector<bool>{true, true, false}));

    const QString text = QString::fromLatin1(readBytes(mvx::gLog().strLogFile()));
    EXPECT_EQ(mvxtest::logTextsOf(mvxtest::parseLogLines(text), QStringLiteral("[modA]walk"), QStringLiteral("ERROR")),
              (QStringList{QStringLiteral("Err.Number = 5 Err.Description = Invalid procedure call or argument Line: 10"),
                           QStringLiteral("Err.Number = 7 Err.Description = Out of memory"),
                           QStringLiteral("Error count exceeded, forcing exit from [modA]walk")}));
    EXPECT_FALSE(text.contains(QStringLiteral("Exiting [modA]walk")));
}
