/*
 * Checks the rights checker from its arguments to its files: how switches become input name,
 * output name and fix flag, how the program folder is taken from the command line, and how log
 * lines are laid out, cut and written. Most log tests read back through a LogCapture, which has to
 * exist before the first line is logged. The last two tests work on real files in a temporary
 * folder, one driving a CRunLog directly and the other running the application object with no
 * arguments.
 */
#include "LogCapture.h"

#include "rightscheck/app/VeskApp.h"
#include "rightscheck/app/VeskCommandLineInfo.h"
#include "rightscheck/comvalues/WideFormat.h"
#include "tests/common/ansisamples/AnsiSamples.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace vesk;
using vesktest::LogCapture;

namespace {

// One set of arguments with the settings and log messages it must lead to; name only labels a
// failure.
struct CommandLineCase {
    const char* name;
    QStringList arguments;
    QString input;
    QString output;
    bool fix;
    QStringList logged;
};

const QString kFixLine = QStringLiteral("/F parameter forcing Vesk to FIX rights");

} // namespace

TEST(VeskCommandLine, SwitchesByTheirFirstLetter)
{
    // The letter after the slash or dash selects the switch, and the character after it is dropped
    // unread. "/I:a.txt" thus gives a.txt, while "/Iin.txt" loses its first i and gives n.txt.
    // Without a switch the input stays empty and the output is Vesk.out.
    const QList<CommandLineCase> cases = {
        {"none", {}, "", "Vesk.out", false, {}},
        {"input and output", {"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}, "VESKINPUT.TXT", "VESKOUTPUT.TXT", false,
         {"Setting input file to VESKINPUT.TXT", "Setting output file to VESKOUTPUT.TXT"}},
        {"second character dropped", {"/Iin.txt"}, "n.txt", "Vesk.out", false, {"Setting input file to n.txt"}},
        {"dash and lower case", {"-o:res.txt"}, "", "res.txt", false, {"Setting output file to res.txt"}},
        {"fix word", {"/Fix"}, "", "Vesk.out", true, {kFixLine}},
        {"fix lower", {"/f"}, "", "Vesk.out", true, {kFixLine}},
        {"fix dash", {"-F"}, "", "Vesk.out", true, {kFixLine}},
        {"empty names", {"/I:", "/O:"}, "", "", false, {"Setting input file to ", "Setting output file to "}},
        {"later wins", {"/I:a.txt", "/I:b.txt"}, "b.txt", "Vesk.out", false,
         {"Setting input file to a.txt", "Setting input file to b.txt"}},
        {"others ignored", {"/X", "in.txt", "/", "-"}, "", "Vesk.out", false, {}},
        {"quoted value with blanks", {"/I:my list.txt"}, "my list.txt", "Vesk.out", false,
         {"Setting input file to my list.txt"}},
    };
    for (const CommandLineCase& c : cases) {
        // A new capture and a new info object for each case, so neither messages nor settings
        // carry over from the one before.
        LogCapture log;
        CVeskCommandLineInfo info;
        ParseCommandLine(info, c.arguments);
        EXPECT_EQ(info.m_strInputFile, c.input) << c.name;
        EXPECT_EQ(info.m_strOutputFile, c.output) << c.name;
        EXPECT_EQ(info.m_bFix, c.fix) << c.name;
        EXPECT_EQ(log.messages(), c.logged) << c.name;
    }
}

TEST(VeskCommandLine, ProgramDirectoryIsWhatPrecedesTheProgramName)
{
    struct Case {
        std::optional<QString> commandLine;
        bool ok;
        QString directory;
    };
    // The name must end the text, in either case. A leading quote is removed. If the name is
    // followed by more, as in vesk.old, or is only a folder, the result is an empty directory, yet
    // the call still succeeds.
    const QList<Case> cases = {
        {QStringLiteral("vesk"), true, ""},
        {QStringLiteral("/opt/tools/vesk"), true, "/opt/tools/"},
        {QStringLiteral("\"/opt/tools/vesk"), true, "/opt/tools/"},
        {QStringLiteral("./vesk"), true, "./"},
        {QStringLiteral("/opt/Tools/VESK"), true, "/opt/Tools/"},
        {QStringLiteral("/opt/vesk/renamed"), true, ""},
        {QStringLiteral("/opt/tools/vesk.old"), true, ""},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that an empty result can be told from an output that was never set.
        QString directory = QStringLiteral("unchanged");
        EXPECT_EQ(ProgramDirectoryOf(c.commandLine, directory), c.ok) << c.commandLine->toStdString();
        EXPECT_EQ(directory, c.directory) << c.commandLine->toStdString();
    }
    QString directory = QStringLiteral("unchanged");
    // With no command line at all, the call fails and leaves the caller's text alone.
    EXPECT_FALSE(ProgramDirectoryOf(std::nullopt, directory));
    EXPECT_EQ(directory, "unchanged");
}

TEST(VeskRunLog, LinesCarryTimeMessageCodeAndSource)
{
    LogCapture log;
    VESK_LOG(u"Entering CVeskHandler::DoWork()", 0);
    VESK_LOG(formatWideText(u"Could not open output file %s - VESK exiting", QStringLiteral("x/y.out")), 2);
    VESK_LOG(u"CVeskRights::CheckRights() failed", E_FAIL);

    const QByteArray bytes = log.bytes();
    // Equal counts of CR LF and of LF show that no line ends in a bare LF.
    EXPECT_EQ(bytes.count("\r\n"), 3);
    EXPECT_EQ(bytes.count('\n'), 3);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].message, "Entering CVeskHandler::DoWork()");
    EXPECT_EQ(lines[0].code, "00000000");
    EXPECT_TRUE(lines[0].source.endsWith("CommandLineTest.cpp"));
    // This holds because the first two VESK_LOG calls stand on neighbouring lines; keep them
    // together when editing.
    EXPECT_EQ(lines[1].line, lines[0].line + 1);
    EXPECT_EQ(lines[1].message, "Could not open output file x/y.out - VESK exiting");
    EXPECT_EQ(lines[1].code, "00000002");
    // Codes are printed as eight hexadecimal digits, so the negative E_FAIL appears as its 32-bit
    // pattern.
    EXPECT_EQ(lines[2].code, "80004005");
}

