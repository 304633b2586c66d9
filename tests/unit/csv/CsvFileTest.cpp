// Reading the CSV file: its lines, its header and the alias pairs of its data lines.
#include "tests/unit/csv/CsvTestSupport.h"
#include "windows/csv/CsvFile.h"

namespace {

using csvtest::CsvTest;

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

TEST_F(CsvTest, LinesEndAtCarriageReturnsOnly)
{
    const LineCase cases[] = {
        {"empty file", "", {}},
        {"CRLF", "h\r\na\r\nb\r\n", {"h", "a", "b"}},
        {"CR alone", "h\ra\rb", {"h", "a", "b"}},
        {"last line without break", "h\r\na", {"h", "a"}},
        {"LF alone stays in the line", "h\na\nb\r\nc", {"h\na\nb", "c"}},
        {"CR before CRLF is an empty line", "h\r\r\na", {"h", "", "a"}},
        {"empty lines kept", "h\r\n\r\n\r\n", {"h", "", ""}},
        {"a lone break", "\r\n", {""}},
    };
    for (const LineCase& c : cases) {
        const QString file = writeFile(QStringLiteral("lines.csv"), c.bytes);
        EXPECT_EQ(linesOf(file), c.lines) << c.name;
        EXPECT_EQ(mvx::CountCSVLines(file), c.lines.size()) << c.name;
    }
}

TEST_F(CsvTest, CountOfAMissingFileOrAFolderIsZero)
{
    EXPECT_EQ(mvx::CountCSVLines(path(QStringLiteral("missing.csv"))), 0);
    EXPECT_EQ(mvx::CountCSVLines(dir.path()), 0);
    EXPECT_EQ(mvx::CountCSVLines(QString()), 0);
}

struct HeaderCase {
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
        {"\xEF\xBB\xBFondrel_alias,mail_alias", -1, -1},  // a byte-order mark stays part of the first name
        {"\"ondrel_alias\",mail_alias", -1, -1},
        {"a", -1, -1},
        {"", -1, -1},
    };
    for (const HeaderCase& c : cases) {
        const std::optional<mvx::CsvAliasColumns> columns = mvx::findAliasColumns(platform::fromAnsi(c.line));
        if (c.ondrel < 0) {
            EXPECT_FALSE(columns) << c.line;
            continue;
        }
        ASSERT_TRUE(columns) << c.line;
        EXPECT_EQ(columns->ondrelAlias, c.ondrel) << c.line;
        EXPECT_EQ(columns->mailAlias, c.mail) << c.line;
    }
}

struct PairCase {
    const char* line;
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
    const std::optional<mvx::CsvAliasPair> three = mvx::aliasPairOf(QStringLiteral("a,b,s"), {2, 3});
    ASSERT_TRUE(three);
    EXPECT_EQ(three->ondrelAlias, QStringLiteral("s"));
    EXPECT_EQ(three->mailAlias, QString());
}

} // namespace
