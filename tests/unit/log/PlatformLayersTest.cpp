// The real Linux forms of the layers the log stands on.
#include "platform/clock/SystemClock.h"
#include "platform/debugoutput/StreamDebugOutput.h"
#include "platform/diskspace/StatvfsDiskSpace.h"
#include "platform/launcher/XdgDocumentLauncher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

TEST(PlatformLayers, DiskSpaceOfAFolderAndOfAMissingPath)
{
    QTemporaryDir dir;
    const auto info = platform::StatvfsDiskSpace().query(dir.path());
    ASSERT_TRUE(info.has_value());
    EXPECT_GT(info->totalBytes, 0u);
    EXPECT_LE(info->availableBytes, info->totalBytes);
    // A path that does not exist and an empty path both give no value, rather than sizes of zero.
    EXPECT_FALSE(platform::StatvfsDiskSpace().query(dir.path() + "/missing/deeper").has_value());
    EXPECT_FALSE(platform::StatvfsDiskSpace().query(QString()).has_value());
}

TEST(PlatformLayers, ClockSecondsSinceMidnightFollowNow)
{
    platform::SystemClock clock;
    const QDateTime before = clock.now();
    const float seconds = clock.secondsSinceMidnight();
    const QDateTime after = clock.now();
    // The seconds fall back to 0 at midnight, so the comparison only holds when both readings are
    // from the same day.
    if (before.date() == after.date()) {  // not across midnight
        // Late in the day single precision has steps of about 0.008 seconds, so a margin of 0.01
        // covers the rounding.
        EXPECT_GE(seconds + 0.01f, before.time().msecsSinceStartOfDay() / 1000.0f);
        EXPECT_LE(seconds - 0.01f, after.time().msecsSinceStartOfDay() / 1000.0f);
    }
}

TEST(PlatformLayers, DebugOutputAppendsOneLinePerMessageToTheNamedFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("debug.txt");
    // The variable names the target file. It is set before the output is built and removed after
    // the last write, so that later tests do not inherit it.
    qputenv(platform::StreamDebugOutput::kFileVariable, QFile::encodeName(target));
    platform::StreamDebugOutput output;
    output.write(QStringLiteral("Movarex:([modMain]Main) Ren\u00e9e"));
    // "\r" and "\n" each turn into one blank, hence the two blanks in the expected text. A message
    // can therefore never take more than one line.
    output.write(QStringLiteral("two\r\nlines"));
    qunsetenv(platform::StreamDebugOutput::kFileVariable);
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QStringLiteral("Movarex:([modMain]Main) Ren\u00e9e\ntwo  lines\n"));
}

namespace {

// An opener that records its arguments, one per line, so the test sees exactly what it was given.
QString makeRecordingOpener(const QTemporaryDir& dir)
{
    const QString script = dir.filePath("opener.sh");
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The arguments go to a temporary name that is then renamed, so the waiting test never reads a
    // half-written record.
    file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.tmp\"\n"
               "mv \"$0.args.tmp\" \"$0.args\"\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return script;
}

// The launched opener runs on its own, so the test looks every 20 ms for up to 20 seconds. On
// timeout the result is empty and the caller's comparison fails.
QString waitForFile(const QString& path)
{
    QDeadlineTimer deadline(20'000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace

TEST(PlatformLayers, LauncherPassesThePathAsOneArgumentWithoutAShell)
{
    // In the build folder: a temporary folder may sit on a filesystem that runs no programs.
    QTemporaryDir dir(QDir::currentPath() + "/launcher-XXXXXX");
    const QString opener = makeRecordingOpener(dir);
    ASSERT_FALSE(opener.isEmpty());
    // The name holds a blank, a semicolon, a command substitution and both kinds of quotes. A
    // shell would split it or create "pwned"; passed as one argument, it is recorded as a single
    // line.
    const QString path = dir.filePath("my log; $(touch pwned) 'x\".LOG");
    platform::XdgDocumentLauncher launcher(opener);
    ASSERT_TRUE(launcher.open(path));
    EXPECT_EQ(waitForFile(opener + ".args"), path + "\n");
    EXPECT_FALSE(QFile::exists("pwned"));
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));

    // The old record has to go, or waitForFile would return it at once instead of waiting for the
    // second launch.
    QFile::remove(opener + ".args");
    // A relative name starting with a dash gets "./" in front, so that the opener cannot take it
    // for an option.
    ASSERT_TRUE(launcher.open("-rf.LOG"));
    EXPECT_EQ(waitForFile(opener + ".args"), "./-rf.LOG\n");
}

// Covers an absolute path that does not exist and a bare name that the search path lacks. Both
// make open return false.
TEST(PlatformLayers, LauncherWithoutAnOpenerFails)
{
    EXPECT_FALSE(platform::XdgDocumentLauncher("/nonexistent/opener").open("/tmp/x.LOG"));
    EXPECT_FALSE(platform::XdgDocumentLauncher("no-such-opener-on-path-xyz").open("/tmp/x.LOG"));
}
