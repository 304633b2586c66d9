// Loading a CSV file into the grid: the status window, the format errors, the messages of rejected
// pairs and what the buttons and the grid keep.
#include "tests/common/fifo/Fifo.h"
#include "tests/unit/csv/CsvTestSupport.h"

#include <QElapsedTimer>

namespace {

using mvx::PromptAnswer;
using mvx::csvcol::Check;

// The user sees this one short text for each refused format. The reason goes only to the log, so
// the tests below check the prompt and the log line separately.
const QString kFormatError = QStringLiteral("Error in CSV File Format");

// Fixture that joins a real CsvMigrateLogic and grid model to fake controls, a fake status window,
// a sample database and a fake directory. A test writes a file, clicks a button through the logic
// and then reads what the fakes recorded.
class CsvLoadTest : public csvtest::CsvTest {
protected:
    void SetUp() override
    {
        CsvTest::SetUp();
        // The base set-up has run by now, and the base tear-down runs last, so the objects made
        // here live wholly inside what the base provides.
        db = std::make_unique<csvtest::SampleDatabase>(path(QStringLiteral("server.db")));
        directory = std::make_shared<csvtest::FakeDirectory>();
        // Three mail users, each with a display name and an alias. The one with a letter outside
        // ASCII is there for the encoding tests.
        directory->entries = {csvtest::mailUser(QStringLiteral("Carla Mendes"), QStringLiteral("cmendes")),
                              csvtest::mailUser(QStringLiteral("Dmitri Volkov"), QStringLiteral("dvolkov")),
                              csvtest::mailUser(QStringLiteral("Zoë Brandt"), QStringLiteral("Zoë"))};
        // The logic works on the fixture's own grid, controls and status window, so a test can
        // inspect them directly after a click.
        logic = std::make_unique<mvx::CsvMigrateLogic>(grid, controls, mvx::CsvRowVerifier(db->database(), directory), &status);
        logic->Form_Load();
        // Two different listed subscribers are needed, so the sample database must list at least
        // two aliases.
        s1 = db->listedAliases().at(0);
        s2 = db->listedAliases().at(1);
    }
    void TearDown() override
    {
        // The hook is static and outlives the logic object. Clearing it here keeps one test's hook
        // from refusing the loads of the next.
        mvx::CsvMigrateLogic::setOtherWorkRunning(nullptr);
        // The logic goes before the database because its row verifier was built on that database.
        logic.reset();
        db.reset();
        CsvTest::TearDown();
    }

    // Writes the file (lines joined by CRLF) and loads it.
    void load(const QByteArray& bytes)
    {
        // Each load writes the same file name, which the expected messages of the format errors
        // rely on. The records are cleared before the click, so they describe this load alone. A
        // test that has to queue an answer does these steps itself and queues after the clear.
        controls.path = writeFile(QStringLiteral("pairs.csv"), bytes);
        status.calls.clear();
        status.bar.values.clear();
        controls.hourglass.clear();
        answers.clear();
        // The click returns true even when the file is rejected or cannot be opened. It returns
        // false when the load is not started at all, as the last test shows.
        EXPECT_TRUE(logic->cmdLoad_Click());
    }
    // The line end stands only between the texts, so the last line has none. An empty string at
    // the end of the list adds a final CR LF.
    QByteArray lines(const QStringList& texts) { return platform::toAnsi(texts.join(QStringLiteral("\r\n"))); }
    // Row 0 is the header and is left out, so an empty list means a grid without pairs. Column 0
    // holds the row numbers.
    QStringList columnTexts(int col)
    {
        QStringList texts;
        for (int r = 1; r < grid.rows(); ++r)
            texts << grid.textMatrix(r, col);
        return texts;
    }
    QStringList messages()
    {
        QStringList texts;
        for (const mvx::PromptRequest& r : answers.asked())
            texts << r.text;
        return texts;
    }
    // The two blanks after "Unable" belong to the expected text. Both aliases appear as they were
    // read from the line, and a missing mail alias leaves empty brackets.
    QString rejected(const QString& s, const QString& m)
    {
        return QStringLiteral("ERROR: Unable  to verify ONDREL_ALIAS [") + s + QStringLiteral("] with MAIL_ALIAS [") + m +
               QStringLiteral("].");
    }
    bool buttonsEnabled() const { return controls.migrateEnabled && controls.selectAllEnabled && controls.clearAllEnabled; }

