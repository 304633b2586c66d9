#pragma once
// How a data source name (the database server's name the program passes) becomes a connection.
// The settings live in the registry store under DataSourceSettings::registryKey(); no password is
// ever kept there: an ODBC login that needs one names a file readable by its owner only.
#include <QString>
#include <optional>

namespace platform {

struct DataSourceSettings {
    QString driver;            // "QSQLITE" or "QODBC"
    QString file;              // QSQLITE: the database file
    QString connectionString;  // QODBC: the ODBC connection string, without a password
    QString passwordFile;      // QODBC: file of mode 0600 whose first line is the password
    QString options;           // Qt connect options, e.g. "QSQLITE_BUSY_TIMEOUT=200"
    QString dialect;           // "sqlite" or "sqlserver"; empty: found from the driver
    // Seconds a login may take (SQL_ATTR_LOGIN_TIMEOUT of an ODBC connection); 0: no limit.
    int loginTimeoutSeconds = 30;
    // Seconds a statement of a SQL Server session waits for a lock before it fails with its own
    // error, DbError::LockTimeout (SET LOCK_TIMEOUT after connecting); 0: no limit, SQL Server's own
    // default. SQLite's wait stays its driver's option (QSQLITE_BUSY_TIMEOUT, or "Timeout=").
    int lockTimeoutSeconds = 30;
    bool createFile = false;   // QSQLITE: create a missing file (never read from the registry)
    QString registrySection;   // the section below the platform key they were read from, for messages
    QString problem;           // the first setting that could not be used, named; opening then fails

    // Key of the settings of one data source, and of those used for any data source without its own.
    static QString registryKey(const QString& dataSource);
    static QString defaultRegistryKey();
};

// The settings of a data source from the registry store: its own key, else the default key;
// nothing when neither holds a driver. A value of the wrong type, or a time-out above
// maxTimeoutSeconds, is named in the settings' problem.
inline constexpr int maxTimeoutSeconds = 2147483;  // SQL Server takes the lock time-out in milliseconds

std::optional<DataSourceSettings> registryDataSourceSettings(const QString& dataSource);

// How an ODBC driver reads a braced value of a connection string. The ODBC rule doubles a '}' inside
// it; FreeTDS takes "}}" as written and ends the value at the first '}' followed by ';' (at the end
// of the string it keeps the closing brace), so its strings end with ';' and it carries any value
// but one that holds "};".
enum class OdbcBraceRule { Standard, FreeTds };

// The rule of the driver that a configured connection string names by "Driver=" (a name registered
// with the driver manager or a library path) or by "DSN=".
OdbcBraceRule odbcBraceRule(const QString& configured);

// The connection string Qt's ODBC driver is given: the configured string, the catalog as
// "Database=" when the string names none, and the password as "PWD={...}", braced as the driver
// reads it. Throws DbError when the configured string holds a password itself, or when the driver
// cannot carry the catalog or the password; the message names the setting, never the value.
QString odbcConnectionString(const QString& configured, const QString& catalog, const QString& password,
                             OdbcBraceRule rule = OdbcBraceRule::Standard);

// The first line of a password file; throws DbError when the file is missing, unreadable or open to
// anyone but its owner.
QString readDatabasePasswordFile(const QString& path);

} // namespace platform
