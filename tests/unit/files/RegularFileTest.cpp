/*
 * Checks that openRegularFileForReading opens a regular file, directly or through a symbolic link,
 * and turns other paths down with a reason text. The first test reads the content back by both
 * routes. The second runs a table of paths through that function and then through
 * RegularFile::openForReading, so the two ways in must agree on each path.
 */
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

    const QString link = dir.filePath(QStringLiteral("to-a.txt"));
    ASSERT_TRUE(QFile::link(path, link));
    QFile throughLink(link);
    ASSERT_TRUE(platform::openRegularFileForReading(throughLink));
    EXPECT_EQ(throughLink.readAll(), QByteArray("line\n"));
}

// Nothing but a regular file is opened, a link to one too, and nothing waits: a FIFO without a
// writer (or a link to it), a folder, a device, a file that is not there, no name at all.
TEST(RegularFile, RefusesEverythingElseWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    ASSERT_TRUE(mvxtest::makeFifo(fifo));
    const QString toFifo = dir.filePath(QStringLiteral("to-fifo"));
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    // notRegular parts a path that leads to the wrong kind of thing from one that leads to
    // nothing: the last two rows have false here and must report missing() instead.
    const struct {
        QString path;
        bool notRegular;
        QString text;
    } cases[] = {
        {fifo, true, QStringLiteral("it is a FIFO, not a regular file")},
        {toFifo, true, QStringLiteral("it is a FIFO, not a regular file")},
        {dir.path(), true, QStringLiteral("it is a folder, not a file")},
        {QStringLiteral("/dev/null"), true, QStringLiteral("it is a device, not a regular file")},
        {dir.filePath(QStringLiteral("none")), false, QStringLiteral("No such file or directory")},
        {QString(), false, QStringLiteral("No such file or directory")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Starts as true, so a call that never gets as far as the assignment fails the
        // EXPECT_FALSE below.
        bool opened = true;
        QString why;
        // A plain open of a FIFO for reading blocks until a writer comes, so the call runs under a
        // time limit.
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
