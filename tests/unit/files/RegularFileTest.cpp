#include "platform/files/RegularFile.h"
#include "tests/common/fifo/Fifo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <unistd.h>

using platform::RegularFile;

namespace {

TEST(RegularFile, OpensARegularFileForBlockingReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("line\n");
    f.close();

    QFile read(path);
    ASSERT_TRUE(platform::openRegularFileForReading(read));
    EXPECT_EQ(read.readAll(), QByteArray("line\n"));
}

// Nothing but a regular file is opened, and nothing waits: a FIFO without a writer, a folder, a
// device, a file that is not there.
TEST(RegularFile, RefusesEverythingElseWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_TRUE(mvxtest::makeFifo(fifo));
    const struct {
        QString path;
        bool notRegular;
        QString text;
    } cases[] = {
        {fifo, true, QStringLiteral("not a regular file")},
        {dir.path(), true, QStringLiteral("not a regular file")},
        {QStringLiteral("/dev/null"), true, QStringLiteral("not a regular file")},
        {dir.filePath(QStringLiteral("none")), false, QStringLiteral("No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        bool opened = true;
        QString why;
        EXPECT_TRUE(mvxtest::endsWithin(5000, fifo, [&] {
            QFile file(c.path);
            opened = platform::openRegularFileForReading(file, &why);
        }));
        EXPECT_FALSE(opened);
        EXPECT_EQ(why, c.text);
        const RegularFile file = RegularFile::openForReading(c.path);
        EXPECT_FALSE(file.isOpen());
        EXPECT_EQ(file.notRegular(), c.notRegular);
        EXPECT_EQ(file.missing(), !c.notRegular);
    }
}

} // namespace
