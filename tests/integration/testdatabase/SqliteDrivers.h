#pragma once
// The two roads to a SQLite test database: Qt's own SQLite driver, or ODBC with the SQLite ODBC
// driver (the road SQL Server takes in production).
#include "platform/database/DataSource.h"

#include <QList>
#include <QString>
#include <QStringList>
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

// Connect options that make unixODBC trace the connection's calls into this file.
QString odbcTraceOptions(const QString& traceFile);

// One parameter bound in an ODBC trace: the statement last prepared or run before it, its number,
// the C and SQL types it was bound with ("SQL_C_WCHAR", "SQL_WVARCHAR") and its column size.
struct OdbcTracedParameter {
    QString statement;
    int number = 0;
    QString cType;
    QString sqlType;
    qint64 columnSize = 0;
};
QList<OdbcTracedParameter> odbcTracedParameters(const QString& traceFile);
// The connection attributes the trace shows being set, as "SQL_ATTR_LOGIN_TIMEOUT = 0x7".
QStringList odbcTracedConnectAttributes(const QString& traceFile);
// The statement texts that the trace shows being prepared or run directly, in order.
QStringList odbcTracedStatements(const QString& traceFile);

} // namespace mvxtest
