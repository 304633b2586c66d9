// Reading the CSV file: its lines, its header and the alias pairs of its data lines.
#include "tests/common/fifo/Fifo.h"
#include "tests/unit/csv/CsvTestSupport.h"
#include "windows/csv/CsvFile.h"

namespace {

using csvtest::CsvTest;

// Follows a CSV file from its raw bytes to alias pairs: splitting into lines, telling the
// encoding, finding the two columns in the header and taking the fields at those positions. The
// helper here collects the lines of one file, with an empty list when it cannot be opened and an
// early stop when a read fails. The line test compares that list with the separate line count, so
// reading and counting cannot drift apart. The header and data line tests need no file, since they
// work on text alone.
QList<QByteArray> linesOf(const QString& file)
{
    mvx::CsvLineReader reader;
    QList<QByteArray> lines;
    if (!reader.open(file))
        return lines;
    while (!reader.atEnd()) {
        const std::optional<QByteArray> line = reader.readLine();
        if (!line)
            break;
        lines << *line;
    }
    return lines;
}

struct LineCase {
    const char* name;
    QByteArray bytes;
    QList<QByteArray> lines;
};

TEST_F(CsvTest, LinesEndAtCarriageReturnsLineFeedsOrBoth)
{
    const LineCase cases[] = {
        {"empty file", "", {}},
        {"CRLF", "h\r\na\r\nb\r\n", {"h", "a", "b"}},
        {"CR alone", "h\ra\rb", {"h", "a", "b"}},
        {"LF alone", "h\na\nb\n", {"h", "a", "b"}},
        {"mixed", "h\na\r\nb\rc", {"h", "a", "b", "c"}},
        {"last line without break", "h\r\na", {"h", "a"}},
        {"CR before CRLF is an empty line", "h\r\r\na", {"h", "", "a"}},
        {"LF before CR is an empty line", "h\n\ra", {"h", "", "a"}},
        {"empty lines kept", "h\n\n\r\n", {"h", "", ""}},
        {"a lone break", "\n", {""}},
        {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBFh\na", {"h", "a"}},
        {"a byte-order mark alone is an empty file", "\xEF\xBB\xBF", {}},
        {"a mark after the start is text", "h\n\xEF\xBB\xBF" "a", {"h", "\xEF\xBB\xBF" "a"}},
    };
    // A break ends a line and does not open another, so "h\na\nb\n" has three lines and not four.
    // In "h\r\r\na" the first CR ends h, and the CR and LF after it are one break that ends an
    // empty line. LF followed by CR is two breaks.
    for (const LineCase& c : cases) {
        const QString file = writeFile(QStringLiteral("lines.csv"), c.bytes);
        EXPECT_EQ(linesOf(file), c.lines) << c.name;
        EXPECT_EQ(mvx::CountCSVLines(file), c.lines.size()) << c.name;
    }
}

TEST_F(CsvTest, TheFirstBytesTellTheEncoding)
{
    struct Case {
        const char* name;
        // The UTF-16 rows pass their length of 4 because a zero byte would otherwise end the
        // literal early.
        QByteArray bytes;
        mvx::CsvEncoding encoding;
        QString firstLine;
    };
    const Case cases[] = {
        {"no mark: ANSI", "Zo\xEB,x\r\n", mvx::CsvEncoding::Ansi, QStringLiteral("Zo\u00EB,x")},
        {"UTF-8 mark", "\xEF\xBB\xBFZo\xC3\xAB,x\n", mvx::CsvEncoding::Utf8, QStringLiteral("Zo\u00EB,x")},
        {"UTF-16 little-endian mark", QByteArray("\xFF\xFEo\0", 4), mvx::CsvEncoding::Utf16, QString()},
        {"UTF-16 big-endian mark", QByteArray("\xFE\xFF\0o", 4), mvx::CsvEncoding::Utf16, QString()},
    };
    for (const Case& c : cases) {
        mvx::CsvLineReader reader;
        ASSERT_TRUE(reader.open(writeFile(QStringLiteral("text.csv"), c.bytes))) << c.name;
        EXPECT_EQ(reader.encoding(), c.encoding) << c.name;
        // A UTF-16 file opens and is recognised, but no line is asked of it here, and its expected
        // text stays null.
        if (c.encoding != mvx::CsvEncoding::Utf16) {
            // The single byte EB and the pair C3 AB must both come out as the same letter, which
            // shows that the encoding found is the one used for decoding. The mark itself is not
            // part of the line.
            EXPECT_EQ(reader.text(reader.readLine().value_or(QByteArray())), c.firstLine) << c.name;
        }
    }
}

TEST_F(CsvTest, WhatIsNoFileToReadCountsNoLinesAndNeverWaits)
{
    const QString fifo = path(QStringLiteral("pipe.csv"));
    ASSERT_TRUE(mvxtest::makeFifo(fifo));
    using namespace std::chrono_literals;
    // Has to be running before the count. A count that blocks on the FIFO is released after two
    // seconds, so the test fails instead of hanging.
    mvxtest::FifoWatchdog watchdog(fifo, 2s);
    EXPECT_EQ(mvx::CountCSVLines(path(QStringLiteral("missing.csv"))), 0);
    // A directory exists but has no lines to read, so it counts 0 just as a missing file and an
    // empty name do.
    EXPECT_EQ(mvx::CountCSVLines(dir.path()), 0);
    EXPECT_EQ(mvx::CountCSVLines(QString()), 0);
    EXPECT_EQ(mvx::CountCSVLines(fifo), 0);
    EXPECT_FALSE(watchdog.releasedABlockedReader()) << "the count waited in open() for a writer of the FIFO";
}

struct HeaderCase {
    // Positions in the expected columns count from zero: "Mail_Alias, ONDREL_ALIAS ,Note" gives 1
    // for the ondrel alias and 0 for the mail alias.
    const char* line;
    int ondrel;  // -1: the header is refused
    int mail;
};

TEST(CsvHeader, FindsBothColumnsByTrimmedNameInAnyCase)
{
    const HeaderCase cases[] = {
        {"Mail_Alias, ONDREL_ALIAS ,Note", 1, 0},
        {"ondrel_alias,mail_alias", 0, 1},
        {"x,y,ondrel_alias,mail_alias", 2, 3},
        {"ondrel_alias,ondrel_alias,mail_alias,mail_alias", 0, 2},  // the first of each wins
        {"\tondrel_alias,mail_alias", -1, -1},                      // a tab is no blank
        {"ondrel_alias;mail_alias", -1, -1},
        {"ondrel_alias", -1, -1},
        {"mail_alias,note", -1, -1},
        {"\xEF\xBB\xBFondrel_alias,mail_alias", -1, -1},  // a mark inside a line is part of the first name
        {"\"ondrel_alias\",mail_alias", -1, -1},
        {"a", -1, -1},
        {"", -1, -1},
    };
    for (const HeaderCase& c : cases) {
        const std::optional<mvx::CsvAliasColumns> columns = mvx::findAliasColumns(platform::fromAnsi(c.line));
        // The fault text must be empty exactly when both columns are found, so the message and the
        // lookup cannot disagree about a header.
        EXPECT_EQ(mvx::headerFault(platform::fromAnsi(c.line)).isEmpty(), c.ondrel >= 0) << c.line;
        if (c.ondrel < 0) {
            EXPECT_FALSE(columns) << c.line;
            // A refused header has no positions to compare.
            continue;
        }
        ASSERT_TRUE(columns) << c.line;
        EXPECT_EQ(columns->ondrelAlias, c.ondrel) << c.line;
        EXPECT_EQ(columns->mailAlias, c.mail) << c.line;
    }
}

struct PairCase {
    const char* line;
    // True when the line yields no pair at all, which is different from a pair whose fields are
    // empty.
    bool skipped;
    const char* ondrel;
    const char* mail;
};

TEST(CsvDataLine, TakesTheFieldsAtTheColumnsPositions)
{
    // Columns as in "Mail_Alias, ONDREL_ALIAS ,Note".
    const mvx::CsvAliasColumns columns{1, 0};
    const PairCase cases[] = {
        {"jdoe2,jdoe,", false, "jdoe", "jdoe2"},
        {"asmith , alice.smith,moved", false, "alice.smith", "asmith"},
        {"", true, "", ""},
        {"lonely", false, "", "lonely"},
        {",", false, "", ""},
        {"\"m\",\"s\"", false, "\"s\"", "\"m\""},  // quotes stay
        {"\tm ,\ts\t", false, "\ts\t", "\tm"},     // tabs stay, spaces go
        {"a b , c d ", false, "c d", "a b"},
    };
    // With these columns the ondrel alias is the second field and the mail alias the first, so
    // "jdoe2,jdoe," gives jdoe and jdoe2 in swapped order. An empty line is skipped. "lonely" has
    // only the first field and still gives a pair, with an empty ondrel alias, and "," gives a
    // pair of two empty fields.
    for (const PairCase& c : cases) {
        const std::optional<mvx::CsvAliasPair> pair = mvx::aliasPairOf(QString::fromLatin1(c.line), columns);
        if (c.skipped) {
            EXPECT_FALSE(pair) << c.line;
            continue;
        }
        ASSERT_TRUE(pair) << c.line;
        EXPECT_EQ(pair->ondrelAlias, QString::fromLatin1(c.ondrel)) << c.line;
        EXPECT_EQ(pair->mailAlias, QString::fromLatin1(c.mail)) << c.line;
    }
    // Columns 3 and 4: a line of two fields has neither.
    EXPECT_FALSE(mvx::aliasPairOf(QStringLiteral("a,b"), {2, 3}));
    // One of the two columns is enough. The third field is there and the fourth is not, so the
    // pair comes back with an empty mail alias.
    const std::optional<mvx::CsvAliasPair> three = mvx::aliasPairOf(QStringLiteral("a,b,s"), {2, 3});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->ondrelAlias, QStringLiteral("s"));
    EXPECT_EQ(three->mailAlias, QString());
}

} // namespace
