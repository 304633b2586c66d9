/*
 * Runs the handler over real files in a temporary folder and checks what it leaves behind: the
 * result file, the run log and the return code. A scripted rights object, handed over through a
 * factory, takes the place of the directory, so a test picks the answers by replacing one function
 * and afterwards reads which lines were asked. The fixture's run() ties input file, output file
 * and script together. The last test feeds the line reader alone from a memory buffer.
 */
#include "LogCapture.h"

#include "platform/text/Ansi.h"
#include "rightscheck/comvalues/CBstr.h"
#include "rightscheck/handler/InputLineReader.h"
#include "rightscheck/handler/VeskHandler.h"
#include "tests/common/ansisamples/AnsiSamples.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace vesk;
using vesktest::LogCapture;

namespace {

// Plays the rights object: answers each line by a rule and remembers what it was asked.
struct Script {
    // The default rule looks at the very start of the line, so "CN=yes,DC=corp" is granted and "
    // CN=yes lead" is not.
    std::function<HRESULT(const QString& line, bool& granted)> answer = [](const QString& line, bool& granted) {
        granted = line.startsWith(u"CN=yes");
        return S_OK;
    };
    QStringList checked;
    QStringList granted;
    // Counts calls of the factory, which shows whether the handler got as far as needing a rights
    // object.
    int made = 0;
};

class ScriptedRights final : public LineRights {
public:
    explicit ScriptedRights(Script& script) : m_script(script) {}
    HRESULT CheckRights(const CBstr& line, bool& granted) override
    {
        // The line is noted before the rule runs, so lines whose answer fails or throws are listed
        // too. A null string is noted as an empty one.
        m_script.checked << line.Value().value_or(QString());
        return m_script.answer(m_script.checked.last(), granted);
    }
    HRESULT GrantRights(const CBstr& line, bool& granted) override
    {
        m_script.granted << line.Value().value_or(QString());
        return m_script.answer(m_script.granted.last(), granted);
    }

private:
    Script& m_script;
};

class VeskHandlerTest : public ::testing::Test {
protected:
    QString file(const QString& name) const { return dir.filePath(name); }

