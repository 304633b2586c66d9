// A second start of the program while one runs: the second hands over to the first and ends before
// any server check; the first keeps running.
#include "platform/database/DataSource.h"
#include "platform/registry/FileRegistryStore.h"
#include "servercomponents/serverdb/SampleData.h"
#include "tests/common/dialogdriver/DialogDriver.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The same key may be written repeatedly: creating one that exists must also give Ok, and the flag
// is not looked at. A failed assertion leaves only this helper, not the calling test.
void write(platform::RegistryStore& store, const QString& key, const QString& name, const platform::RegistryValue& v)
{
    bool existed = false;
    ASSERT_EQ(store.createKey(key, &existed), platform::RegStatus::Ok);
    ASSERT_EQ(store.writeValue(key, name, v), platform::RegStatus::Ok);
}

// Returns full paths sorted by name. A folder that does not exist yet gives an empty list, so this
// can be polled before the program has created it.
QStringList logFiles(const QString& folder)
{
    QStringList files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.LOG")}, QDir::Files, QDir::Name))
        files << QDir(folder).filePath(name);
    return files;
}

// A file that cannot be opened reads as empty text, which a polling caller takes as "not there
// yet".
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

} // namespace

TEST(HandOver, SecondStartEndsAndTheFirstKeepsRunning)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The program in a folder of its own, so its logs land there.
    const QString program = dir.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(program));
    const QString exe = program + QStringLiteral("/movarex");
    ASSERT_TRUE(QFile::copy(QStringLiteral(MOVAREX_PROGRAM), exe));
    const QString run = dir.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    // The runtime folder is meant to be accessible to its owner alone. Both processes get the same
    // one, so the second start can find the first, while a copy running elsewhere on the machine
    // does not interfere.
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString database = dir.filePath(QStringLiteral("ondrel.db"));
    mvx::createServerDatabase(database, mvx::SchemaGeneration::Old, mvx::SampleOptions{});
    const QString regFile = dir.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg"));
    // Both processes read their settings from this file through MOVAREX_REGISTRY, so the values
    // are written before either one starts.
    platform::FileRegistryStore store(regFile);
    write(store, QStringLiteral("Software\\Telvanor"), QStringLiteral("Version Number"),
          platform::RegistryValue::fromDword(0x00040000));
    write(store, QStringLiteral("Software\\Telvanor"), QStringLiteral("Build Number"),
          platform::RegistryValue::fromDword(0x00040000));
    write(store, QStringLiteral("SOFTWARE\\Telvanor\\SystemParameters\\1.0"), QStringLiteral("QelProgID"),
          platform::RegistryValue::fromText(QStringLiteral("TlDSEx55.TlQelEx55.1")));
    write(store, platform::DataSourceSettings::defaultRegistryKey(), QStringLiteral("Driver"),
          platform::RegistryValue::fromText(QStringLiteral("QSQLITE")));
    write(store, platform::DataSourceSettings::defaultRegistryKey(), QStringLiteral("File"),
          platform::RegistryValue::fromText(database));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the windows exist without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("MOVAREX_REGISTRY"), regFile);

    // Declared after the temporary folder and therefore destroyed before it. If an assertion ends
    // the test early, the QProcess destructor kills the program before its folder is removed.
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProgram(exe);
    first.start();
    // This says only that the process was launched. The log is polled next to learn when its main
    // window is active.
    ASSERT_TRUE(first.waitForStarted());
    const QString logs = program + QStringLiteral("/LOGS");
    // The first instance is up once its window asks for the mail-user source.
    ASSERT_TRUE(mvxtest::waitUntil(
        [&] {
            // The empty check must come first, since last() needs at least one element.
            const QStringList files = logFiles(logs);
            return !files.isEmpty() && readAll(files.last()).contains(QStringLiteral("Entering [frmMain]Form_Activate"));
        },
        30000));
    // Taken before the second start and subtracted from the later list: with {A} before and {A, B}
    // after, B is the second instance's log.
    const QStringList before = logFiles(logs);
    // Log files are named to the second: the second instance gets a file of its own.
    const qint64 startSecond = QDateTime::currentSecsSinceEpoch();
    // If the clock reads 100.9, startSecond is 100 and the wait ends at 101.0. At most one second
    // is needed, so 3000 ms leaves room.
    ASSERT_TRUE(mvxtest::waitUntil([&] { return QDateTime::currentSecsSinceEpoch() > startSecond; }, 3000));

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProgram(exe);
    second.start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    QStringList after = logFiles(logs);
    for (const QString& f : before)
        after.removeAll(f);
    // Exactly one new file must be left, which also makes first() below valid.
    ASSERT_EQ(after.size(), 1);
    const QString secondLog = readAll(after.first());
    // This has to hold for the two absence checks to mean something, because an empty log would
    // pass them as well.
    EXPECT_TRUE(secondLog.contains(QStringLiteral("Entering [modMain]Main")));
    // It ended before any server check and before any window.
    EXPECT_FALSE(secondLog.contains(QStringLiteral("getVersion")));
    EXPECT_FALSE(secondLog.contains(QStringLiteral("[frmMain]")));

    // The first instance does not end by itself, so it is killed, then waited for, so that it no
    // longer uses the folder when that is deleted.
    first.kill();
    first.waitForFinished(10000);
}
