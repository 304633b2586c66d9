#pragma once
// The two roads to a SQLite test database: Qt's own SQLite driver, or ODBC with the SQLite ODBC
// driver (the road SQL Server takes in production).
#include "platform/database/DataSource.h"

#include <QString>
#include <string>

namespace mvxtest {

enum class DbDriver { Sqlite, Odbc };

// "QSQLITE" or "QODBC", for test names.
std::string dbDriverName(DbDriver driver);
// The SQLite ODBC driver by its registered name, or by its library when it is not registered.
QString sqliteOdbcDriver();
// Settings that open this SQLite file through the driver, with a short lock wait. Neither road
// creates a missing file.
platform::DataSourceSettings sqliteFileSettings(DbDriver driver, const QString& file);
// Names the settings as the data source's in the registry store, where the program looks them up.
void writeDataSourceSettings(const QString& dataSource, const platform::DataSourceSettings& settings);

} // namespace mvxtest
