/*
 * Gives each listing test a directory connection to the test domain and a new SQLite server
 * database, then takes both down again. The program reaches them through global state: the
 * directory in force, the shared connection, the registry values and the listing variables. SetUp
 * therefore fills these before a test, and TearDown empties or resets them so that nothing carries
 * over. The remaining helpers add subscribers and read or seed the table that the listings fill.
 */
#include "ListingsDomain.h"

#include "platform/database/DataSource.h"
#include "platform/directory/Directory.h"
#include "platform/registry/PlatformSettings.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/qel/NonSubscribersTable.h"
#include "server/state/ServerState.h"
#include "servercomponents/serverdb/ServerDbWriter.h"
#include "servercomponents/serverdb/ServerSchema.h"
#include "tests/integration/common/TestDomainSettings.h"
#include "tests/unit/qel/NonSubscribersRows.h"
#include "windows/picker/results/PickerResults.h"

namespace listingtest {

using mvxtest::TestDomainEnv;

void ListingsDomain::SetUp()
{
    ServerTest::SetUp();
    ASSERT_TRUE(domainLoaded()) << "no test domain: " << mvxtest::TestDomainEnv::get().error.toStdString();
    setUpDirectory();
    setUpDatabase();
    mvx::setListingStatusWindow(&status);
    // Tests change this global freely; it starts and ends at "subtree".
    mvx::strADSearchScope = QStringLiteral("subtree");
}

void ListingsDomain::TearDown()
{
    mvx::objQel().reset();
    mvx::setListingStatusWindow(nullptr);
    tearDownDatabase();
    tearDownDirectory();
    mvx::strNodeTag.clear();
    mvx::strServer.clear();
    mvx::strComboServerText.clear();
    mvx::strADSearchScope = QStringLiteral("subtree");
    ServerTest::TearDown();
}

void ListingsDomain::setUpDirectory()
{
    // The fixture owns the directory, while the global setter gets a plain pointer. The object
    // must be in force before the AD connection is opened.
    directory_ = std::make_shared<platform::Directory>(mvxtest::adminSettings(TestDomainEnv::get()));
    platform::setDirectory(directory_.get());
    mvx::openADConnection();
}

void ListingsDomain::tearDownDirectory()
{
    mvx::closeADConnection();
    platform::setDirectory(nullptr);
    directory_.reset();
}

bool ListingsDomain::domainLoaded()
{
    return TestDomainEnv::get().loaded();
}

QString ListingsDomain::domainDn()
{
    return TestDomainEnv::get().baseDn;
}

QStringList strings(platform::Recordset rs, const QString& field)
{
    QStringList values;
    // Starts at the first row wherever the caller left the recordset.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        values << rs.value(field).toString();
    return values;
}



// The registry values are written first because the settings are read back from them below. They
// also name the data source for connections other than the shared one.
void ListingsDomain::setUpDatabase()
{
    dbFile = path(QStringLiteral("server.db"));
    const QString key = platform::DataSourceSettings::registryKey(kDataSource);
    setText(key, QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    setText(key, QStringLiteral("File"), dbFile);
    setText(platform::platformSettingsKey(QStringLiteral("Components")), QStringLiteral("ServerDataSource"), kDataSource);
    {
        // Only this local copy of the settings may create the file. The block ends the creating
        // connection before the shared one is opened on the finished schema.
        platform::DataSourceSettings settings = *platform::registryDataSourceSettings(kDataSource);
        settings.createFile = true;
        platform::DbConnection create;
        create.open(settings, QStringLiteral("OndrelDb"));
        mvx::createServerSchema(create, mvx::SchemaGeneration::New);
    }
    ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
}

void ListingsDomain::tearDownDatabase()
{
    mvx::gConn().close();
}

void ListingsDomain::dropDatabase()
{
    // Closed first, so the file is not removed under an open connection. The registry still names
    // it, so a later open meets a missing database.
    mvx::gConn().close();
    QFile::remove(dbFile);
}

// Numbering starts at 1 in each call: the first id gives sub-1, ch-1 and extension 3001. A second
// call on the same database would repeat these ids and the location.
void ListingsDomain::addSubscribers(const QStringList& directoryIds)
{
    mvx::ServerDbWriter writer(mvx::gConn(), mvx::SchemaGeneration::New);
    // Added before the subscribers, whose rows refer to it by id.
    writer.addLocation({QStringLiteral("loc-primary"), QStringLiteral("Primary"), QStringLiteral("Primary"), true});
    int n = 0;
    for (const QString& id : directoryIds) {
        ++n;
        mvx::SubscriberRow row;
        row.objectId = QStringLiteral("sub-%1").arg(n);
        // Stored without any change of case or check, so tests can pass upper-case ids or text
        // that is no id at all.
        row.directoryId = id;
        row.alias = QStringLiteral("subscriber%1").arg(n);
        row.displayName = row.alias;
        row.locationId = QStringLiteral("loc-primary");
        row.callHandlerId = QStringLiteral("ch-%1").arg(n);
        row.extension = QString::number(3000 + n);
        writer.addSubscriber(row);
    }
}

QList<QVariantList> ListingsDomain::tableRows()
{
    return mvxtest::nonSubscribersTable().rows();
}

QStringList ListingsDomain::column(int index)
{
    return mvxtest::columnOf(tableRows(), index);
}

void ListingsDomain::seedTable(const QString& alias)
{
    mvxtest::seedNonSubscribers(alias);
}

} // namespace listingtest
