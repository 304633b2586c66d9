/*
 * Compares the SQL text that SqlDialect builds for SQL Server and for SQLite with whole expected
 * strings; no statement is run against a database. A test creates a dialect, hands it a table or
 * column name, and checks the returned fragment, so a changed blank or keyword already fails. The
 * column list below is constant and shared by the two table tests. Names pass through the
 * plain-identifier rule on their way into the text, and a refused name comes out as a DbError
 * instead of a string.
 */
#include "platform/database/DbError.h"
#include "platform/database/SqlDialect.h"

#include <gtest/gtest.h>

using platform::DbError;
using platform::SqlColumn;
using platform::SqlDialect;

namespace {

// The order here is the column order of the CREATE TABLE text. The last member is the width in
// characters: 64 becomes nvarChar(64), while the 0 of the integer column never shows, because that
// column prints as plain int.
const QList<SqlColumn> kNonSubscriberColumns = {
    {QStringLiteral("SubscriberType"), SqlColumn::Type::Integer, 0},
    {QStringLiteral("Alias"), SqlColumn::Type::Text, 64},
    {QStringLiteral("DisplayName"), SqlColumn::Type::Text, 128},
    {QStringLiteral("FirstName"), SqlColumn::Type::Text, 32},
    {QStringLiteral("LastName"), SqlColumn::Type::Text, 32},
    {QStringLiteral("Extension"), SqlColumn::Type::Text, 32},
    {QStringLiteral("DirectoryID"), SqlColumn::Type::Text, 256},
    {QStringLiteral("HomeServer"), SqlColumn::Type::Text, 256},
    {QStringLiteral("MailboxDN"), SqlColumn::Type::Text, 256},
};

} // namespace

TEST(SqlDialect, SqlServerGetsTheTemporaryTableStatementAsTheServerKnowsIt)
{
    const SqlDialect server(SqlDialect::Kind::SqlServer);
    EXPECT_EQ(server.createTempTable(QStringLiteral("#NonSubscribers"), kNonSubscriberColumns),
              QStringLiteral("CREATE TABLE #NonSubscribers (SubscriberType int, Alias nvarChar(64), DisplayName "
                             "nvarChar(128), FirstName nvarChar(32), LastName nvarChar(32), Extension nvarChar(32), "
                             "DirectoryID nvarChar(256), HomeServer nvarChar(256), MailboxDN nvarChar(256))"));
    EXPECT_EQ(server.dropTable(QStringLiteral("#NonSubscribers")), QStringLiteral("DROP TABLE #NonSubscribers"));
}

TEST(SqlDialect, SqliteQuotesHashNamesAndEnforcesWidthAndCaseRules)
{
    const SqlDialect sqlite(SqlDialect::Kind::SQLite);
    // The first two columns are one integer and one text column, enough to show that the collation
    // and the width check go to text columns and not to int.
    const QString create = sqlite.createTempTable(QStringLiteral("#NonSubscribers"), kNonSubscriberColumns.mid(0, 2));
    // SQLite ignores the length in a declared type, so the limit of 64 holds only through the
    // CHECK constraint, which takes its name from the column. A leading '#' is not legal in a bare
    // SQLite name, hence the double quotes.
    EXPECT_EQ(create, QStringLiteral("CREATE TEMP TABLE \"#NonSubscribers\" (SubscriberType int, Alias nvarChar(64) "
                                     "COLLATE NOCASE CONSTRAINT Alias_width CHECK (length(Alias) <= 64))"));
    EXPECT_EQ(sqlite.dropTable(QStringLiteral("#NonSubscribers")), QStringLiteral("DROP TABLE \"#NonSubscribers\""));
    EXPECT_EQ(sqlite.tableName(QStringLiteral("Subscriber")), QStringLiteral("Subscriber"));
}

TEST(SqlDialect, RefusesNamesThatAreNotPlainIdentifiers)
{
    const SqlDialect sqlite;
    // '#' is accepted in front of a name and nowhere else: "#" alone and "a#b" fail,
    // "#NonSubscribers" below passes. A digit may not lead, but "_x9" may carry one later. The
    // list is read as UTF-8 because of the "ë", which is refused although it is a letter.
    for (const char* bad : {"", "#", "a b", "x;DROP TABLE y", "t\"", "1abc", "a#b", "ta'ble", "Tëst"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(platform::isPlainIdentifier(QString::fromUtf8(bad)));
        // Written out instead of EXPECT_THROW because the error number is checked as well; a
        // normal return has to be reported by hand.
        try {
            sqlite.tableName(QString::fromUtf8(bad));
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), DbError::ErrorsInCommand);
        }
    }
    for (const char* good : {"Subscriber", "#NonSubscribers", "vw_Subscriber_Global", "_x9"})
        EXPECT_TRUE(platform::isPlainIdentifier(QString::fromLatin1(good))) << good;
}

// SQL Server does not run here: only the text of these forms is checked.
TEST(SqlDialect, ReadsThatHoldTheirLocksAndCaseFreeMatchesInEachDialect)
{
    const SqlDialect server(SqlDialect::Kind::SqlServer);
    const SqlDialect sqlite(SqlDialect::Kind::SQLite);
    // The hints make SQL Server take update locks and hold them to the end of the transaction.
    // SQLite has no table hints, so its form is the bare name.
    EXPECT_EQ(server.tableLockedUntilCommit(QStringLiteral("Subscriber")),
              QStringLiteral("Subscriber WITH (UPDLOCK, HOLDLOCK)"));
    EXPECT_EQ(sqlite.tableLockedUntilCommit(QStringLiteral("Subscriber")), QStringLiteral("Subscriber"));
    // Only the column name is placed in the text. The value stays a '?' to be bound, and the
    // collation makes the comparison ignore case.
    EXPECT_EQ(server.equalsIgnoringCase(QStringLiteral("DirectoryID")),
              QStringLiteral("DirectoryID = ? COLLATE SQL_Latin1_General_CP1_CI_AS"));
    EXPECT_EQ(sqlite.equalsIgnoringCase(QStringLiteral("DirectoryID")), QStringLiteral("DirectoryID = ? COLLATE NOCASE"));
    for (const SqlDialect& d : {server, sqlite}) {
        EXPECT_THROW(d.tableLockedUntilCommit(QStringLiteral("x;y")), DbError);
        EXPECT_THROW(d.equalsIgnoringCase(QStringLiteral("a = 1 OR b")), DbError);
    }
}
