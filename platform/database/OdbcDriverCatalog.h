#pragma once
// What the ODBC driver manager knows of its drivers and data sources, asked before any connection.
#include <QString>

namespace platform {

// The library of a driver registered under this name ("Driver=..." in the driver manager's list);
// empty when no driver has the name.
QString odbcRegisteredDriverLibrary(const QString& driverName);
// The driver name or library that a data source name (DSN) is configured with; empty when unknown.
QString odbcDataSourceDriver(const QString& dataSourceName);

} // namespace platform
