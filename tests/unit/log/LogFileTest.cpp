// What the run log writes into its file: header, columns, nesting, timing, dumps, new files.
#include "LogTestSupport.h"

#include "platform/text/Ansi.h"
#include "tests/common/ansisamples/AnsiSamples.h"

using namespace logtest;
using mvx::classLog;

namespace {

// The tag has 25 characters, so 20 blanks fill the column of 45.
const QByteArray kSizeTag = blanks(20) + "[classLog]checkSizeOfLogs";
// The date is one month before the fixture's clock. The sizes are the fake disk's bytes in
// millions, rounded: 1,234,567,890 gives 1,235 and 9,876,543,210 gives 9,877. The text ends with a
// blank, which the comparison needs.
const QByteArray kSummary =
    "Removing logs older than 9/25/2010 2:05:09 PM - Log Directory Size: 0. MB   1,235 MB Free   9,877 MB Total ";

} // namespace

// One run with two nested procedures is compared with the whole file, so any change of column
// width, indent, rounding or line order shows here.
TEST_F(LogTest, WritesTheRunByteForByte)
{
    classLog& log = makeLog();
    EXPECT_EQ(log.strLogFile(), logsDir() + "/Movarex_20101025_140509.LOG");

    const QString a = QStringLiteral("[modMain]Main");
    const QString b = QStringLiteral("[frmMain]Form_Load");
    // These 50 characters are cut to the first 45 in the tag column, so the expected row ends in
    // E1234.
    const QString longTag = QStringLiteral("A123456789B123456789C123456789D123456789E123456789");
    log.enterProc(a);
    // The inner procedure starts at 14:05:09.250, which is 50709.25 seconds after midnight.
    clock->setNow(QDateTime(QDate(2010, 10, 25), QTime(14, 5, 9, 250)));
    log.enterProc(b);
    log.log(QStringLiteral("Loading"), mvx::lvlWarning, b);
    log.log(QStringLiteral("no tag"));
    log.logError(longTag, mvx::AppError(5, QStringLiteral("Invalid procedure call")));
    // The empty QVariant stands for a field without a value. Its row keeps the padded field name
    // and has nothing after it.
    platform::Recordset rs({QStringLiteral("Alias"), QStringLiteral("DirectoryID")},
                           {{QStringLiteral("jsmith"), QVariant()}, {QStringLiteral("mdoe"), QStringLiteral("0A1B")}});
    log.dumpRecordsets(rs, b);
    // The dump walks the recordset to its end and leaves it there, so a caller that wants the rows
    // afterwards has to move back first.
    EXPECT_TRUE(rs.eof());
    log.dumpDictionary({{QStringLiteral("Name"), QStringLiteral("Jane")}, {42, 3.5}}, b);
    // Times are held in single precision, which near 50709 has steps of 1/256 second. 50709.266
    // becomes 50709.265625, so the elapsed time is 0.015625 rather than 0.016, while the End value
    // is shortened to 50709.27.
    clock->setNow(QDateTime(QDate(2010, 10, 25), QTime(14, 5, 9, 266)));
    log.exitProc(b);
    clock->setNow(QDateTime(QDate(2010, 10, 25), QTime(14, 5, 23)));
    log.exitProc(a);

    const QByteArray tagA = blanks(32) + "[modMain]Main";
    const QByteArray tagB = blanks(27) + "[frmMain]Form_Load";
    // The indent is two blanks for each open procedure, so lines logged inside both get four.
    // Entering and Exiting lines take the indent outside their own call: none for the outer, two
    // for the inner.
    const QByteArray in4 = blanks(4);
    const QByteArray stars80(80, '*');
    const QByteArray dashes80(80, '-');
    // Recordset field names are padded to 36 characters (5 + 31 for "Alias", 11 + 25 for
    // "DirectoryID"). Dictionary keys are right-aligned in 33 (29 + 4 for "Name", 31 + 2 for "42")
    // and followed by four blanks.
    const QByteArray expected =
        header("10/25/2010 2:05:09 PM") +                                   //
        row("14:05:09", "    Info", kSizeTag, kSummary) +                   //
        row("14:05:09", "    Info", tagA, "Entering [modMain]Main_0") +     //
        row("14:05:09", "    Info", tagB, "  Entering [frmMain]Form_Load_0") +
        row("14:05:09", " Warning", tagB, in4 + "Loading") +                //
        row("14:05:09", "    Info", blanks(45), in4 + "no tag") +           //
        row("14:05:09", "   ERROR", "A123456789B123456789C123456789D123456789E1234",
            in4 + "Err.Number = 5 Err.Description = Invalid procedure call") +
        row("14:05:09", " VerInfo", tagB, in4 + stars80) +                  //
        row("14:05:09", " VerInfo", tagB, in4 + "Object Recordset Dump") +  //
        row("14:05:09", " VerInfo", tagB, in4 + stars80) +                  //
        row("14:05:09", " VerInfo", tagB, in4 + "Alias" + blanks(31) + "jsmith") +
        row("14:05:09", " VerInfo", tagB, in4 + "DirectoryID" + blanks(25)) +
        row("14:05:09", " VerInfo", tagB, in4 + dashes80) +                 //
        row("14:05:09", " VerInfo", tagB, in4 + "Alias" + blanks(31) + "mdoe") +
        row("14:05:09", " VerInfo", tagB, in4 + "DirectoryID" + blanks(25) + "0A1B") +
        row("14:05:09", " VerInfo", tagB, in4 + dashes80) +                 //
        row("14:05:09", "    Info", tagB, in4 + blanks(29) + "Name" + blanks(4) + "Jane") +
        row("14:05:09", "    Info", tagB, in4 + blanks(31) + "42" + blanks(4) + "3.5") +
        row("14:05:09", "    Info", tagB,
            "  Exiting [frmMain]Form_Load_0 Start: 50709.25 End: 50709.27 - Elapsed: 0.015625") +
        row("14:05:23", "    Info", tagA, "Exiting [modMain]Main_0 Start: 50709 End: 50723 - Elapsed: 14.0");
    // Both sides become std::string so that a mismatch is printed as readable text.
    EXPECT_EQ(readBytes(log.strLogFile()).toStdString(), expected.toStdString());
    EXPECT_EQ(log.depth(), 0);
}