    // Members are destroyed in reverse order, so the logic, declared after the grid, controls and
    // status window it uses, goes before them.
    std::unique_ptr<csvtest::SampleDatabase> db;
    std::shared_ptr<csvtest::FakeDirectory> directory;
    mvx::CsvGridModel grid;
    csvtest::FakeControls controls;
    mvx::FakeStatusWindow status;
    std::unique_ptr<mvx::CsvMigrateLogic> logic;
    QString s1, s2;
};

TEST_F(CsvLoadTest, VerifiedPairsBecomeCheckedRowsUnderTheStatusWindow)
{
    // The header puts the mail column first, mixes letter case, pads a name with blanks and adds a
    // third column. Columns are therefore found by name and not by position, and blanks around the
    // fields are dropped.
    load(lines({QStringLiteral("Mail_Alias, ONDREL_ALIAS ,Note"), QStringLiteral("cmendes,") + s1 + u',',
                QStringLiteral("DVOLKOV , ") + s2 + QStringLiteral(" ,moved")}));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(columnTexts(mvx::csvcol::OndrelAlias), (QStringList{s1, s2}));
    // The file says DVOLKOV but the grid shows dvolkov, because the spelling is taken from the
    // directory entry.
    EXPECT_EQ(columnTexts(mvx::csvcol::MailAlias), (QStringList{QStringLiteral("cmendes"), QStringLiteral("dvolkov")}));
    EXPECT_EQ(columnTexts(0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(grid.cellChecked(1, Check), 1);
    EXPECT_EQ(grid.cellChecked(2, Check), 1);
    EXPECT_TRUE(buttonsEnabled());

    // The whole sequence is compared, so an extra call to the status window or a changed order
    // fails here. The 3 is the line count, one header and two pairs.
    EXPECT_EQ(status.calls, (QStringList{QStringLiteral("setStatus:Please wait while the CSV data is validated..."),
                                         QStringLiteral("displayStatus:3"), QStringLiteral("hideStatus")}));
    EXPECT_EQ(status.bar.Min(), 0);
    EXPECT_EQ(status.bar.Max(), 3);                   // the header counts
    EXPECT_EQ(status.bar.values, (QList<int>{0, 1}));  // the lines done before the current one
    EXPECT_EQ(controls.hourglass, (QList<bool>{true, false}));
    // A load without errors leaves two lines under each tag, so another log line added to either
    // procedure breaks this count.
    for (const char* procedure : {"cmdLoad_Click", "ValidateCSV"})
        EXPECT_EQ(textsUnder(QStringLiteral("[frmCSVMigrate]") + QLatin1String(procedure)).size(), 2) << procedure;

    // A second load starts from an empty grid.
    load(lines({QStringLiteral("ondrel_alias,mail_alias"), s2 + QStringLiteral(",cmendes")}));
    EXPECT_EQ(columnTexts(mvx::csvcol::OndrelAlias), QStringList{s2});
    // The row numbers start again at 1, which shows that the two rows of the first load are gone
    // and not merely overwritten.
    EXPECT_EQ(columnTexts(0), QStringList{QStringLiteral("1")});
}

TEST_F(CsvLoadTest, FilesWithAnyLineEndOrAByteOrderMarkLoadAlike)
{
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const QByteArray a = s1.toLatin1() + ",cmendes";
    const QByteArray b = s2.toLatin1() + ",dvolkov";
    // In a string literal a hex escape takes in every hex digit that follows it. The header begins
    // with "o", which is none, so the byte-order mark ends where it should; a header beginning
    // with a to f would need a split literal. The mixed case ends in a lone CR, which must not
    // become part of the last alias.
    const Case cases[] = {
        {"CR LF", "ondrel_alias,mail_alias\r\n" + a + "\r\n" + b + "\r\n"},
        {"LF", "ondrel_alias,mail_alias\n" + a + "\n" + b + "\n"},
        {"mixed", "ondrel_alias,mail_alias\n" + a + "\r\n" + b + "\r"},
        {"no final line end", "ondrel_alias,mail_alias\n" + a + "\n" + b},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFondrel_alias,mail_alias\n" + a + "\n" + b + "\n"},
    };
    for (const Case& c : cases) {
        // The mark limits the log lines read below to this case, so an error from one case is not
        // counted in the next.
        markLog();
        load(c.bytes);
        EXPECT_TRUE(messages().isEmpty()) << c.name;
        EXPECT_EQ(columnTexts(mvx::csvcol::OndrelAlias), (QStringList{s1, s2})) << c.name;
        EXPECT_EQ(columnTexts(mvx::csvcol::MailAlias), (QStringList{QStringLiteral("cmendes"), QStringLiteral("dvolkov")})) << c.name;
        // The count is 3 with and without a final line end, so the end of the last line does not
        // open a fourth, empty one.
        EXPECT_EQ(status.bar.Max(), 3) << c.name;
        EXPECT_EQ(status.bar.values, (QList<int>{0, 1})) << c.name;
        EXPECT_TRUE(mvxtest::logTextsOf(logLines(), QStringLiteral("[frmCSVMigrate]ValidateCSV"), QStringLiteral("ERROR")).isEmpty())
            << c.name;
    }
    // Behind a UTF-8 mark the aliases are UTF-8.
    load("\xEF\xBB\xBFondrel_alias,mail_alias\n" + s1.toLatin1() + ",Zo\xC3\xAB\n");
    // The bytes C3 AB must become the single letter ë. Read as Windows-1252 they would give two
    // characters, and the alias would match no directory entry.
    EXPECT_EQ(columnTexts(mvx::csvcol::MailAlias), QStringList{QStringLiteral("Zo\u00EB")});
}

TEST_F(CsvLoadTest, AFileThatIsRefusedOrCannotBeOpenedIsNamedWithTheReason)
{
    struct Case {
        const char* name;
        QByteArray bytes;  // null: the path below, not a file of these bytes
        QString path;
        QString message;
        QString log;  // the error line of the reading; empty: none
    };
    // This must be the name that load() writes, since the log line of a format error quotes the
    // full path.
    const QString file = path(QStringLiteral("pairs.csv"));
    const QString format = QStringLiteral("Error in CSV File Format: [") + file + QStringLiteral("] line 1: ");
    const auto cannotOpen = [](const QString& p, const char* why) {
        return QStringLiteral("Unable to open the CSV file [") + p + QStringLiteral("]: ") + QLatin1String(why) + u'.';
    };
    const QString fifo = path(QStringLiteral("pipe.csv"));
    // Opening a FIFO for reading normally waits for a writer, and there is none here. The case
    // checks that the load notices the file type without waiting.
    ASSERT_TRUE(mvxtest::makeFifo(fifo));
    const QString missing = path(QStringLiteral("missing.csv"));
    // The first field decides how a case runs. An empty literal gives a byte array that is empty
    // but not null, so the empty file is really written, while {} gives a null array and selects
    // the path. The UTF-16 texts contain zero bytes and need their lengths, 10 and 6, because a
    // plain literal would end at the first zero.
    const QList<Case> cases = {
        {"empty file", "", {}, kFormatError, format + QStringLiteral("the file is empty.")},
        {"a byte-order mark alone", "\xEF\xBB\xBF", {}, kFormatError, format + QStringLiteral("the file is empty.")},
        {"semicolons", "Mail_Alias; ONDREL_ALIAS\r\na;b", {}, kFormatError,
         format + QStringLiteral("the header names neither the column \"ondrel_alias\" nor the column \"mail_alias\" "
                                 "(fields are separated by commas).")},
        {"one column only", "ondrel_alias\r\njdoe", {}, kFormatError,
         format + QStringLiteral("the header does not name the column \"mail_alias\".")},
        {"the other column only", "x,mail_alias\njdoe", {}, kFormatError,
         format + QStringLiteral("the header does not name the column \"ondrel_alias\".")},
        {"header shorter than two characters", "a\r\nb", {}, kFormatError,
         format + QStringLiteral("the header is shorter than 2 characters.")},
        {"UTF-16, little-endian", QByteArray("\xFF\xFEo\0n\0\r\0\n\0", 10), {}, kFormatError,
         format + QStringLiteral("the file is UTF-16 text; it must be ANSI (Windows-1252) or UTF-8.")},
        {"UTF-16, big-endian", QByteArray("\xFE\xFF\0o\0n", 6), {}, kFormatError,
         format + QStringLiteral("the file is UTF-16 text; it must be ANSI (Windows-1252) or UTF-8.")},
        {"header only", "ondrel_alias,mail_alias\n", {}, {}, {}},
        {"missing file", {}, missing, cannotOpen(missing, "No such file or directory"), cannotOpen(missing, "No such file or directory")},
        {"a folder", {}, dir.path(), cannotOpen(dir.path(), "it is a folder, not a file"),
         cannotOpen(dir.path(), "it is a folder, not a file")},
        {"a FIFO", {}, fifo, cannotOpen(fifo, "it is a FIFO, not a regular file"), cannotOpen(fifo, "it is a FIFO, not a regular file")},
        {"a device", {}, QStringLiteral("/dev/zero"), cannotOpen(QStringLiteral("/dev/zero"), "it is a device, not a regular file"),
         cannotOpen(QStringLiteral("/dev/zero"), "it is a device, not a regular file")},
    };
    using namespace std::chrono_literals;
    for (const Case& c : cases) {
        // Each case begins with a good load that leaves one pair in the grid. The row count of 1
        // checked later then proves that the failed load emptied the grid.
        load(lines({QStringLiteral("ondrel_alias,mail_alias"), s1 + QStringLiteral(",cmendes")}));
        ASSERT_EQ(grid.rows(), 2);
        markLog();
        if (c.bytes.isNull()) {
            // A reader that waits in open() is let go after the limit, so the case fails instead of hanging.
            mvxtest::FifoWatchdog watchdog(fifo, 2s);
            // load() would write a file and point the controls at it, so these cases set the path
            // and click directly.
            controls.path = c.path;
            answers.clear();
            QElapsedTimer clock;
            clock.start();
            EXPECT_TRUE(logic->cmdLoad_Click()) << c.name;
            // The limit of one second lies below the watchdog's two, so a load that had to be
            // released by the watchdog is also too slow here.
            EXPECT_LT(clock.elapsed(), 1000) << c.name;
            EXPECT_FALSE(watchdog.releasedABlockedReader()) << c.name << ": the load waited for a writer";
        } else {
            load(c.bytes);
        }
        EXPECT_EQ(grid.rows(), 1) << c.name;
        // A header without pairs is not an error: that case expects no prompt, no log error and
        // just the header row.
        EXPECT_EQ(messages(), c.message.isEmpty() ? QStringList() : QStringList{c.message}) << c.name;
        EXPECT_EQ(mvxtest::logTextsOf(logLines(), QStringLiteral("[frmCSVMigrate]ValidateCSV"), QStringLiteral("ERROR")),
                  c.log.isEmpty() ? QStringList() : QStringList{c.log})
            << c.name;
        EXPECT_TRUE(buttonsEnabled()) << c.name;  // nothing disables them again
        EXPECT_EQ(grid.textMatrix(0, mvx::csvcol::OndrelAlias), QStringLiteral("Ondrel Alias")) << c.name;
        EXPECT_EQ(status.calls.last(), QStringLiteral("hideStatus")) << c.name;
        EXPECT_EQ(controls.hourglass.last(), false) << c.name;
    }
}

TEST_F(CsvLoadTest, AFileRenamedAfterBrowseIsNamedInTheMessage)
{
    const QString chosen = writeFile(QStringLiteral("chosen.csv"), lines({QStringLiteral("ondrel_alias,mail_alias"), s1 + QStringLiteral(",cmendes")}));
    controls.chosen = chosen;
    logic->cmdBrowse_Click();
    ASSERT_EQ(controls.path, chosen);
    // The file disappears between choosing and loading, so the path in the controls is out of date
    // when the load opens it. The message has to name that chosen path.
    ASSERT_TRUE(QFile::rename(chosen, path(QStringLiteral("renamed.csv"))));
    markLog();
    answers.clear();
    EXPECT_TRUE(logic->cmdLoad_Click());
    const QString text = QStringLiteral("Unable to open the CSV file [") + chosen + QStringLiteral("]: No such file or directory.");
    EXPECT_EQ(messages(), QStringList{text});
    EXPECT_EQ(mvxtest::logTextsOf(logLines(), QStringLiteral("[frmCSVMigrate]ValidateCSV"), QStringLiteral("ERROR")), QStringList{text});
    EXPECT_EQ(grid.rows(), 1);
}

TEST_F(CsvLoadTest, RejectedPairsAskWhetherToGoOn)
{
    // OK goes on: empty lines and short lines pass silently, quoted fields are taken as they stand.
    load(lines({QStringLiteral("ondrel_alias,mail_alias"), QString(), QStringLiteral("\"") + s1 + QStringLiteral("\",cmendes"),
                QStringLiteral("lonely"), s1 + QStringLiteral(",cmendes"), QString(), QString()}));
    // Quotes are not removed, so the quoted alias is looked up with its quotes and rejected. The
    // line "lonely" has an ondrel alias but no second field, so it is asked about with an empty
    // mail alias. The blank lines cause no prompt.
    EXPECT_EQ(messages(), (QStringList{rejected(QStringLiteral("\"") + s1 + u'"', QStringLiteral("cmendes")),
                                       rejected(QStringLiteral("lonely"), QString())}));
    for (const mvx::PromptRequest& r : answers.asked())
        EXPECT_EQ(r.buttons, mvx::PromptButtons::OkCancel);
    // The valid line stands after both rejected ones, so its row shows that reading went on after
    // each prompt.
    EXPECT_EQ(columnTexts(mvx::csvcol::OndrelAlias), QStringList{s1});

    // Cancel keeps the rows verified so far and reads no further line.
    controls.path = writeFile(QStringLiteral("pairs.csv"),
                              lines({QStringLiteral("ondrel_alias,mail_alias"), s1 + QStringLiteral(",cmendes"),
                                     QStringLiteral("nobody,dvolkov"), s2 + QStringLiteral(",dvolkov")}));
    answers.clear();
    // The answer has to be queued before the click, because the prompt comes up while the load is
    // running.
    answers.queue(PromptAnswer::Cancel);
    logic->cmdLoad_Click();
    EXPECT_EQ(messages(), QStringList{rejected(QStringLiteral("nobody"), QStringLiteral("dvolkov"))});
    EXPECT_EQ(columnTexts(mvx::csvcol::OndrelAlias), QStringList{s1});
    // The alias on the line after the cancelled one must not appear in a query, which shows that
    // this line was never checked. The loads above must not use s2, or its query would already be
    // in the log.
    EXPECT_FALSE(logText().contains(QStringLiteral("WHERE Alias = '") + s2));

    // Columns in third and fourth place: a line of two fields is skipped without a word.
    load(lines({QStringLiteral("a,b,ondrel_alias,mail_alias"), QStringLiteral("x,y"), QStringLiteral("x,y,") + s2 + QStringLiteral(",dvolkov")}));
    EXPECT_TRUE(messages().isEmpty());
    // In the line "x,y" both alias columns lie beyond the last field, so there is nothing to ask
    // about and the next line is still read.
    EXPECT_EQ(columnTexts(mvx::csvcol::OndrelAlias), QStringList{s2});
}

TEST_F(CsvLoadTest, AnsiTextIsReadAsWindows1252)
{
    // Without a byte-order mark the single byte EB is the letter ë of Windows-1252. Followed by CR
    // it would not be valid UTF-8.
    load(QByteArray("ondrel_alias,mail_alias\r\n") + s1.toLatin1() + QByteArray(",Zo\xEB\r\n"));
    EXPECT_TRUE(messages().isEmpty());
    EXPECT_EQ(columnTexts(mvx::csvcol::MailAlias), QStringList{QStringLiteral("Zoë")});
}

TEST_F(CsvLoadTest, ProgressStopsAtTheCountersLimitWhileTheReadingGoesOn)
{
    QByteArray bytes = "ondrel_alias,mail_alias\r\n";
    // The count lies just above 32'767, the largest signed 16-bit value, so that the progress runs
    // past the limit before the file ends.
    const int blankLines = 32'770;
    // Each pair of zero bytes becomes one CR LF: 65'540 bytes turn into 32'770 blank lines.
    bytes += QByteArray(blankLines * 2, '\0').replace(QByteArray(2, '\0'), "\r\n");
    bytes += s1.toLatin1() + ",cmendes";
    // Every blank line moves the bar; the last line still becomes a row.
    load(bytes);
    // The maximum is not limited: 32'770 blank lines, the header and the pair make 32'772.
    EXPECT_EQ(status.bar.Max(), blankLines + 2);
    // Each line after the header sets one value, 32'771 in all. The size is asserted first because
    // the next check reads by index.
    ASSERT_EQ(status.bar.values.size(), blankLines + 1);
    EXPECT_EQ(status.bar.values[32'767], 32'767);
    // The last line would be at 32'770, but the value stays at 32'767 once it has got there.
    EXPECT_EQ(status.bar.values.last(), 32'767);
    EXPECT_EQ(columnTexts(mvx::csvcol::OndrelAlias), QStringList{s1});
}

TEST_F(CsvLoadTest, LoadIsRefusedWhileOtherWorkHoldsTheData)
{
    controls.path = writeFile(QStringLiteral("pairs.csv"), lines({QStringLiteral("ondrel_alias,mail_alias"), s1 + QStringLiteral(",cmendes")}));
    // The hook answers that other work is running, so the click must return false without
    // starting. It is removed again before the second way of refusing is tried.
    mvx::CsvMigrateLogic::setOtherWorkRunning([] { return true; });
    EXPECT_FALSE(logic->cmdLoad_Click());
    mvx::CsvMigrateLogic::setOtherWorkRunning(nullptr);
    {
        // The busy state lasts as long as this object, so the inner block ends it before the final
        // click.
        mvx::CsvMigrateLogic::BusyScope busy(*logic);
        EXPECT_FALSE(logic->cmdLoad_Click());
    }
    // A refused load does not even open the status window and leaves the grid with its header row
    // only.
    EXPECT_TRUE(status.calls.isEmpty());
    EXPECT_EQ(grid.rows(), 1);
    // The same file loads once neither reason holds, so the refusals above came from the hook and
    // the busy state and not from the file.
    EXPECT_TRUE(logic->cmdLoad_Click());
    EXPECT_EQ(grid.rows(), 2);
}

} // namespace
