// The connection layer on real database files, through both drivers.
#include "tests/integration/database/DbFixture.h"

#include "platform/registry/MemoryRegistryStore.h"

#include <QFile>

using dbtest::Driver;
using dbtest::ServerDb;
using platform::DbError;
using platform::Recordset;
using Gen = mvx::SchemaGeneration;

namespace {

// Each test gets a database of its own, created with the fixture object on the driver of the
// parameter, so tests may change or close it freely.
class Connection : public ::testing::TestWithParam<Driver> {
protected:
    ServerDb db_{GetParam(), Gen::New};
};

// Runs the call and turns its outcome into a number that can be compared: the code of a DbError,
// or 0 when nothing was thrown. Exceptions of other types pass through and fail the test.
qint32 errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DbError& e) {
        // An EXPECT, because an ASSERT returns without a value and does not compile in a function
        // that returns one.
        EXPECT_FALSE(e.description().isEmpty());
        return e.number();
    }
    return 0;
}

} // namespace

TEST_P(Connection, FindsTheDialectOfTheServerBehindTheDriver)
{
    // The answer must be SQLite on both drivers: through ODBC the dialect has to come from the
    // server and not from the driver's name.
    EXPECT_EQ(db_.connection().dialect().kind(), platform::SqlDialect::Kind::SQLite);
}

TEST_P(Connection, BoundValuesArriveAsTheyAreWhateverCharactersTheyHold)
{
    platform::DbConnection& c = db_.connection();
    // Texts that would break a statement put together as a string: quotes, a second statement,
    // LIKE wildcards, and the placeholder forms ? and :name. The others test characters outside
    // Latin-1, a surrogate pair and control characters.
    const QStringList values = {
        QStringLiteral("O'Brien"),
        QStringLiteral("x'); DROP TABLE Subscriber; --"),
        QString::fromUtf8("Zoë Łukasik-Ødegaard"),
        QString::fromUtf8("日本語の名前"),
        QString::fromUtf8("emoji \xF0\x9F\x98\x80 pair"),
        QStringLiteral("back\\slash \"quoted\" %_ ? :name"),
        QStringLiteral("tab\tnew\nline"),
    };
    int n = 0;
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        // The counter keeps the keys distinct, {bound-0} to {bound-6}, whatever the value holds.
        const QString id = QStringLiteral("{bound-") + QString::number(n++) + u'}';
        EXPECT_EQ(c.insertRow(QStringLiteral("Subscriber"),
                              {QStringLiteral("SubscriberObjectID"), QStringLiteral("Alias"), QStringLiteral("DisplayName"),
                               QStringLiteral("SubscriberType")},
                              {id, value, value, 2}),
                  1);
        // The value is also the search key, so it has to be bound the same way for writing and for
        // comparing, or no row is found.
        Recordset rs = c.query(QStringLiteral("SELECT Alias, DisplayName, SubscriberType FROM Subscriber WHERE Alias = ?"),
                               {value});
        ASSERT_EQ(rs.recordCount(), 1);
        EXPECT_EQ(rs.value(QStringLiteral("Alias")).toString(), value);
        EXPECT_EQ(rs.value(QStringLiteral("DisplayName")).toString(), value);
        EXPECT_EQ(rs.value(QStringLiteral("SubscriberType")).toInt(), 2);
    }
    // All seven rows are still there at the end, so the DROP TABLE text was stored and not run.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE SubscriberObjectID LIKE ?"),
                         {QStringLiteral("{bound-%")})
                  .toInt(),
              values.size());
}

TEST_P(Connection, NullAndEmptyTextStayApart)
{
    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    // QStringLiteral("") is an empty text that is not null, while a default QVariant is bound as
    // NULL.
    EXPECT_EQ(c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("RemoteAddress"), QStringLiteral("FirstName")},
                           {QStringLiteral(""), QVariant()}, QStringLiteral("Alias"), alias),
              1);
    // The IS NULL columns let the server itself say what was stored, apart from how the driver
    // hands a null back.
    Recordset rs = c.query(QStringLiteral("SELECT RemoteAddress, FirstName, RemoteAddress IS NULL, FirstName IS NULL "
                                          "FROM Subscriber WHERE Alias = ?"),
                           {alias});
    ASSERT_FALSE(rs.eof());
    EXPECT_TRUE(rs.value(0).isValid());
    // A null QString equals an empty one, so this comparison alone would accept a NULL; the checks
    // on either side of it tell them apart.
    EXPECT_EQ(rs.value(0).toString(), QString());
    EXPECT_EQ(rs.value(2).toInt(), 0);
    EXPECT_TRUE(rs.value(1).isNull());
    EXPECT_EQ(rs.value(3).toInt(), 1);
}