// Each sample is followed by a plain line. If a character the code page lacks cost more than
// itself, the rest of its line or the line after it would be missing.
TEST_F(LogTest, ACharacterOutsideTheCodePageCostsOnlyItself)
{
    classLog& log = makeLog();
    const QString tag = QStringLiteral("[modX]names");
    QByteArray expected = header("10/25/2010 2:05:09 PM") + row("14:05:09", "    Info", kSizeTag, kSummary);
    for (const ansisamples::Sample& s : ansisamples::samples()) {
        log.log(QStringLiteral("Name: ") + s.text, mvx::lvlWarning, tag);
        log.log(QStringLiteral("next line"), mvx::lvlInfo, tag);
        // The expected text grows with each sample and is compared once at the end, so the order
        // of the rows is checked as well.
        expected += row("14:05:09", " Warning", blanks(34) + "[modX]names", "Name: " + s.ansi) +
                    row("14:05:09", "    Info", blanks(34) + "[modX]names", "next line");
    }
    EXPECT_EQ(readBytes(log.strLogFile()).toStdString(), expected.toStdString());
}

// The number after a tag counts the calls of that procedure still open: _0 for the outer, _1 for
// the inner. An exit finds the latest open call with its tag.
TEST_F(LogTest, RecursiveCallsCloseLastInFirstOutAndUnknownExitHasNoTiming)
{
    classLog& log = makeLog();
    const QString tag = QStringLiteral("[modX]walk");
    log.enterProc(tag);
    clock->advanceMs(1000);
    log.enterProc(tag);
    clock->advanceMs(500);
    log.exitProc(tag);  // closes the inner call, opened 0.5 s ago
    log.exitProc(tag);
    // This tag was never entered. The exit line shows _-1 and no times, and the depth stays at 0
    // instead of going negative, however often it is repeated.
    log.exitProc(QStringLiteral("[modX]never"));
    log.exitProc(QStringLiteral("[modX]never"));
    EXPECT_EQ(log.depth(), 0);

    const QList<QByteArray> lines = readBytes(log.strLogFile()).split('\n');
    // The header takes pieces 0 to 3 and the summary piece 4. Six procedure lines follow as 5 to
    // 10, and the last line end leaves an empty piece 11, which makes 12. Each piece keeps its
    // "\r" because only "\n" splits.
    ASSERT_GE(lines.size(), 12);
    EXPECT_TRUE(lines[5].endsWith(") Entering [modX]walk_0\r"));
    EXPECT_TRUE(lines[6].endsWith(")   Entering [modX]walk_1\r"));
    // The inner call ran from 50710 to 50710.5. The outer one started a second earlier, at 50709,
    // hence 0.5 and 1.5.
    EXPECT_TRUE(lines[7].endsWith(")   Exiting [modX]walk_1 Start: 50710 End: 50710.5 - Elapsed: 0.5\r"));
    EXPECT_TRUE(lines[8].endsWith(") Exiting [modX]walk_0 Start: 50709 End: 50710.5 - Elapsed: 1.5\r"));
    EXPECT_TRUE(lines[9].endsWith(") Exiting [modX]never_-1\r"));
    EXPECT_TRUE(lines[10].endsWith(") Exiting [modX]never_-1\r"));
}

