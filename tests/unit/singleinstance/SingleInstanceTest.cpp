// Two real instances of a small program that uses the guard, and the guard's folder rules.
#include "platform/singleinstance/SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    std::unique_ptr<QProcess> startProbe()
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        p->setProcessEnvironment(env);
        p->setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/mvx_instance_probe"));
        p->setProcessChannelMode(QProcess::SeparateChannels);
        p->start();
        EXPECT_TRUE(p->waitForStarted(10'000)) << p->errorString().toStdString();
        return p;
    }

    // The next line the probe prints, or "" when none comes within the limit.
    static QByteArray nextLine(QProcess& p)
    {
        while (!p.canReadLine()) {
            if (!p.waitForReadyRead(20'000))
                return {};
        }
        return p.readLine().trimmed();
    }

    static void finish(QProcess& p)
    {
        if (!p.waitForFinished(20'000)) {
            p.kill();
            p.waitForFinished();
        }
    }

    QTemporaryDir runtime_;
};

TEST_F(SingleInstanceTest, SecondInstanceHandsOverAndEnds)
{
    auto first = startProbe();
    ASSERT_EQ(nextLine(*first), QByteArray("first"));

    auto second = startProbe();
    EXPECT_EQ(nextLine(*second), QByteArray("second"));
    finish(*second);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAll(), QByteArray()); // never came back from the hand-over

    EXPECT_EQ(nextLine(*first), QByteArray("activated"));
    finish(*first);
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(SingleInstanceTest, InstanceThatDiedLeavesNothingInTheWay)
{
    auto dead = startProbe();
    ASSERT_EQ(nextLine(*dead), QByteArray("first"));
    dead->kill(); // no clean-up: lock and socket files stay behind
    finish(*dead);
    ASSERT_TRUE(QFileInfo::exists(runtime_.path() + QStringLiteral("/mvx_instance_probe.socket")));

    auto next = startProbe();
    ASSERT_EQ(nextLine(*next), QByteArray("first"));
    auto later = startProbe();
    EXPECT_EQ(nextLine(*later), QByteArray("second"));
    finish(*later);
    EXPECT_EQ(later->exitCode(), 0);
    EXPECT_EQ(nextLine(*next), QByteArray("activated"));
    finish(*next);
}

TEST_F(SingleInstanceTest, SecondInstanceEndsEvenWhenTheFirstDoesNotAnswer)
{
    // The lock is held by a guard in this process whose event loop never runs while the probe asks.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
    platform::SingleInstanceGuard holder(QStringLiteral("mvx_instance_probe"));
    ASSERT_EQ(holder.claim(), platform::SingleInstanceGuard::Role::First);

    auto second = startProbe();
    EXPECT_EQ(nextLine(*second), QByteArray("second"));
    finish(*second);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(second->readAll(), QByteArray());
}

TEST(SingleInstanceFolder, SharedTmpFolderMustBePrivate)
{
    const QByteArray oldXdg = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    const QString key = QStringLiteral("mvx-guard-test-%1").arg(getpid());
    const QString expected = QStringLiteral("/tmp/%1-%2").arg(key).arg(geteuid());

    QString error;
    EXPECT_EQ(platform::SingleInstanceGuard::runtimeFolder(key, &error), expected);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Opened up by someone: refused, and the guard runs unguarded instead of trusting it.
    chmod(QFile::encodeName(expected).constData(), 0777);
    EXPECT_TRUE(platform::SingleInstanceGuard::runtimeFolder(key, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    platform::SingleInstanceGuard guard(key);
    EXPECT_EQ(guard.claim(), platform::SingleInstanceGuard::Role::Unguarded);

    rmdir(QFile::encodeName(expected).constData());
    if (!oldXdg.isNull())
        qputenv("XDG_RUNTIME_DIR", oldXdg);
}

} // namespace