TEST_P(Connection, ReportsRowsChangedAndNoRowForAnUnknownKey)
{
    platform::DbConnection& c = db_.connection();
    // An unknown key is no error: the update runs and reports 0 rows.
    EXPECT_EQ(c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_x")},
                           QStringLiteral("CallHandlerObjectID"), QStringLiteral("{no-such-handler}")),
              0);
    // The expected number comes from a count of the same rows, so it holds for whatever the sample
    // database contains. The update leaves SubscriberType alone, so counting afterwards is sound.
    EXPECT_EQ(c.execute(QStringLiteral("UPDATE Subscriber SET HomeServer = ? WHERE SubscriberType = ?"),
                        {QStringLiteral("MAIL09"), 2}),
              db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE SubscriberType = 2")).toLongLong());
}

TEST_P(Connection, MapsServerErrorsToTheProvidersCodes)
{
    platform::DbConnection& c = db_.connection();
    // Different server messages fall into a few codes: an unknown column and a syntax error both
    // become ErrorsInCommand, and a missing table is NoSuchTable for SELECT and DROP alike. The
    // INSERT leaves out DisplayName and SubscriberType and must count as a violated constraint.
    struct Case {
        const char* sql;
        qint32 expected;
    } cases[] = {
        {"SELECT DtmfAccessId FROM GlobalSubscriber", DbError::ErrorsInCommand},
        {"SELECT Alias FROM Subscriber WHERE NoSuchColumn = 1", DbError::ErrorsInCommand},
        {"SELEC Alias FROM Subscriber", DbError::ErrorsInCommand},
        {"SELECT * FROM NoSuchTable", DbError::NoSuchTable},
        {"DROP TABLE \"#NonSubscribers\"", DbError::NoSuchTable},
        {"INSERT INTO Subscriber (SubscriberObjectID, Alias) VALUES ('{x}', 'x')", DbError::IntegrityViolation},
    };
    // Every statement runs on the same connection, so each case also depends on the failure before
    // it having left no trace.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        EXPECT_EQ(errorOf([&] { c.query(QString::fromLatin1(k.sql)); }), k.expected);
    }
    // The same with bound values, which go through a prepared statement.
    EXPECT_EQ(errorOf([&] { c.query(QStringLiteral("SELECT Nope FROM Subscriber WHERE Alias = ?"), {QStringLiteral("a")}); }),
              DbError::ErrorsInCommand);
    EXPECT_EQ(errorOf([&] { c.execute(QStringLiteral("UPDATE Nowhere SET a = ?"), {1}); }), DbError::NoSuchTable);
    // A failed statement leaves the connection usable.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location")).toInt(), 2);
}

TEST_P(Connection, OpenOnAnOpenConnectionIsRefusedAndChangesNothing)
{
    platform::DbConnection& c = db_.connection();
    // The path does not exist either, yet the code must be ObjectOpen: the refusal comes from the
    // open connection and not from an attempt to open the file.
    EXPECT_EQ(errorOf([&] { c.open(mvxtest::sqliteFileSettings(GetParam(), QStringLiteral("/nonexistent/x.db")), QString()); }),
              DbError::ObjectOpen);
    EXPECT_TRUE(c.isOpen());
    // The old session still answers, so the refused open did not replace or close it.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location")).toInt(), 2);
}

TEST_P(Connection, AClosedConnectionRefusesEveryCall)
{
    platform::DbConnection& c = db_.connection();
    c.close();
    // Closing a second time must do nothing and not throw.
    c.close();
    EXPECT_FALSE(c.isOpen());
    // The three calls must give ObjectClosed and not a general driver error, so that callers can
    // tell a closed connection from a failed statement.
    EXPECT_EQ(errorOf([&] { c.query(QStringLiteral("SELECT DtmfAccessId FROM GlobalSubscriber")); }), DbError::ObjectClosed);
    EXPECT_EQ(errorOf([&] { c.execute(QStringLiteral("DELETE FROM Subscriber")); }), DbError::ObjectClosed);
    EXPECT_EQ(errorOf([&] { c.beginTransaction(); }), DbError::ObjectClosed);
    // And it opens again.
    c.open(mvxtest::sqliteFileSettings(GetParam(), db_.file()), QStringLiteral("OndrelDb"));
    // The same object works again on the same file, so close() leaves nothing behind that blocks a
    // new open.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location")).toInt(), 2);
}

