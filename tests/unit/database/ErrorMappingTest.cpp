/*
 * Pins how driver errors become DbError codes, by two routes. mapErrorNumber works from one
 * message and one native number, while toDbError picks the deciding record out of a diagnostic
 * list. Both tests run over tables whose rows pair an input with the expected code, and each
 * failure is labelled with its row.
 */
#include "platform/database/ErrorMapping.h"

#include <gtest/gtest.h>

using platform::DbError;
using platform::mapErrorNumber;
using platform::SqlDialect;

// The rows give the same kinds of mistake as SQLite and as SQL Server report them, and both must
// end in the same codes, so that callers need not know which server is behind the connection.
TEST(ErrorMapping, MapsEachServersMessagesToTheProvidersCodes)
{
    using K = SqlDialect::Kind;
    struct Case {
        K kind;
        // For SQLite the text has to decide, since native code 1 covers a missing column, a
        // missing table and a syntax error alike. The constraint's name counts too: with the same
        // code 275, Alias_width gives DataOverflow and SubscriberType_range gives
        // IntegrityViolation.
        const char* text;
        // SQLite may report an extended code or the plain one: 275 is 256 + 19, and 19 is the
        // general constraint code, so Alias_width appears with both. An empty string stands for a
        // driver that reports no number.
        const char* native;
        // General is the result for errors without a code of their own here, such as a locked
        // database or a failed login.
        qint32 expected;
    } cases[] = {
        // SQLite, directly and through its ODBC driver.
        {K::SQLite, "no such column: DtmfAccessId Unable to execute statement", "1", DbError::ErrorsInCommand},
        {K::SQLite, "[SQLite]no such column: X (1) QODBC: Unable to execute statement", "1", DbError::ErrorsInCommand},
        {K::SQLite, "table Subscriber has no column named Foo", "1", DbError::ErrorsInCommand},
        {K::SQLite, "no such table: #NonSubscribers", "1", DbError::NoSuchTable},
        {K::SQLite, "near \"SELEC\": syntax error", "1", DbError::ErrorsInCommand},
        {K::SQLite, "CHECK constraint failed: Alias_width", "275", DbError::DataOverflow},
        {K::SQLite, "[SQLite]CHECK constraint failed: Alias_width (19)", "19", DbError::DataOverflow},
        {K::SQLite, "CHECK constraint failed: SubscriberType_range", "275", DbError::IntegrityViolation},
        {K::SQLite, "NOT NULL constraint failed: T.B", "1299", DbError::IntegrityViolation},
        {K::SQLite, "UNIQUE constraint failed: Subscriber.SubscriberObjectID", "1555", DbError::IntegrityViolation},
        {K::SQLite, "database is locked", "5", DbError::General},
        {K::SQLite, "unable to open database file", "14", DbError::General},
        // SQL Server: its own numbers decide.
        {K::SqlServer, "[FreeTDS][SQL Server]Invalid column name 'DtmfAccessId'.", "207", DbError::ErrorsInCommand},
        {K::SqlServer, "[FreeTDS][SQL Server]Invalid object name 'vw_Subscriber'.", "208", DbError::NoSuchTable},
        {K::SqlServer, "Cannot drop the table '#NonSubscribers', because it does not exist", "3701",
         DbError::NoSuchTable},
        {K::SqlServer, "String or binary data would be truncated.", "8152", DbError::DataOverflow},
        {K::SqlServer, "Violation of PRIMARY KEY constraint 'PK_Subscriber'.", "2627", DbError::IntegrityViolation},
        {K::SqlServer, "Incorrect syntax near 'FORM'.", "102", DbError::ErrorsInCommand},
        {K::SqlServer, "Login failed for user 'x'.", "18456", DbError::General},
        // A driver that keeps the number to itself still gets the message mapped.
        {K::SqlServer, "[Microsoft][ODBC Driver 18 for SQL Server][SQL Server]Invalid column name 'X'.", "",
         DbError::ErrorsInCommand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mapErrorNumber(c.kind, QString::fromLatin1(c.text), QString::fromLatin1(c.native)), c.expected);
    }
}

