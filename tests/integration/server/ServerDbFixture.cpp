/*
 * Gives each test its own sample server database and opens gConn on it by data source name, as the
 * program does. Set-up has a fixed order: the file is created, the registry values are written
 * from settings(), and only then is the connection opened. Checks go through a second connection
 * on the same file, opened on first use, which turns rows into text. Such a row can then become
 * the source record of a move, next to a target built from an alias.
 */
#include "tests/integration/server/ServerDbFixture.h"

#include "platform/database/DataSource.h"
#include "platform/registry/RegistryStore.h"

namespace servertest {

void ServerDbTest::SetUp()
{
    ServerTest::SetUp();
    dbFile = path(QStringLiteral("ondrel.db"));
    sample = mvx::createServerDatabase(dbFile, generation(), {});
    configureDataSource();
    ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    mvx::fMergeMessages = false;
}

void ServerDbTest::TearDown()
{
    // gConn outlives the fixture object, so it is closed here. Both connections let go of the file
    // before the base class cleans up.
    mvx::gConn().close();
    check_.reset();
    ServerTest::TearDown();
}

platform::DataSourceSettings ServerDbTest::settings() const
{
    return mvxtest::sqliteFileSettings(driver(), dbFile);
}

void ServerDbTest::configureDataSource()
{
    mvxtest::writeDataSourceSettings(kDataSource, settings());
}

platform::DbConnection& ServerDbTest::check()
{
    if (!check_) {
        check_ = std::make_unique<platform::DbConnection>();
        check_->open(settings(), QStringLiteral("OndrelDb"));
    }
    return *check_;
}

Table ServerDbTest::table(const QString& name, const QString& key)
{
    // A table name cannot be bound as a query parameter, so it is joined into the text; pass only
    // literal names.
    platform::Recordset rs = check().query(QStringLiteral("SELECT * FROM ") + name);
    Table t;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        Row row;
        for (int i = 0; i < rs.fieldCount(); ++i)
            row.insert(rs.fieldName(i), rs.value(i).isNull() ? kNull : rs.value(i).toString());
        // A repeated key replaces the earlier row, so the key column needs unique values.
        t.insert(rs.value(key).toString(), row);
    }
    return t;
}

Row ServerDbTest::subscriberOfType(int type)
{
    // Ordering by alias makes the choice repeatable when several subscribers have the type: the
    // first alias is taken.
    platform::Recordset rs = check().query(
        QStringLiteral("SELECT SubscriberObjectID FROM Subscriber WHERE SubscriberType = ? AND IsSubscriber = 1 "
                       "AND Alias <> 'EAdmin' ORDER BY Alias"),
        {type});
    EXPECT_FALSE(rs.eof()) << "no subscriber of type " << type;
    return table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID")).value(rs.value(0).toString());
}

mvx::classSubData ServerDbTest::target(const QString& alias)
{
    mvx::classSubData t;
    t.strDirectoryID = mvx::sampleDirectoryId(QStringLiteral("mailuser/") + alias);
    t.strDisplayName = QStringLiteral("Nouveau Müller");
    t.strAlias = alias;
    t.strFirstName = QStringLiteral("Nouveau");
    t.strLastName = QStringLiteral("Müller");
    t.strDTMFAccessID = QStringLiteral("555");
    t.strMailboxDN = QStringLiteral("/o=Telvanor/ou=First Administrative Group/cn=Recipients/cn=") + alias;
    t.strMailServer = QStringLiteral("MAIL02");
    return t;
}

mvx::classSubData ServerDbTest::source(const Row& s)
{
    mvx::classSubData r;
    r.strDirectoryID = s.value(QStringLiteral("DirectoryID"));
    r.strObjectId = s.value(QStringLiteral("SubscriberObjectID"));
    r.strDisplayName = s.value(QStringLiteral("DisplayName"));
    r.strAlias = s.value(QStringLiteral("Alias"));
    r.strFirstName = s.value(QStringLiteral("FirstName"));
    r.strLastName = s.value(QStringLiteral("LastName"));
    r.strCallHandlerObjectID = s.value(QStringLiteral("CallHandlerObjectID"));
    r.nSubscriberType = s.value(QStringLiteral("SubscriberType")).toInt();
    // The sample keeps mailbox names in the slash form; the windows hand the comma form over.
    r.strMailboxDN = QStringLiteral("cn=") + r.strAlias + QStringLiteral(",cn=Recipients,ou=First Administrative Group,o=Telvanor");
    r.strMailServer = s.value(QStringLiteral("HomeServer"));
    return r;
}

// Builds the name suffix of a parameterised test. googletest needs these to be unique, so both the
// driver and the generation go into it.
std::string paramName(const ::testing::TestParamInfo<std::tuple<Driver, mvx::SchemaGeneration>>& info)
{
    return mvxtest::dbDriverName(std::get<0>(info.param)) +
           (std::get<1>(info.param) == mvx::SchemaGeneration::Old ? "_Old" : "_New");
}

} // namespace servertest