TEST(VeskRunLog, ACharacterOutsideTheCodePageCostsOnlyItself)
{
    LogCapture log;
    for (const ansisamples::Sample& s : ansisamples::samples())
        VESK_LOG(formatWideText(u"Checking rights on DN: %s", s.text), 0);

    // Every line keeps its own end and the rest of its text.
    const QList<QByteArray> lines = log.bytes().split('\n');
    // Splitting at every LF leaves one empty piece after the last line, hence one more than there
    // are samples.
    ASSERT_EQ(lines.size(), ansisamples::samples().size() + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    for (qsizetype i = 0; i < ansisamples::samples().size(); ++i) {
        const ansisamples::Sample& s = ansisamples::samples().at(i);
        EXPECT_TRUE(lines.at(i).contains(" Checking rights on DN: " + s.ansi + " Error=[00000000]  ")) << s.name;
        EXPECT_TRUE(lines.at(i).endsWith(") \r")) << s.name;
    }
}

TEST(VeskRunLog, LongMessagesAreCut)
{
    LogCapture log;
    LogLine(QString(1500, u'x'));
    LogLine(QString(1023, u'y'));
    const QList<QByteArray> lines = log.bytes().split('\n');
    // Guards the two index accesses below. The first message is cut from 1500 to 1023 characters,
    // while the second is exactly at the limit and stays whole, so both lines are 1044 bytes long.
    ASSERT_GE(lines.size(), 2);
    // 19 characters of time stamp, a blank, the message, CR.
    EXPECT_EQ(lines[0].size(), 19 + 1 + 1023 + 1);
    EXPECT_TRUE(lines[0].endsWith(QByteArray(1023, 'x') + '\r'));
    EXPECT_EQ(lines[1].size(), 19 + 1 + 1023 + 1);
}

TEST(VeskRunLog, OpenWriteAndClose)
{
    QTemporaryDir dir;
    CRunLog log;
    // Open returns an error number, with 0 for success: 87 for an empty name and 2 for a folder
    // that does not exist. After either, the log is closed and Write gives E_FAIL.
    EXPECT_EQ(log.Open(QString()), 87);
    EXPECT_EQ(log.Write(QStringLiteral("dropped"), true), E_FAIL);
    EXPECT_EQ(log.Open(dir.filePath("missing/VESKLOG.TXT")), 2);
    EXPECT_FALSE(log.IsOpen());

    const QString path = dir.filePath("VESKLOG.TXT");
    ASSERT_EQ(log.Open(path), 0);
    EXPECT_EQ(log.Write(QStringLiteral("first run"), true), 0);
    // With false as second argument no CR LF is added, so the text ends right after the last word.
    EXPECT_EQ(log.Write(QStringLiteral("no line end"), false), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Flushed at every write, so another reader sees it at once.
    EXPECT_EQ(file.readAll(), QByteArray("first run\r\nno line end"));
    // Closed so that the same QFile can be opened again further down to read the new content.
    file.close();

    // A second run starts the file afresh.
    ASSERT_EQ(log.Open(path), 0);
    EXPECT_EQ(log.Write(QStringLiteral("second"), true), 0);
    log.Close();
    EXPECT_EQ(log.Write(QStringLiteral("after close"), true), E_FAIL);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second\r\n"));
}

TEST(VeskApp, WithoutArgumentsWritesTheFailureLineAndEnds)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The output name is relative by default, so the current folder decides where the files go.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    CVeskApp app;
    EXPECT_FALSE(app.InitInstance(QStringList{}));
    // The run log is global and would otherwise stay open in the temporary folder. The old current
    // folder is restored before that folder is deleted.
    gRunLog().Close();
    QDir::setCurrent(previous);

    QFile out(dir.filePath("Vesk.out"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // Even a run that ends at once leaves a result line, with an empty name and 0, each in quotes.
    EXPECT_EQ(out.readAll(), QByteArray("\"\",\"0\"\r\n"));
    // Not started as vesk: the log goes to the current folder.
    QFile log(dir.filePath("VESKLOG.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("No input file name specified - VESK exiting Error=[80004005]"));
}