// Start and End are seconds since midnight, so End is the smaller here. A plain difference would
// be 1 - 86399.5 = -86398.5; with the day's 86400 seconds added it is 1.5.
TEST_F(LogTest, ElapsedTimeIsRightAcrossMidnight)
{
    clock->setNow(QDateTime(QDate(2010, 10, 25), QTime(23, 59, 59, 500)));
    classLog& log = makeLog();
    log.enterProc(QStringLiteral("[modMain]Main"));
    clock->setNow(QDateTime(QDate(2010, 10, 26), QTime(0, 0, 1)));
    log.exitProc(QStringLiteral("[modMain]Main"));
    EXPECT_TRUE(readBytes(log.strLogFile()).endsWith("Exiting [modMain]Main_0 Start: 86399.5 End: 1 - Elapsed: 1.5\r\n"));
}

// Entering is written when the scope is built and Exiting when it is destroyed. After dismiss the
// destruction writes no exit line.
TEST_F(LogTest, ProcScopeWritesNoExitLineWhenDismissed)
{
    // The scopes are given no log and write to gLog, so it has to be set up first.
    makeLog();
    {
        mvx::ProcScope scope(QStringLiteral("[modA]kept"));
        scope.log(QStringLiteral("inside"));
    }
    {
        mvx::ProcScope scope(QStringLiteral("[modA]left"));
        scope.dismiss();
    }
    const QByteArray text = readBytes(mvx::gLog().strLogFile());
    EXPECT_TRUE(text.contains(")   inside\r\n"));
    EXPECT_TRUE(text.contains("Exiting [modA]kept_0"));
    EXPECT_TRUE(text.contains("Entering [modA]left_0"));
    EXPECT_FALSE(text.contains("Exiting [modA]left"));
}