    void writeInput(const QByteArray& bytes)
    {
        QFile f(file("in.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray output(const QString& name = QStringLiteral("out.txt")) const
    {
        QFile f(file(name));
        // The marker keeps a file that was not written apart from one that was written empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    HRESULT run(bool fix = false, QString input = {}, QString outputName = QStringLiteral("out.txt"))
    {
        // Only a null string means the default file. QString("") is empty but not null and reaches
        // the handler as it is, which the test without an input name relies on.
        if (input.isNull())
            input = file("in.txt");
        // The factory refers to the fixture's script, so the handler must not outlive the fixture.
        // An empty output name is passed on bare, because file() would turn it into the folder's
        // path.
        CVeskHandler handler(input, outputName.isEmpty() ? outputName : file(outputName), fix, [this] {
            ++script.made;
            return std::make_unique<ScriptedRights>(script);
        });
        return handler.DoWork();
    }

    QTemporaryDir dir;
    LogCapture log;
    Script script;
};

} // namespace

TEST_F(VeskHandlerTest, OneResultLinePerInputLineInOrder)
{
    // Covers a plain line, a refused one, a blank one, outer white space, inner quotes and a last
    // line without an end. The quotes come out unescaped.
    writeInput("CN=yes,DC=corp\r\nCN=no,DC=corp\r\n\r\n  CN=yes lead  \t\r\nCN=\"quoted\"\r\nCN=yes,last");
    EXPECT_EQ(run(), S_OK);
    EXPECT_EQ(output(), QByteArray("\"CN=yes,DC=corp\",\"1\"\r\n"
                                   "\"CN=no,DC=corp\",\"0\"\r\n"
                                   "\"\",\"0\"\r\n"
                                   "\"  CN=yes lead\",\"0\"\r\n"
                                   "\"CN=\"quoted\"\",\"0\"\r\n"
                                   "\"CN=yes,last\",\"1\"\r\n"));
    // Trailing white space is gone before the check, leading white space is kept.
    EXPECT_EQ(script.checked, (QStringList{"CN=yes,DC=corp", "CN=no,DC=corp", "", "  CN=yes lead", "CN=\"quoted\"",
                                           "CN=yes,last"}));
    // One rights object serves the whole run, not one per line.
    EXPECT_EQ(script.made, 1);
    EXPECT_TRUE(log.has("Checking rights on DN: CN=no,DC=corp"));
}

TEST_F(VeskHandlerTest, FixModeGrantsAndFailuresCountAsNotGranted)
{
    writeInput("CN=yes,1\nCN=yes,fails\nCN=yes,2\n");
    script.answer = [](const QString& line, bool& granted) {
        if (line.endsWith(u"fails"))
            return hresult(0x80072030u);
        granted = true;
        return S_OK;
    };
    // The failure in the middle shows up as "0" and in the log but not in the return code, because
    // the last line succeeded.
    EXPECT_EQ(run(true), S_OK);
    EXPECT_EQ(script.granted, (QStringList{"CN=yes,1", "CN=yes,fails", "CN=yes,2"}));
    EXPECT_TRUE(script.checked.isEmpty());
    EXPECT_EQ(output(), QByteArray("\"CN=yes,1\",\"1\"\r\n\"CN=yes,fails\",\"0\"\r\n\"CN=yes,2\",\"1\"\r\n"));
    EXPECT_EQ(log.codeOf("CVeskRights::GrantRights() failed"), "80072030");
    EXPECT_TRUE(log.has("Granting rights to DN: CN=yes,fails"));
}

TEST_F(VeskHandlerTest, TheLastLineDecidesTheResult)
{
    writeInput("CN=yes,a\nCN=no,b\n");
    script.answer = [](const QString& line, bool& granted) {
        // A failure that still claims success for the flag must not give 1.
        granted = true;
        return line.endsWith(u"b") ? E_FAIL : S_OK;
    };
    // The first line succeeds and the second fails, so the run fails. With the failure first, as
    // in the test above, it would return S_OK.
    EXPECT_EQ(run(), E_FAIL);
    EXPECT_EQ(output(), QByteArray("\"CN=yes,a\",\"1\"\r\n\"CN=no,b\",\"0\"\r\n"));
}

TEST_F(VeskHandlerTest, AHolderFailureCostsOnlyItsLine)
{
    writeInput("CN=yes,1\nCN=yes,throws\nCN=yes,3\n");
    script.answer = [](const QString& line, bool& granted) {
        // Throws out of the rights object instead of returning a code. The handler has to turn it
        // into a logged code and a "0" and go on with the third line.
        if (line.endsWith(u"throws"))
            throwFailure(E_OUTOFMEMORY);
        granted = true;
        return S_OK;
    };
    EXPECT_EQ(run(), S_OK);
    EXPECT_EQ(output(), QByteArray("\"CN=yes,1\",\"1\"\r\n\"CN=yes,throws\",\"0\"\r\n\"CN=yes,3\",\"1\"\r\n"));
    EXPECT_EQ(log.codeOf("CVeskRights::CheckRights() failed"), "8007000e");
}

TEST_F(VeskHandlerTest, CodePageTextComesBackByteForByte)
{
    // Every byte above 0x7F, the unassigned ones included, and the samples as they are stored.
    QByteArray high;
    // The loop counts in an int: an 8-bit counter would wrap before reaching 0x100 and not end.
    for (int b = 0x80; b < 0x100; ++b)
        high.append(char(b));
    QByteArray input = "CN=yes," + high + "\r\n";
    QByteArray expected = "\"CN=yes," + high + "\",\"1\"\r\n";
    for (const ansisamples::Sample& s : ansisamples::samples()) {
        input += "CN=" + s.ansi + "\r\n";
        expected += "\"CN=" + s.ansi + "\",\"0\"\r\n";
    }
    writeInput(input);
    EXPECT_EQ(run(), S_OK);
    // Compared as hex text, so a mismatch prints readable bytes whatever the code page.
    EXPECT_EQ(output().toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    EXPECT_EQ(script.checked.first(), QStringLiteral("CN=yes,") + platform::fromAnsi(high));
    // Looks at the raw log bytes because lines() decodes as Latin-1, which would not show whether
    // the original bytes were written.
    EXPECT_TRUE(log.bytes().contains("Checking rights on DN: CN=yes," + high + " Error=[00000000]"));
}

TEST_F(VeskHandlerTest, EmptyInputGivesAnEmptyResultFile)
{
    writeInput("");
    QFile old(file("out.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // Old content shows that the result file is emptied even when no line follows.
    old.write("\"stale\",\"1\"\r\n");
    old.close();
    EXPECT_EQ(run(), S_OK);
    EXPECT_EQ(output(), QByteArray());
    // An input file that opens is enough for the rights object to be made, even without a line to
    // check.
    EXPECT_EQ(script.made, 1);
}

TEST_F(VeskHandlerTest, WithoutInputOnlyTheFailureLine)
{
    struct Case {
        const char* name;
        QString input;
        bool logsMissingName;
    };
    const QList<Case> cases = {
        {"no name", QString(""), true},
        {"not there", file("absent.txt"), false},
    };
    for (const Case& c : cases) {
        // Takes over the global run log, so the message looked for below can only come from this
        // case.
        LogCapture caseLog;
        QFile old(file("out.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("\"stale\",\"1\"\r\n");
        old.close();
        EXPECT_EQ(run(false, c.input), E_FAIL) << c.name;
        // The single failure line replaces the old content; it is not added after it.
        EXPECT_EQ(output(), QByteArray("\"\",\"0\"\r\n")) << c.name;
        EXPECT_EQ(caseLog.has("No input file name specified - VESK exiting"), c.logsMissingName) << c.name;
    }
    EXPECT_EQ(script.made, 0);
}

TEST_F(VeskHandlerTest, EmptyOutputNameMeansVeskOut)
{
    const QString previous = QDir::currentPath();
    // The default output name is relative, so the test moves into the temporary folder. It moves
    // back before looking at the results, since the current folder belongs to the whole process.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Uses the handler's own factory. That needs no directory here, as the run ends for lack of an
    // input name.
    CVeskHandler handler(QString(), QString(), false);
    EXPECT_EQ(handler.DoWork(), E_FAIL);
    QDir::setCurrent(previous);
    EXPECT_EQ(output("Vesk.out"), QByteArray("\"\",\"0\"\r\n"));
    EXPECT_TRUE(log.has("Setting output file to VESK.OUT"));
}

TEST_F(VeskHandlerTest, UnopenableOutputWritesNothing)
{
    writeInput("CN=yes\n");
    EXPECT_EQ(run(false, {}, QStringLiteral("no/such/folder/out.txt")), E_FAIL);
    EXPECT_FALSE(QFile::exists(file("no/such/folder/out.txt")));
    const QString message = "Could not open output file " + file("no/such/folder/out.txt") + " - VESK exiting";
    // The log carries the system's error number in hex; 2 is "no such file or directory", since
    // the folder does not exist.
    EXPECT_EQ(log.codeOf(message), "00000002");
    EXPECT_EQ(script.made, 0);
}

// A result file that takes no writes (a full disk): the lost results are reported once, with the
// system's reason, and the run goes on as before; the reader counts the missing lines as failed.
TEST_F(VeskHandlerTest, AResultThatCannotBeWrittenIsReportedOnce)
{
    writeInput("CN=yes,DC=a\r\nCN=no,DC=a\r\nCN=yes,DC=b\r\n");
    // On Linux, /dev/full opens for writing but refuses the data with "no space left", so the open
    // succeeds and the write is what fails.
    CVeskHandler handler(file("in.txt"), QStringLiteral("/dev/full"), false,
                         [this] { return std::make_unique<ScriptedRights>(script); });
    // The return code follows the last line's check, not the lost output.
    EXPECT_EQ(handler.DoWork(), S_OK);
    EXPECT_EQ(script.checked.size(), 3);
    const QStringList messages = log.messages();
    const qsizetype at = messages.indexOf(QStringLiteral("Could not write to output file /dev/full"));
    ASSERT_GE(at, 0) << messages.join(u'\n').toStdString();
    EXPECT_EQ(log.codeOf(messages.at(at)), QStringLiteral("0000001c"));  // ENOSPC
    ASSERT_LT(at + 1, messages.size());
    EXPECT_EQ(messages.at(at + 1), QStringLiteral("Reason: No space left on device"));
    EXPECT_EQ(messages.count(QStringLiteral("Could not write to output file /dev/full")), 1);
    // Everything after the failed write still ran.
    EXPECT_EQ(messages.count(QStringLiteral("Checking rights on DN: CN=yes,DC=b")), 1);

    // The failure line, written when there is no input, is reported the same way.
    LogCapture again;
    CVeskHandler noInput(QString(), QStringLiteral("/dev/full"), false);
    EXPECT_EQ(noInput.DoWork(), E_FAIL);
    EXPECT_EQ(again.messages().count(QStringLiteral("Could not write to output file /dev/full")), 1);
}

TEST_F(VeskHandlerTest, LongLinesComeInPiecesOf2047)
{
    const QByteArray a(2047, 'a');
    // 2047 + 2047 + 5 = 4099 characters come back as three lines. With the line of 2047 before it
    // and "CN=yes" after it that makes five checks.
    const QByteArray b(2047 + 2047 + 5, 'b');
    writeInput(a + "\r\n" + b + "\r\nCN=yes\r\n");
    EXPECT_EQ(run(), S_OK);
    // A line of exactly 2047 characters is one line; a longer one is split.
    ASSERT_EQ(script.checked.size(), 5);
    EXPECT_EQ(script.checked[0], QString(a));
    EXPECT_EQ(script.checked[1], QString(2047, u'b'));
    EXPECT_EQ(script.checked[2], QString(2047, u'b'));
    EXPECT_EQ(script.checked[3], QString(5, u'b'));
    EXPECT_EQ(script.checked[4], "CN=yes");
    // The short rest of a split line gets its own result, so the output has more lines than the
    // input.
    EXPECT_TRUE(output().endsWith("\"bbbbb\",\"0\"\r\n\"CN=yes\",\"1\"\r\n"));
}

TEST(VeskInputLineReader, ReadsTextModeLines)
{
    struct Case {
        const char* name;
        QByteArray input;
        QStringList lines;
    };
    // A CR is kept inside the text but dropped as white space at the end, hence "a\rb" stays whole
    // while "a \t\r \r\n" gives "a". The NUL case passes its length, 8, because the byte array
    // would otherwise stop at the NUL; the rest of that line is lost but the next one is read.
    const QList<Case> cases = {
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf and no final end", "a\nb", {"a", "b"}},
        {"blank lines", "\r\n\r\n", {"", ""}},
        {"lone cr stays inside", "a\rb\r\n", {"a\rb"}},
        {"trailing white space", "a \t\r \r\n", {"a"}},
        {"nul ends the text", QByteArray("ab\0cd\r\nx", 8), {"ab", "x"}},
        {"windows-1252", "Caf\xe9 \x80\r\n", {QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac")}},
    };
    for (const Case& c : cases) {
        QBuffer buffer;
        // The data has to be set before open(), as an open QBuffer ignores setData().
        buffer.setData(c.input);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        CInputLineReader reader(buffer);
        QStringList got;
        QString line;
        // Stops at the first status other than Line, so an early stop shows up as missing lines in
        // the comparison.
        while (reader.ReadLine(line) == CInputLineReader::Status::Line)
            got << line;
        EXPECT_EQ(got, c.lines) << c.name;
    }
}