TEST_P(Connection, AMissingDatabaseFileIsAnErrorAndIsNotCreated)
{
    // A name next to the real database, in a directory that exists, so that only the file itself
    // is missing.
    const QString missing = db_.file() + QStringLiteral(".missing");
    platform::DbConnection c;
    const platform::DataSourceSettings s = mvxtest::sqliteFileSettings(GetParam(), missing);
    // Any error will do here; the test does not tie the two drivers to one code.
    EXPECT_NE(errorOf([&] { c.open(s, QStringLiteral("OndrelDb")); }), 0);
    EXPECT_FALSE(c.isOpen());
    // SQLite by default creates a missing file when it opens one, so a failed open alone would not
    // prove that nothing was left on disk.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_P(Connection, CommittedChangesStayAndRolledBackOnesLeaveNoTrace)
{
    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    const QString changed = QStringLiteral("changed.alias");
    {
        // The inner scope sets the lifetime of the transaction: its destructor rolls back whatever
        // was not committed.
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {changed}, QStringLiteral("Alias"), alias);
        c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_") + changed},
                     QStringLiteral("Alias"), QStringLiteral("ch_") + alias);
        // No commit: leaving the scope rolls both back.
    }
    EXPECT_FALSE(c.inTransaction());
    // A second connection sees committed data only, whereas the first would also show changes of
    // its own that are still open.
    auto other = db_.openAnother();
    // Queries anew on each call, so the same helper serves before and after the commit. The table
    // name is joined in because it cannot be bound.
    auto count = [&](const QString& table, const QString& value) {
        return other->query(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE Alias = ?"), {value})
            .value(0)
            .toInt();
    };
    EXPECT_EQ(count(QStringLiteral("Subscriber"), alias), 1);
    EXPECT_EQ(count(QStringLiteral("CallHandler"), QStringLiteral("ch_") + alias), 1);
    {
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {changed}, QStringLiteral("Alias"), alias);
        c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_") + changed},
                     QStringLiteral("Alias"), QStringLiteral("ch_") + alias);
        // Has to come before the scope ends, or the destructor would undo both updates as above.
        t.commit();
    }
    // Both tables are checked, since the two updates must arrive together.
    EXPECT_EQ(count(QStringLiteral("Subscriber"), changed), 1);
    EXPECT_EQ(count(QStringLiteral("CallHandler"), QStringLiteral("ch_") + changed), 1);
}

TEST_P(Connection, AWriteBlockedByAnotherWriterFailsAndWritesNothing)
{
    auto writer = db_.openAnother();
    writer->beginTransaction();
    // The update makes this connection the writer. SQLite allows one writer at a time, and the
    // open transaction keeps the lock until the rollback below.
    writer->execute(QStringLiteral("UPDATE Location SET DisplayName = ? WHERE Undeletable = 0"), {QStringLiteral("held")});

    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    // Stays 0 if nothing is thrown, which the check on the code would then report.
    qint32 number = 0;
    try {
        // Lives inside the try block, so it is destroyed, and rolled back, before the handler
        // runs.
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("DisplayName")}, {QStringLiteral("never")},
                     QStringLiteral("Alias"), alias);
        t.commit();
    } catch (const DbError& e) {
        number = e.number();
    }
    // A locked database has no code of its own here and arrives as General.
    EXPECT_EQ(number, DbError::General);
    EXPECT_FALSE(c.inTransaction());
    // Ends the lock, and also drops the "held" name, so that neither connection leaves a change
    // behind for the checks below.
    writer->rollbackTransaction();

    EXPECT_NE(db_.scalar(QStringLiteral("SELECT DisplayName FROM Subscriber WHERE Alias = ?"), {alias}).toString(),
              QStringLiteral("never"));
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Location WHERE DisplayName = 'held'")).toInt(), 0);
}

TEST_P(Connection, ACommitThatAReaderBlocksFailsAndBothWritesAreUndone)
{
    auto reader = db_.openAnother();
    reader->beginTransaction();
    // A read inside an open transaction keeps SQLite's shared lock until that transaction ends.
    // With the rollback journal a commit needs the file to itself, so this reader stands in its
    // way.
    reader->query(QStringLiteral("SELECT COUNT(*) FROM Subscriber"));

    platform::DbConnection& c = db_.connection();
    const QString alias = db_.summary().listedAliases.first();
    // Records only that something failed, without tying the test to one code or to the statement
    // that reports it.
    bool failed = false;
    try {
        platform::DbTransaction t(c);
        c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {QStringLiteral("moved")},
                     QStringLiteral("Alias"), alias);
        c.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")}, {QStringLiteral("ch_moved")},
                     QStringLiteral("Alias"), QStringLiteral("ch_") + alias);
        t.commit();
    } catch (const DbError&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    // The reader has to let go first, or the second transaction below would be blocked in the same
    // way.
    reader->rollbackTransaction();

    // The old alias is back and the new handler alias absent, so neither of the two updates was
    // kept.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE Alias = ?"), {alias}).toInt(), 1);
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM CallHandler WHERE Alias = 'ch_moved'")).toInt(), 0);
    // The connection is usable for the next transaction.
    platform::DbTransaction again(c);
    EXPECT_EQ(c.updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {QStringLiteral("moved")},
                           QStringLiteral("Alias"), alias),
              1);
    // Needs no check of its own: a commit that fails throws, which fails the test.
    again.commit();
}

