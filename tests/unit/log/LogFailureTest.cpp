// A log that cannot write loses its lines and nothing else; dumps of files and commands.
#include "LogTestSupport.h"

#include "platform/text/Ansi.h"

using namespace logtest;

// The program folder given to the log is an ordinary file, so each attempt to write fails, yet
// calls return as usual and the nesting depth is still counted.
TEST_F(LogTest, UnwritableFolderLosesLinesQuietly)
{
    // A regular file where the program folder should be: "LOGS" cannot be made, even as root.
    const QString blocker = dir.path() + QStringLiteral("/blocker");
    {
        // The inner block closes the empty file before the log is built on its path.
        QFile file(blocker);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // An argument containing "debug" turns on the copy to the debug output, the only place where
    // this test can still see the lines.
    platform::ProgramInfo::overrideArguments({QStringLiteral("debug")});
    mvx::classLog& log = mvx::resetGLog(environment(blocker));
    log.enterProc(QStringLiteral("[modMain]Main"));
    log.log(QStringLiteral("still running"), mvx::lvlError, QStringLiteral("[modMain]Main"));
    log.exitProc(QStringLiteral("[modMain]Main"));
    log.closeLog();
    EXPECT_FALSE(log.isFileOpen());
    EXPECT_EQ(log.depth(), 0);
    EXPECT_FALSE(QFileInfo::exists(blocker + QStringLiteral("/LOGS")));
    // The copy to the debug output does not depend on the file; a failed open adds one report, never more.
    EXPECT_TRUE(debug->messages.contains(QStringLiteral("Movarex:([modMain]Main) still running")));
    // Four lines are tried and each adds one report: the folder summary from building the log, the
    // Entering line, "still running" and the Exiting line. closeLog adds none.
    EXPECT_EQ(debug->messages.count(QStringLiteral("Movarex:(logToFile) Err.Number = 75 Err.Description = Path/File access error")), 4);
}

// A failed open is not remembered: each later line tries the same file name again, so logging
// resumes once the obstacle is gone.
TEST_F(LogTest, FileThatCannotBeOpenedIsTriedAgainByTheNextLine)
{
    // LOGS has to exist before the log does, because the blocking folder is placed inside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("LOGS")));
    // A folder in the file's place makes the open fail.
    const QString name = logsDir() + QStringLiteral("/Movarex_20101025_140509.LOG");
    // The name must match the fixture's clock, 2010-10-25 14:05:09, or the log would open another
    // file and nothing would fail.
    ASSERT_TRUE(QDir().mkdir(name));
    mvx::classLog& log = makeLog();
    log.log(QStringLiteral("lost line"));
    EXPECT_FALSE(log.isFileOpen());
    ASSERT_TRUE(QDir().rmdir(name));
    log.log(QStringLiteral("kept line"));
    const QByteArray text = readBytes(name);
    // The header belongs to the successful open, so it still comes first although an earlier line
    // was lost.
    EXPECT_TRUE(text.startsWith(header("10/25/2010 2:05:09 PM")));
    EXPECT_FALSE(text.contains("lost line"));
    // The summary is tried once, while the log is built. The open failed then, and the later open
    // does not repeat it.
    EXPECT_FALSE(text.contains("Removing logs"));
    // A call without a tag fills the 45-character tag column with blanks.
    EXPECT_TRUE(text.endsWith(blanks(45) + ") kept line\r\n"));
}

// Each line of the dumped file becomes a VerInfo row tagged with the file's name, after a first
// row with its full path. A path that is not a readable file gives one Warning row.
TEST_F(LogTest, DumpFileCopiesAnsiLinesOrWarns)
{
    mvx::classLog& log = makeLog();
    const QString path = dir.path() + QStringLiteral("/EXMERGE.INI");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The line ends are mixed on purpose. "\n" closes the Name line, the "\r\n" after it makes
        // an empty row, and "Last" gets a row without any line end.
        file.write(platform::toAnsi(QStringLiteral("[EXMERGE]\r\nName=Ren\u00e9e\n\r\nLast")));
    }
    log.dumpFileToLog(path);
    log.dumpFileToLog(dir.path() + QStringLiteral("/MISSING.TXT"));
    log.dumpFileToLog(dir.path());  // a folder is not a file

    // The tag is right-aligned in 45 characters: 28 blanks plus the 17 of "FILE: EXMERGE.INI".
    const QByteArray tag = blanks(28) + "FILE: EXMERGE.INI";
    // The accented letter is the single byte E9 in the log. The literal is split after \xe9
    // because the next letter, e, would otherwise be read as another hex digit.
    const QByteArray expected = row("14:05:09", " VerInfo", tag, "File: " + path.toUtf8()) +
                                row("14:05:09", " VerInfo", tag, "[EXMERGE]") +
                                row("14:05:09", " VerInfo", tag, "Name=Ren\xe9" "e") +
                                row("14:05:09", " VerInfo", tag, "") +
                                row("14:05:09", " VerInfo", tag, "Last") +
                                row("14:05:09", " Warning", blanks(28) + "FILE: MISSING.TXT",
                                    "Cannot find: " + dir.path().toUtf8() + "/MISSING.TXT");
    const QByteArray text = readBytes(log.strLogFile());
    ASSERT_TRUE(text.contains(expected)) << text.toStdString();
    EXPECT_TRUE(text.endsWith("Cannot find: " + dir.path().toUtf8() + "\r\n"));
}