TEST(ErrorMapping, CodesAreTheProvidersNegativeNumbers)
{
    // The literals catch a changed constant, which the other tests would miss because they compare
    // through the names. The values are negative because the high bit of the 32-bit code is set:
    // -2147217900 is 0x80040E14.
    EXPECT_EQ(DbError::ErrorsInCommand, -2147217900);
    EXPECT_EQ(DbError::NoSuchTable, -2147217865);
    EXPECT_EQ(DbError::General, -2147467259);
}

// SQL Server follows an error with "The statement has been terminated." (3621), in the login's
// language: the number of the first record that is not a warning decides, never the message text.
TEST(ErrorMapping, TheFirstErrorRecordOfADiagnosticListDecides)
{
    using platform::DbDiagnostic;
    // SQLSTATE class 01 marks a warning. The record still carries a native number, so it has to be
    // passed over by its state.
    const DbDiagnostic terminated{QStringLiteral("01000"), 3621, QStringLiteral("Die Anweisung wurde beendet.")};
    // Also a warning, but one that arrives ahead of the error, so simply taking the first record
    // would give the wrong number.
    const DbDiagnostic changedDb{QStringLiteral("01000"), 5701,
                                 QStringLiteral("Der Datenbankkontext wurde auf 'OndrelDb' ge\u00E4ndert.")};
    // The German texts keep English message matching from helping, so the numbers have to do the
    // work. In the third row the numbers are 5701, 207 and 3621: the first is a warning, so 207
    // decides and gives ErrorsInCommand. The row with number 0 has English text, because there the
    // message is what gets matched.
    const struct {
        const char* name;
        QList<DbDiagnostic> records;
        qint32 expected;
    } cases[] = {
        {"a key violation, then 3621",
         {{QStringLiteral("23000"), 2627, QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00E4nkung.")}, terminated},
         DbError::IntegrityViolation},
        {"a value too long, then 3621",
         {{QStringLiteral("22001"), 8152, QStringLiteral("Zeichenfolgen- oder Bin\u00E4rdaten w\u00FCrden abgeschnitten.")},
          terminated},
         DbError::DataOverflow},
        {"an informational message before the error",
         {changedDb, {QStringLiteral("42S22"), 207, QStringLiteral("Ung\u00FCltiger Spaltenname 'X'.")}, terminated},
         DbError::ErrorsInCommand},
        {"a lock time-out",
         {{QStringLiteral("HYT00"), 1222, QStringLiteral("Das Timeout f\u00FCr die Sperranforderung wurde \u00FCberschritten.")},
          terminated},
         DbError::LockTimeout},
        {"a number the table does not know falls back on the text",
         {{QStringLiteral("42000"), 0, QStringLiteral("[FreeTDS][SQL Server]Invalid object name 'vw_X'.")}},
         DbError::NoSuchTable},
        {"nothing known", {{QStringLiteral("HY000"), 50000, QStringLiteral("Etwas anderes.")}, terminated},
         DbError::General},
    };
    for (const auto& c : cases) {
        const DbError e = platform::toDbError(SqlDialect::Kind::SqlServer, c.records);
        EXPECT_EQ(e.number(), c.expected) << c.name;
        // The description must keep the first record's message even where that record is a warning
        // and another one decided the code.
        EXPECT_TRUE(e.description().contains(c.records.first().message)) << c.name;
    }
    // Qt's driver keeps the number of the last record only: 3621 and a German text map to nothing.
    EXPECT_EQ(mapErrorNumber(SqlDialect::Kind::SqlServer,
                             QStringLiteral("Verletzung der PRIMARY KEY-Einschr\u00E4nkung. Die Anweisung wurde beendet."),
                             QStringLiteral("3621")),
              DbError::General);
}
