// Opening a file named from outside: a regular file is read, anything else is refused at once with a
// reason, and a FIFO never makes the open wait for a writer.
#include "platform/files/RegularFile.h"
#include "tests/common/fifo/Fifo.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

TEST(RegularFile, ReadsARegularFileAndRefusesEverythingElseWithAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("plain.csv"));
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a,b\n");
    }
    const QString fifo = dir.filePath(QStringLiteral("pipe.csv"));
    ASSERT_TRUE(mvxtest::makeFifo(fifo));
    ASSERT_TRUE(QFile::link(plain, dir.filePath(QStringLiteral("to-plain.csv"))));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath(QStringLiteral("to-pipe.csv"))));

    struct Case {
        const char* name;
        QString path;
        QString reason;  // empty: opened
    };
    const Case cases[] = {
        {"regular file", plain, QString()},
        {"link to a regular file", dir.filePath(QStringLiteral("to-plain.csv")), QString()},
        {"missing", dir.filePath(QStringLiteral("missing.csv")), QStringLiteral("No such file or directory")},
        {"empty name", QString(), QStringLiteral("No such file or directory")},
        {"folder", dir.path(), QStringLiteral("it is a folder, not a file")},
        {"FIFO", fifo, QStringLiteral("it is a FIFO, not a regular file")},
        {"link to a FIFO", dir.filePath(QStringLiteral("to-pipe.csv")), QStringLiteral("it is a FIFO, not a regular file")},
        {"device", QStringLiteral("/dev/null"), QStringLiteral("it is a device, not a regular file")},
    };
    mvxtest::FifoWatchdog watchdog(fifo, 2s);
    for (const Case& c : cases) {
        QFile file;
        QString reason = QStringLiteral("untouched");
        const bool opened = platform::openRegularFileForReading(file, c.path, &reason);
        EXPECT_EQ(opened, c.reason.isEmpty()) << c.name;
        EXPECT_EQ(file.isOpen(), opened) << c.name;
        if (opened) {
            EXPECT_EQ(reason, QStringLiteral("untouched")) << c.name;
            EXPECT_EQ(file.readAll(), QByteArray("a,b\n")) << c.name;
        } else {
            EXPECT_EQ(reason, c.reason) << c.name;
        }
    }
    EXPECT_FALSE(watchdog.releasedABlockedReader());
}

} // namespace