TEST_P(Connection, EachInstanceHasASessionOfItsOwn)
{
    auto other = db_.openAnother();
    // Qt finds its database connections by name, so two instances with the same name would get in
    // each other's way.
    EXPECT_NE(other->connectionName(), db_.connection().connectionName());
    // A temporary table belongs to one SQLite session, which makes it a test for separate sessions
    // on the same file. The # in its name is why the queries put it in double quotes.
    db_.connection().createTempTable(QStringLiteral("#Mine"), {{QStringLiteral("A"), platform::SqlColumn::Type::Integer, 0}});
    EXPECT_EQ(errorOf([&] { other->query(QStringLiteral("SELECT * FROM \"#Mine\"")); }), DbError::NoSuchTable);
    other.reset();
    // Closing another instance leaves this one working.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM \"#Mine\"")).toInt(), 0);
}

TEST_P(Connection, PreparedStatementRunsManyTimes)
{
    platform::DbConnection& c = db_.connection();
    // Prepared once and run with new values each time, which must not carry over parameters or
    // results from the run before.
    platform::DbStatement insert =
        c.prepare(QStringLiteral("INSERT INTO Location (LocationObjectId, Alias, Undeletable) VALUES (?, ?, 0)"));
    // Writes {loc-0} to {loc-4} with the aliases L0 to L4, one row per run.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(insert.execute({QStringLiteral("{loc-") + QString::number(i) + u'}', QStringLiteral("L") + QString::number(i)}), 1);
    platform::DbStatement select = c.prepare(QStringLiteral("SELECT Alias FROM Location WHERE LocationObjectId = ?"));
    EXPECT_EQ(select.query({QStringLiteral("{loc-3}")}).value(0).toString(), QStringLiteral("L3"));
    // {loc-9} was not inserted: no match gives an empty recordset and not an error, even right
    // after a run that found a row.
    EXPECT_TRUE(select.query({QStringLiteral("{loc-9}")}).eof());
    c.close();
    // The statement object outlives its connection, so using it must throw a DbError and not reach
    // into a closed session.
    EXPECT_THROW(select.query({QStringLiteral("{loc-3}")}), DbError);
}

// Runs each test of the Connection fixture once through either driver; the tests below choose
// their driver themselves.
INSTANTIATE_TEST_SUITE_P(Drivers, Connection, ::testing::Values(Driver::Sqlite, Driver::Odbc), dbtest::DriverName());

// Opening by data source name, as the program does with the computer name.
TEST(ConnectionByDataSource, UsesTheRegistrySettingsOfThatName)
{
    // This database uses the old schema generation, unlike those of the other tests here.
    ServerDb db(Driver::Sqlite, Gen::Old);
    platform::MemoryRegistryStore store;
    // From here on the registry is this local store, by raw pointer, so it must be in place before
    // the open and withdrawn before the function returns.
    platform::setRegistry(&store);
    const QString key = platform::DataSourceSettings::registryKey(QStringLiteral("VMHOST"));
    // The key is created before the values are written under it.
    store.createKey(key, nullptr);
    store.writeValue(key, QStringLiteral("Driver"), platform::RegistryValue::fromText(QStringLiteral("QSQLITE")));
    store.writeValue(key, QStringLiteral("File"), platform::RegistryValue::fromText(db.file()));

    platform::DbConnection c;
    c.open(QStringLiteral("VMHOST"), QStringLiteral("OndrelDb"));
    EXPECT_EQ(c.query(QStringLiteral("SELECT COUNT(*) FROM Location")).value(0).toInt(), 2);

    platform::DbConnection unknown;
    // No key was written for this name, so the open must fail and not fall back to the settings of
    // another source.
    EXPECT_EQ(errorOf([&] { unknown.open(QStringLiteral("ELSEWHERE"), QStringLiteral("OndrelDb")); }), DbError::General);
    EXPECT_FALSE(unknown.isOpen());
    // The store is about to be destroyed, and later tests must not find a pointer to it.
    platform::setRegistry(nullptr);
}

