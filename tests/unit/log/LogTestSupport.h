#pragma once
// A run log built on fakes in a temporary program folder, and readers for the files it writes.
#include "platform/app/ProgramInfo.h"
#include "platform/clock/FakeClock.h"
#include "platform/debugoutput/FakeDebugOutput.h"
#include "platform/diskspace/FakeDiskSpace.h"
#include "platform/launcher/FakeDocumentLauncher.h"
#include "support/log/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace logtest {

inline const QByteArray kStars120(120, '*');

// Reads a file as the raw bytes on disk.
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// One expected log line: time, level column (its leading blank included), tag column, indent and text.
inline QByteArray row(const char* time, const char* level, const QByteArray& tagColumn, const QByteArray& text)
{
    return QByteArray(time) + level + ":(" + tagColumn + ") " + text + "\r\n";
}

inline QByteArray blanks(int n) { return QByteArray(n, ' '); }

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        platform::ProgramInfo::overrideProgramBaseName(QStringLiteral("Movarex"));
        platform::ProgramInfo::overrideArguments({});
        clock = std::make_shared<platform::FakeClock>(QDateTime(QDate(2010, 10, 25), QTime(14, 5, 9)));
        disk = std::make_shared<platform::FakeDiskSpace>(1'234'567'890ULL, 9'876'543'210ULL);
        debug = std::make_shared<platform::FakeDebugOutput>();
        launcher = std::make_shared<platform::FakeDocumentLauncher>();
    }
    void TearDown() override
    {
        mvx::releaseGLog();
        platform::ProgramInfo::clearOverrides();
    }

    mvx::LogEnvironment environment(const QString& programFolder = QString()) const
    {
        mvx::LogEnvironment env;
        env.programFolder = programFolder.isEmpty() ? dir.path() : programFolder;
        env.clock = clock;
        env.diskSpace = disk;
        env.debugOutput = debug;
        env.launcher = launcher;
        return env;
    }
    mvx::classLog& makeLog() { return mvx::resetGLog(environment()); }

    QString logsDir() const { return dir.path() + QStringLiteral("/LOGS"); }

    // Header as written when a file is opened for the given start text.
    static QByteArray header(const char* started)
    {
        const platform::ProgramVersion v = platform::ProgramInfo::version();
        return "\r\n" + kStars120 + "\r\nMovarex Version: " + QByteArray::number(v.major) + '.' +
               QByteArray::number(v.minor) + '.' + QByteArray::number(v.revision) + "   Started: " + started +
               "\r\n" + kStars120 + "\r\n";
    }

    QTemporaryDir dir;
    std::shared_ptr<platform::FakeClock> clock;
    std::shared_ptr<platform::FakeDiskSpace> disk;
    std::shared_ptr<platform::FakeDebugOutput> debug;
    std::shared_ptr<platform::FakeDocumentLauncher> launcher;
};

} // namespace logtest
