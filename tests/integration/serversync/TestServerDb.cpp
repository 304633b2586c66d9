/*
 * Prepares the SQLite server database for the directory tests and opens the program's gConn on it.
 * The file and its schema are created first, then the data source is registered and opened, and
 * subscribers can be added after that. The creating and adding steps each use a short-lived
 * connection of their own, while moves go through the program's procedure.
 */
#include "TestServerDb.h"

#include "platform/database/DataSource.h"
#include "platform/database/DbConnection.h"
#include "platform/registry/RegistryStore.h"
#include "server/database/mdlOndrelDatabase.h"
#include "servercomponents/serverdb/ServerDbWriter.h"
#include "servercomponents/serverdb/ServerSchema.h"

namespace synctest {

namespace {

// Only createTestDatabase asks for the file to be created. The timeout lets a connection wait up
// to two seconds for a lock, since subscribers are added while gConn has the same file open.
platform::DataSourceSettings sqlite(const QString& file, bool create = false)
{
    platform::DataSourceSettings s;
    s.driver = QStringLiteral("QSQLITE");
    s.file = file;
    s.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000");
    s.createFile = create;
    return s;
}

} // namespace

void createTestDatabase(const QString& file, const QString& primaryLocation, const QString& otherLocation)
{
    platform::DbConnection cn;
    cn.open(sqlite(file, true), QStringLiteral("OndrelDb"));
    // The tables must exist before the writer adds rows, and both have to be given the same
    // generation.
    mvx::createServerSchema(cn, mvx::SchemaGeneration::New);
    mvx::ServerDbWriter writer(cn, mvx::SchemaGeneration::New);
    // The last value is true only for the primary location.
    writer.addLocation({primaryLocation, QStringLiteral("Headquarters"), QStringLiteral("Headquarters"), true});
    writer.addLocation({otherLocation, QStringLiteral("Delivery"), QStringLiteral("Delivery"), false});
}

void addTestSubscriber(const QString& file, const TestSubscriber& s)
{
    platform::DbConnection cn;
    cn.open(sqlite(file), QStringLiteral("OndrelDb"));
    mvx::SubscriberRow row;
    row.objectId = s.objectId;
    row.directoryId = s.directoryId;
    row.alias = s.alias;
    row.displayName = s.alias;
    row.firstName = s.firstName;
    row.lastName = s.lastName;
    row.subscriberType = s.type;
    row.locationId = s.locationId;
    row.callHandlerId = s.callHandlerId;
    row.extension = s.extension;
    mvx::ServerDbWriter(cn, mvx::SchemaGeneration::New).addSubscriber(row);
}

bool openServerDatabase(const QString& dataSource, const QString& file)
{
    const platform::DataSourceSettings s = sqlite(file);
    const QString key = platform::DataSourceSettings::registryKey(dataSource);
    // The values are written before opening, because openOndrelDB is given just the data source
    // name. createFile is not stored, as the file already exists by then.
    platform::registry().createKey(key, nullptr);
    platform::registry().writeValue(key, QStringLiteral("Driver"), platform::RegistryValue::fromText(s.driver));
    platform::registry().writeValue(key, QStringLiteral("File"), platform::RegistryValue::fromText(s.file));
    platform::registry().writeValue(key, QStringLiteral("Options"), platform::RegistryValue::fromText(s.options));
    return mvx::openOndrelDB(mvx::gConn(), dataSource);
}

void closeServerDatabase()
{
    mvx::gConn().close();
}

bool moveSubscriber(const mvx::classSubData& objSub, const mvx::classSubData& objNonSub)
{
    return mvx::moveSubscriberData(objSub, objNonSub);
}

} // namespace synctest