// An ODBC login's password comes from its file, and only from a file its owner alone can read.
TEST(ConnectionPassword, IsReadFromAnOwnerOnlyFile)
{
    ServerDb db(Driver::Odbc, Gen::New);
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath(QStringLiteral("db.pw"));
    QFile f(passwordFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // In an ODBC connection string a semicolon ends an attribute and a closing brace ends a quoted
    // value, so the text has to be escaped for the second open to succeed.
    f.write("not;used}\n");
    // Closed first, so that the content is on disk before the connection reads it.
    f.close();
    platform::DataSourceSettings s = mvxtest::sqliteFileSettings(Driver::Odbc, db.file());
    s.passwordFile = passwordFile;

    // Adds read access for others to an otherwise private file; that bit is the one difference
    // from the accepted case below.
    QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    platform::DbConnection refused;
    // The database and the password are the same as in the open that succeeds, so the refusal
    // comes from the file's permissions.
    EXPECT_EQ(errorOf([&] { refused.open(s, QStringLiteral("OndrelDb")); }), DbError::General);
    EXPECT_FALSE(refused.isOpen());

    QFile::setPermissions(passwordFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    platform::DbConnection c;
    c.open(s, QStringLiteral("OndrelDb"));
    EXPECT_EQ(c.query(QStringLiteral("SELECT COUNT(*) FROM Location")).value(0).toInt(), 2);
}

// The login time-out reaches the ODBC connection and the lock time-out the SQL Server session, as
// unixODBC's trace shows. The SQLite driver behind ODBC refuses SQL Server's SET: a session that
// cannot take its lock time-out is not used, and the message names the setting.
TEST(ConnectionTimeouts, ReachTheConnectionAndTheSession)
{
    ServerDb db(Driver::Odbc, Gen::New);
    QTemporaryDir dir;
    struct Case {
        const char* dialect;
        int login;
        int lock;
        const char* attribute;  // nullptr: none set
        const char* session;    // nullptr: none run
    } cases[] = {
        {"sqlserver", 7, 9, "SQL_ATTR_LOGIN_TIMEOUT = 0x7", "SET LOCK_TIMEOUT 9000"},
        {"sqlserver", 0, 0, nullptr, nullptr},
        {"sqlite", 12, 9, "SQL_ATTR_LOGIN_TIMEOUT = 0xc", nullptr},
    };
    // Gives each case a trace file of its own, so the lines of one connection are not counted for
    // the next.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dialect) + " login " + std::to_string(c.login) + " lock " + std::to_string(c.lock));
        const QString trace = dir.filePath(QStringLiteral("trace%1.log").arg(++n));
        platform::DataSourceSettings s = mvxtest::sqliteFileSettings(Driver::Odbc, db.file());
        s.options = mvxtest::odbcTraceOptions(trace);
        // Set by hand: with sqlserver the connection speaks SQL Server's dialect although SQLite
        // is behind it, which lets the SET statement be seen without such a server.
        s.dialect = QLatin1String(c.dialect);
        s.loginTimeoutSeconds = c.login;
        s.lockTimeoutSeconds = c.lock;
        platform::DbConnection connection;
        QString refusal;
        try {
            // Expected to throw in the first case; the message is kept and checked after the trace
            // has been read.
            connection.open(s, QStringLiteral("OndrelDb"));
        } catch (const DbError& e) {
            refusal = e.description();
        }
        // Runs whether or not the open succeeded, before the trace file is read.
        connection.close();

        const QStringList attributes = mvxtest::odbcTracedConnectAttributes(trace);
        const QStringList logins = attributes.filter(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"));
        // The trace writes the seconds in hex, 7 as 0x7 and 12 as 0xc. A time-out of 0 must leave
        // the attribute unset and not set it to zero.
        EXPECT_EQ(logins, c.attribute ? QStringList{QLatin1String(c.attribute)} : QStringList());
        const QStringList sessions = mvxtest::odbcTracedStatements(trace).filter(QStringLiteral("LOCK_TIMEOUT"));
        // The setting is in seconds and the statement in milliseconds, so 9 becomes 9000. In the
        // sqlite dialect the same 9 must produce no statement.
        EXPECT_EQ(sessions, c.session ? QStringList{QLatin1String(c.session)} : QStringList());
        // The message must name the setting exactly where the SET was run, which is the first
        // case; the next check demands that the others open without complaint.
        EXPECT_EQ(refusal.contains(QLatin1String("LockTimeoutSeconds")), c.session != nullptr) << refusal.toStdString();
        EXPECT_EQ(refusal.isEmpty(), c.session == nullptr) << refusal.toStdString();
    }
}
