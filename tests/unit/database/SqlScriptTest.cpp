/*
 * Runs one script through splitSqlScript and checks the three statements that come back. The
 * script puts semicolons where they must not split: in comments, in both kinds of quotes and
 * inside a trigger body.
 */
#include "servercomponents/serverdb/SqlScript.h"

#include <gtest/gtest.h>

TEST(SqlScript, SplitsAtSemicolonsOutsideQuotesCommentsAndTriggerBodies)
{
    const QString script = QStringLiteral(
        "-- heading; with a semicolon\n"
        "CREATE TABLE a (x text DEFAULT 'p;q', \"we;ird\" int); -- trailing; comment\n"
        "\n"
        "CREATE TRIGGER t AFTER UPDATE ON a\n"
        "BEGIN\n"
        "    UPDATE b SET y = 1;\n"
        "    DELETE FROM c;\n"
        "END;\n"
        "INSERT INTO a VALUES ('it''s')\n");
    const QStringList statements = mvx::splitSqlScript(script);
    // Fatal on a wrong count, since the lines below index the list.
    ASSERT_EQ(statements.size(), 3) << statements.join(QStringLiteral("\n|\n")).toStdString();
    // The heading comment and the closing semicolon are gone, the quoted semicolons remain.
    EXPECT_EQ(statements[0], QStringLiteral("CREATE TABLE a (x text DEFAULT 'p;q', \"we;ird\" int)"));
    EXPECT_TRUE(statements[1].startsWith(QLatin1String("CREATE TRIGGER t")));
    EXPECT_TRUE(statements[1].endsWith(QLatin1String("END")));
    EXPECT_TRUE(statements[1].contains(QLatin1String("DELETE FROM c;")));
    // The last statement counts without a closing semicolon, and the doubled quote does not end
    // its string.
    EXPECT_EQ(statements[2], QStringLiteral("INSERT INTO a VALUES ('it''s')"));
}
