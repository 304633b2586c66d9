// Removal of old log files at creation: the age limit by free space, the cut-off, which names count.
#include "LogTestSupport.h"

#include <QFileInfo>

using namespace logtest;

namespace {

// All ages count back from this fixed time: 30 days before it is 9/25/2010, 14 days 10/11 and 10
// days 10/15, as in the expected summaries.
const QDateTime kNow(QDate(2010, 10, 25), QTime(14, 5, 9));

// The time is set last because changing the size would renew it. A failed ASSERT leaves only this
// helper, not the calling test, but still marks the test as failed.
void makeFile(const QString& path, const QDateTime& modified, qint64 size = 10)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(size));
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

} // namespace

TEST_F(LogTest, AgeLimitFollowsTheFreeSpace)
{
    struct Case {
        std::optional<quint64> available;  // none: the query fails
        int days;
        const char* summaryTail;
    };
    // The rows sit on both sides of each limit: more than 500,000,000 bytes free keeps 30 days,
    // 100,000,000 up to and including 500,000,000 keeps 14, and less keeps 10. The choice uses
    // exact bytes, not the rounded text: 99,999,999 also prints as 100 MB but gives 10 days. An
    // amount that rounds to 0 MB prints no number.
    const Case cases[] = {
        {500'000'001ULL, 30, "9/25/2010 2:05:09 PM - Log Directory Size: 0. MB   500 MB Free   2,000 MB Total "},
        {500'000'000ULL, 14, "10/11/2010 2:05:09 PM - Log Directory Size: 0. MB   500 MB Free   2,000 MB Total "},
        {100'000'000ULL, 14, "10/11/2010 2:05:09 PM - Log Directory Size: 0. MB   100 MB Free   2,000 MB Total "},
        {99'999'999ULL, 10, "10/15/2010 2:05:09 PM - Log Directory Size: 0. MB   100 MB Free   2,000 MB Total "},
        {400'000ULL, 10, "10/15/2010 2:05:09 PM - Log Directory Size: 0. MB    MB Free   2,000 MB Total "},
        // Unknown free space keeps logs for the longest period.
        {std::nullopt, 30, "9/25/2010 2:05:09 PM - Log Directory Size: 0. MB    MB Free    MB Total "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        QTemporaryDir folder;
        ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("LOGS")));
        const QString logs = folder.path() + QStringLiteral("/LOGS/");
        // Each file is one second older than its age in days, so it falls just before a cut-off of
        // the same number of days. With a limit of 14 only old10.LOG stays.
        for (int age : {10, 14, 30})
            makeFile(logs + QStringLiteral("old%1.LOG").arg(age), kNow.addDays(-age).addSecs(-1));
        // The free space must be set before the log is created, because creation runs the cleanup.
        if (c.available)
            disk->set(*c.available, 2'000'000'000ULL);
        else
            disk->setFailing();

        mvx::classLog& log = mvx::resetGLog(environment(folder.path()));
        EXPECT_EQ(disk->lastPath(), folder.path() + QStringLiteral("/LOGS"));
        for (int age : {10, 14, 30})
            EXPECT_EQ(QFile::exists(logs + QStringLiteral("old%1.LOG").arg(age)), age < c.days) << "age " << age;
        // The summary counts the folder before anything is removed: three files of 10 bytes.
        EXPECT_TRUE(readBytes(log.strLogFile()).contains(QByteArray("Removing logs older than ") + c.summaryTail));
        // Lets go of the log while its folder still exists; the folder is deleted at the end of
        // each pass.
        mvx::releaseGLog();
    }
}

TEST_F(LogTest, CutOffAndNamesDecideWhatIsRemoved)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("LOGS")));
    const QString logs = logsDir() + QLatin1Char('/');
    const QDateTime cutoff = kNow.addDays(-30);
    // Only files strictly earlier than the cut-off go, so this one stays and the next, one second
    // older, does not.
    makeFile(logs + "AT_CUTOFF.LOG", cutoff);
    makeFile(logs + "SECOND_EARLIER.LOG", cutoff.addSecs(-1));
    // What counts is "LOG" in capitals anywhere in the name, not the extension: LOGBOOK.TXT goes,
    // changelog.txt stays.
    makeFile(logs + "EXMERGE.LOG", cutoff.addDays(-1));
    makeFile(logs + "changelog.txt", cutoff.addDays(-1));
    makeFile(logs + "Movarex_20100101_120000.log", cutoff.addDays(-1));  // lower case: not "LOG"
    makeFile(logs + "LOGBOOK.TXT", cutoff.addDays(-1));
    // The folder's name matches too, but neither it nor the old file inside is removed; that file
    // only adds to the size.
    ASSERT_TRUE(QDir(logs).mkdir("OLDDIR.LOG"));
    makeFile(logs + "OLDDIR.LOG/INNER.LOG", cutoff.addDays(-1), 12'345'678);
    // Read-only: not forced, reported, and the loop goes on.
    makeFile(logs + "A_READONLY.LOG", cutoff.addDays(-1));
    // On Unix, deleting a file depends on the rights to its folder, so a plain remove would
    // succeed here. The file stays only if its own write permission is respected.
    ASSERT_TRUE(QFile::setPermissions(logs + "A_READONLY.LOG", QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    // All files must be in place by now, since this call runs the cleanup.
    mvx::classLog& log = makeLog();
    struct Expect {
        const char* name;
        bool kept;
    };
    for (const Expect& e : {Expect{"AT_CUTOFF.LOG", true}, Expect{"SECOND_EARLIER.LOG", false},
                            Expect{"EXMERGE.LOG", false}, Expect{"changelog.txt", true},
                            Expect{"Movarex_20100101_120000.log", true}, Expect{"LOGBOOK.TXT", false},
                            Expect{"OLDDIR.LOG/INNER.LOG", true}, Expect{"A_READONLY.LOG", true}})
        EXPECT_EQ(QFile::exists(logs + e.name), e.kept) << e.name;

    const QByteArray text = readBytes(log.strLogFile());
    // Everything below the folder counts towards its size: 12,345,678 + 7 x 10 bytes.
    EXPECT_TRUE(text.contains(" - Log Directory Size: 12.3 MB   1,235 MB Free   9,877 MB Total \r\n"));
    EXPECT_TRUE(text.endsWith(row("14:05:09", "   ERROR", blanks(20) + "[classLog]checkSizeOfLogs",
                                  "Err.Number = 70 Err.Description = Permission denied")));
    // The read-only file is the only error; files and folders that are passed over report nothing.
    EXPECT_EQ(text.count("Err.Number"), 1);
}