// The last expected row is the dictionary's "ok" entry, so the match at the end of the file also
// proves that the two recordset dumps after it wrote nothing.
TEST_F(LogTest, DumpCommandAndDictionarySkipsValuesWithoutText)
{
    mvx::classLog& log = makeLog();
    const QString tag = QStringLiteral("[t]f");
    // Parameter names are padded to 35 characters (6 + 29 for "@Alias", 3 + 32 for "@On"), and a
    // boolean is written as True.
    log.dumpCommandObject(QStringLiteral("SELECT 1"),
                          {{QStringLiteral("@Alias"), QStringLiteral("jsmith")}, {QStringLiteral("@On"), true}}, tag);
    // A list has no text form, so its entry gets no row at all. An empty QVariant has an empty
    // text, so "ok" is written with nothing after the four blanks.
    log.dumpDictionary({{QStringLiteral("list"), QVariantList{1, 2}}, {QStringLiteral("ok"), QVariant()}}, tag);
    platform::Recordset closed;
    log.dumpRecordsets(closed, tag);
    // This recordset has a field but no rows. Like the closed one, it writes not even the star
    // lines.
    platform::Recordset empty({QStringLiteral("A")}, {});
    log.dumpRecordsets(empty, tag);

    const QByteArray t = blanks(41) + "[t]f";
    const QByteArray stars(80, '*');
    const QByteArray expected = row("14:05:09", " VerInfo", t, stars) +
                                row("14:05:09", " VerInfo", t, "Command Object Dump: SELECT 1") +
                                row("14:05:09", " VerInfo", t, stars) +
                                row("14:05:09", " VerInfo", t, "@Alias" + blanks(29) + "jsmith") +
                                row("14:05:09", " VerInfo", t, "@On" + blanks(32) + "True") +
                                row("14:05:09", " VerInfo", t, stars) +
                                row("14:05:09", "    Info", t, blanks(31) + "ok" + blanks(4));
    EXPECT_TRUE(readBytes(log.strLogFile()).endsWith(expected)) << readBytes(log.strLogFile()).toStdString();
}

TEST_F(LogTest, TheRunLogIsCreatedOnceAndReplacedOnlyByTheHook)
{
    mvx::classLog& first = makeLog();
    // Comparing addresses shows that gLog hands out the log that resetGLog built, not a second one
    // with the same settings.
    EXPECT_EQ(&mvx::gLog(), &first);
    EXPECT_FALSE(mvx::gLog().DebugMode());
    mvx::LogEnvironment env = environment();
    env.debugMode = true;
    EXPECT_TRUE(mvx::resetGLog(env).DebugMode());
    EXPECT_TRUE(mvx::gLog().DebugMode());
}