// Runs every filter against every level. The filter is not a threshold: 2 lets all four levels
// through, while 3 drops level 3.
TEST_F(LogTest, LevelFilter)
{
    struct Case {
        qint32 filter;
        const char* written;  // which of the levels 0..3 reach the file
    };
    // Each string has one place per level, and '-' means dropped. For filter 1, "-12-" says that
    // levels 0 and 3 stay out of the file. Filter 0 gives the same result.
    const Case cases[] = {{0, "-12-"}, {1, "-12-"}, {2, "0123"}, {3, "012-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        classLog& log = makeLog();
        log.setNLogLevel(c.filter);
        for (int level = 0; level < 4; ++level)
            log.log(QStringLiteral("level %1 line").arg(level), level, QStringLiteral("[t]f"));
        const QByteArray text = readBytes(log.strLogFile());
        // The digit in the searched text is built from the level, so the check matches exactly the
        // line logged for it.
        for (int level = 0; level < 4; ++level)
            EXPECT_EQ(text.contains(QByteArray("level ") + char('0' + level) + " line"), c.written[level] != '-')
                << "level " << level;
        // The clock stands still, so the next case gets the same file name. Lines left from this
        // case would then be found in the next one.
        QFile::remove(log.strLogFile());
    }
}

// The level has to be one of 0 to 3. Any line logged with 7 is lost, and an error row with the tag
// logToFile takes its place; the caller sees no exception.
TEST_F(LogTest, UnknownLevelIsReportedInsteadOfWritten)
{
    classLog& log = makeLog();
    log.log(QStringLiteral("odd level"), 7, QStringLiteral("[t]f"));
    const QByteArray text = readBytes(log.strLogFile());
    EXPECT_FALSE(text.contains("odd level"));
    EXPECT_TRUE(text.endsWith(row("14:05:09", "   ERROR", blanks(36) + "logToFile",
                                  "Err.Number = 9 Err.Description = Subscript out of range")));
}

// The copy to the debug output is made before the level filter, so lines that never reach the file
// are still copied.
TEST_F(LogTest, DebugEchoCopiesEveryCallBeforeTheFilter)
{
    struct Case {
        QStringList arguments;
        bool echo;
    };
    // One argument has to contain "debug" in any case, anywhere in it: "/Debug" and "nodebug"
    // count. "deb" and "ug" do not, because arguments are not joined before the search.
    const Case cases[] = {{{QStringLiteral("DEBUG")}, true},      {{QStringLiteral("/Debug")}, true},
                          {{QStringLiteral("x"), QStringLiteral("nodebug")}, true},
                          {{QStringLiteral("deb"), QStringLiteral("ug")}, false}, {{}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        // The arguments are set before the log is built, since the summary written while building
        // it is already the first expected copy.
        platform::ProgramInfo::overrideArguments(c.arguments);
        debug->messages.clear();
        classLog& log = makeLog();
        log.setNLogLevel(1);  // drops Info and VerInfo from the file
        log.log(QStringLiteral("hidden info"), mvx::lvlInfo, QStringLiteral("[modA]f"));
        log.log(QStringLiteral("hidden verbose"), mvx::lvlVerInfo, QString());
        log.log(QStringLiteral("a warning"), mvx::lvlWarning, QStringLiteral("[modA]f"));
        // Copies carry the program name and the bare tag without padding, so an empty tag shows as
        // "()". No header and no level appear in them.
        const QStringList expected =
            c.echo ? QStringList{QStringLiteral("Movarex:([classLog]checkSizeOfLogs) ") + QString::fromLatin1(kSummary),
                                 QStringLiteral("Movarex:([modA]f) hidden info"), QStringLiteral("Movarex:() hidden verbose"),
                                 QStringLiteral("Movarex:([modA]f) a warning")}
                   : QStringList{};
        EXPECT_EQ(debug->messages, expected);
        const QByteArray text = readBytes(log.strLogFile());
        EXPECT_FALSE(text.contains("hidden"));
        EXPECT_TRUE(text.contains("a warning"));
        // Removed for the next case, which uses the same name and must not find this case's
        // warning.
        QFile::remove(log.strLogFile());
    }
}

// File names are exact to the second only. A second log with the same name appends to the file,
// adding its own header and summary, and keeps what the first run wrote.
TEST_F(LogTest, TwoRunsInTheSameSecondShareTheFile)
{
    QString first;
    {
        // A local log instead of gLog, so that the end of the block destroys the first run before
        // the second begins.
        classLog log(environment());
        log.log(QStringLiteral("first run"));
        first = log.strLogFile();
    }
    classLog second(environment());
    EXPECT_EQ(second.strLogFile(), first);
    second.log(QStringLiteral("second run"));
    const QByteArray summary = row("14:05:09", "    Info", kSizeTag, kSummary);
    // The second run's summary counts the first run's file in the folder size (it is tiny: 0.).
    const QByteArray expected = header("10/25/2010 2:05:09 PM") + summary +
                                row("14:05:09", "    Info", blanks(45), "first run") +
                                header("10/25/2010 2:05:09 PM") + summary +
                                row("14:05:09", "    Info", blanks(45), "second run");
    EXPECT_EQ(readBytes(first).toStdString(), expected.toStdString());
}

// Viewing hands the file to the launcher and ends writing to it, so the file on screen no longer
// changes.
TEST_F(LogTest, ViewedFileGetsNoMoreLinesAndTheNextLineStartsANewFile)
{
    classLog& log = makeLog();
    log.enterProc(QStringLiteral("[frmMain]mnuViewLog_Click"));
    const QString viewed = log.strLogFile();
    clock->advanceMs(1000);
    log.viewCurrentLogFile();
    EXPECT_EQ(launcher->opened, QStringList{viewed});
    const QByteArray atView = readBytes(viewed);
    EXPECT_TRUE(atView.endsWith("Entering [frmMain]mnuViewLog_Click_0\r\n"));

    // The new name is taken when the file is viewed; the next line opens it with its own header.
    const QString next = log.strLogFile();
    // The name holds the second of viewing, 14:05:10. The file is opened a second later, so its
    // header says 2:05:11.
    EXPECT_EQ(next, logsDir() + "/Movarex_20101025_140510.LOG");
    EXPECT_FALSE(QFile::exists(next));
    clock->advanceMs(1000);
    // The open call outlives the change of file: its exit is timed from the entry noted in the
    // viewed file, 50711 - 50709 = 2.0.
    log.exitProc(QStringLiteral("[frmMain]mnuViewLog_Click"));
    EXPECT_EQ(readBytes(viewed), atView);
    EXPECT_EQ(readBytes(next).toStdString(),
              (header("10/25/2010 2:05:11 PM") +
               row("14:05:11", "    Info", blanks(20) + "[frmMain]mnuViewLog_Click",
                   "Exiting [frmMain]mnuViewLog_Click_0 Start: 50709 End: 50711 - Elapsed: 2.0"))
                  .toStdString());
}

TEST_F(LogTest, CloseLogStartsANewFileAndKeepsTheIndent)
{
    classLog& log = makeLog();
    log.enterProc(QStringLiteral("[modMain]Main"));
    const QString closed = log.strLogFile();
    // Without this step the new name would carry the same second as the closed file, and the lines
    // would go on in it.
    clock->advanceMs(1000);
    log.closeLog();
    EXPECT_FALSE(log.isFileOpen());
    log.log(QStringLiteral("after close"));
    EXPECT_NE(log.strLogFile(), closed);
    EXPECT_FALSE(readBytes(closed).contains("after close"));
    // The procedure is still open after closeLog, so the line in the new file keeps its two blanks
    // of indent.
    EXPECT_TRUE(readBytes(log.strLogFile()).endsWith(blanks(45) + ")   after close\r\n"));
    // Closing, unlike viewing, shows the file to nobody.
    EXPECT_TRUE(launcher->opened.isEmpty());
}
