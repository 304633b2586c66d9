#include "tests/integration/testdatabase/SqliteDrivers.h"

#include "platform/registry/RegistryStore.h"

#include <QFile>

namespace mvxtest {

std::string dbDriverName(DbDriver driver)
{
    return driver == DbDriver::Sqlite ? "QSQLITE" : "QODBC";
}

QString sqliteOdbcDriver()
{
    QFile ini(QStringLiteral("/etc/odbcinst.ini"));
    if (ini.open(QIODevice::ReadOnly) && ini.readAll().contains("[SQLite3]"))
        return QStringLiteral("SQLite3");
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
}

platform::DataSourceSettings sqliteFileSettings(DbDriver driver, const QString& file)
{
    platform::DataSourceSettings s;
    if (driver == DbDriver::Sqlite) {
        s.driver = QStringLiteral("QSQLITE");
        s.file = file;
        s.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=100");
    } else {
        s.driver = QStringLiteral("QODBC");
        s.connectionString = QStringLiteral("Driver=") + sqliteOdbcDriver() + QStringLiteral(";Database=") + file +
                             QStringLiteral(";Timeout=100;NoCreat=1");
    }
    return s;
}

void writeDataSourceSettings(const QString& dataSource, const platform::DataSourceSettings& settings)
{
    const QString key = platform::DataSourceSettings::registryKey(dataSource);
    platform::RegistryStore& store = platform::registry();
    store.createKey(key, nullptr);
    const std::pair<const char*, QString> values[] = {{"Driver", settings.driver},
                                                      {"File", settings.file},
                                                      {"Options", settings.options},
                                                      {"ConnectionString", settings.connectionString}};
    for (const auto& [name, value] : values)
        if (!value.isEmpty())
            store.writeValue(key, QLatin1String(name), platform::RegistryValue::fromText(value));
}

} // namespace mvxtest
