// The connection's temporary table of mail users, as the listings rebuild it and the grid reads it.
#include "tests/integration/database/DbFixture.h"

using dbtest::Driver;
using dbtest::ServerDb;
using platform::DbError;
using platform::SqlColumn;

namespace {

const QString kTable = QStringLiteral("#NonSubscribers");
// The order is a contract: kColumns takes its names by index, row() lists its values in the same
// order, and the width cases pick fields by number. It must stay defined above kColumns, which
// reads it during static initialisation.
const QStringList kFields = {QStringLiteral("SubscriberType"), QStringLiteral("Alias"),      QStringLiteral("DisplayName"),
                             QStringLiteral("FirstName"),      QStringLiteral("LastName"),   QStringLiteral("Extension"),
                             QStringLiteral("DirectoryID"),    QStringLiteral("HomeServer"), QStringLiteral("MailboxDN")};
// Text widths count characters, not bytes; the integer column carries 0.
const QList<SqlColumn> kColumns = {
    {kFields[0], SqlColumn::Type::Integer, 0}, {kFields[1], SqlColumn::Type::Text, 64},
    {kFields[2], SqlColumn::Type::Text, 128},  {kFields[3], SqlColumn::Type::Text, 32},
    {kFields[4], SqlColumn::Type::Text, 32},   {kFields[5], SqlColumn::Type::Text, 32},
    {kFields[6], SqlColumn::Type::Text, 256},  {kFields[7], SqlColumn::Type::Text, 256},
    {kFields[8], SqlColumn::Type::Text, 256},
};

// One value for each entry of kFields. FirstName is left null so that a test can see a null come
// back as null.
QVariantList row(const QString& alias, const QString& displayName)
{
    return {0, alias, displayName, QVariant(), QStringLiteral("Last"), QStringLiteral("555-0100"),
            QStringLiteral("0123456789abcdef0123456789abcdef"), QStringLiteral("MAIL01"),
            QStringLiteral("/o=Org/cn=") + alias};
}

// Runs each test once per driver. GoogleTest builds a new fixture for every test, so each starts
// on a fresh connection that has no temporary table yet.
class NonSubscribers : public ::testing::TestWithParam<Driver> {
protected:
    // Drop (the missing table's error is expected the first time), create, as each listing does.
    qint32 rebuild()
    {
        // Stays 0 when the table was there to drop. An error from the create below is not caught
        // and fails the test.
        qint32 dropError = 0;
        try {
            c().dropTable(kTable);
        } catch (const DbError& e) {
            dropError = e.number();
        }
        c().createTempTable(kTable, kColumns);
        return dropError;
    }
    // The name goes through the dialect because a bare # cannot start an identifier in SQLite.
    platform::Recordset all() { return c().query(QStringLiteral("SELECT * FROM ") + c().dialect().tableName(kTable)); }
    platform::DbConnection& c() { return db_.connection(); }

    ServerDb db_{GetParam(), mvx::SchemaGeneration::New};
};

} // namespace

TEST_P(NonSubscribers, RebuildStartsEmptyAndKeepsRowsInTheOrderAdded)
{
    EXPECT_EQ(rebuild(), DbError::NoSuchTable);
    // Unsorted, with a repeat and an apostrophe: a sorted read, a unique key on Alias or a value
    // pasted into the SQL text would each show up.
    const QStringList aliases = {QStringLiteral("zed"), QStringLiteral("Amy"), QStringLiteral("o'hara"), QStringLiteral("zed")};
    for (const QString& alias : aliases)
        EXPECT_EQ(c().insertRow(kTable, kFields, row(alias, QString::fromUtf8("Ünïcode ") + alias)), 1);

    platform::Recordset rs = all();
    EXPECT_EQ(rs.fieldNames(), kFields);
    QStringList got;
    for (; !rs.eof(); rs.moveNext())
        got << rs.value(QStringLiteral("Alias")).toString();
    EXPECT_EQ(got, aliases);
    // The loop above left the cursor at the end, so it has to go back before the first row is
    // read.
    rs.moveFirst();
    EXPECT_EQ(rs.value(0).toInt(), 0);
    EXPECT_EQ(rs.value(QStringLiteral("DisplayName")).toString(), QString::fromUtf8("Ünïcode zed"));
    EXPECT_TRUE(rs.value(QStringLiteral("FirstName")).isNull());

    // The second listing of a run starts from an empty table.
    EXPECT_EQ(rebuild(), 0);
    EXPECT_EQ(all().recordCount(), 0);
}

TEST_P(NonSubscribers, AValueLongerThanItsColumnIsRefusedAndTheRowIsNotAdded)
{
    rebuild();
    struct Case {
        int field;
        int width;
    } cases[] = {{1, 64}, {2, 128}, {3, 32}, {5, 32}, {8, 256}};
    for (const Case& k : cases) {
        SCOPED_TRACE(kFields[k.field].toStdString());
        QVariantList fits = row(QStringLiteral("fits"), QStringLiteral("Fits"));
        // The character é takes two bytes in UTF-8, so 64 of them are 128 bytes and still have to
        // fit a width of 64.
        fits[k.field] = QString(k.width, u'é');
        EXPECT_EQ(c().insertRow(kTable, kFields, fits), 1);
        QVariantList tooLong = row(QStringLiteral("long"), QStringLiteral("Long"));
        tooLong[k.field] = QString(k.width + 1, u'x');
        try {
            c().insertRow(kTable, kFields, tooLong);
            // Reached only when the insert did not throw; without it, an accepted value would pass
            // unnoticed here.
            ADD_FAILURE() << "accepted";
        } catch (const DbError& e) {
            EXPECT_EQ(e.number(), DbError::DataOverflow);
        }
    }
    // Each case adds its fitting row and nothing else, so five cases leave five rows; a refused
    // row that slipped in would raise the count.
    EXPECT_EQ(all().recordCount(), int(std::size(cases)));
}

TEST_P(NonSubscribers, TheTableBelongsToTheConnectionThatMadeIt)
{
    rebuild();
    c().insertRow(kTable, kFields, row(QStringLiteral("mine"), QStringLiteral("Mine")));
    auto other = db_.openAnother();
    // Fails because the other connection has no such table yet, although it is open on the same
    // file.
    EXPECT_THROW(other->query(QStringLiteral("SELECT * FROM ") + other->dialect().tableName(kTable)), DbError);
    // The other connection makes a table of its own under the same name.
    other->createTempTable(kTable, kColumns);
    EXPECT_EQ(other->query(QStringLiteral("SELECT * FROM \"#NonSubscribers\"")).recordCount(), 0);
    // Still the one row: the empty table made on the other connection neither replaced nor cleared
    // this one.
    EXPECT_EQ(all().recordCount(), 1);
    // Nothing of it lands in the database file.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM main.sqlite_master WHERE name = ?"), {kTable}).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, NonSubscribers, ::testing::Values(Driver::Sqlite, Driver::Odbc), dbtest::DriverName());
