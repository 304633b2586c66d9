/*
 * Asks the ODBC driver manager for its lists of drivers and data sources and picks one entry by
 * name, without opening a connection. Both lookups hand their list function and a visitor to
 * forEachEntry, which opens a short-lived environment, walks the list and stops once the visitor
 * returns true. A name that is not found and an environment that cannot be allocated both give an
 * empty string.
 */
#include "platform/database/OdbcDriverCatalog.h"

#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QList>

namespace platform {

namespace {

// An environment handle of its own, for the driver manager's lists.
class OdbcEnvironment {
public:
    OdbcEnvironment()
    {
        // ODBC wants the version set before the environment serves any other call. A failed
        // allocation leaves the null handle, which forEachEntry tests before it asks for a list.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_)))
            env_ = SQL_NULL_HENV;
        else
            SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~OdbcEnvironment()
    {
        if (env_ != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    // The destructor frees the handle, so a copy would free it twice.
    OdbcEnvironment(const OdbcEnvironment&) = delete;
    OdbcEnvironment& operator=(const OdbcEnvironment&) = delete;
    SQLHENV handle() const { return env_; }

private:
    SQLHENV env_ = SQL_NULL_HENV;
};

// Calls list(direction, name, attributes) for each entry until it returns true; the attributes are
// "key=value" pieces separated by NUL (drivers) or a description (data sources).
template <typename Fetch, typename Visit>
void forEachEntry(Fetch fetch, Visit visit)
{
    OdbcEnvironment env;
    if (env.handle() == SQL_NULL_HENV)
        return;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    QByteArray name(512, '\0');
    QByteArray attributes(4096, '\0');
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT attributesLength = 0;
    while (SQL_SUCCEEDED(fetch(env.handle(), direction, reinterpret_cast<SQLCHAR*>(name.data()), SQLSMALLINT(name.size()),
                               &nameLength, reinterpret_cast<SQLCHAR*>(attributes.data()),
                               SQLSMALLINT(attributes.size()), &attributesLength))) {
        direction = SQL_FETCH_NEXT;
        // A reported length is that of the full text even when the buffer cut it, hence the cap: a
        // name of 600 bytes is read as its first 511.
        if (visit(QString::fromUtf8(name.constData(), qMin<int>(nameLength, name.size() - 1)),
                  QByteArray(attributes.constData(), qMin<int>(attributesLength, attributes.size() - 1))))
            return;
    }
}

} // namespace

QString odbcRegisteredDriverLibrary(const QString& driverName)
{
    QString library;
    forEachEntry(SQLDrivers, [&](const QString& name, const QByteArray& attributes) {
        if (name.compare(driverName, Qt::CaseInsensitive) != 0)
            return false;
        // "Driver=" is seven bytes long and the library follows it. A matching entry without that
        // piece still ends the search, with an empty result.
        for (const QByteArray& piece : attributes.split('\0'))
            if (piece.startsWith("Driver="))
                library = QString::fromUtf8(piece.mid(7));
        return true;
    });
    return library;
}

QString odbcDataSourceDriver(const QString& dataSourceName)
{
    QString driver;
    forEachEntry(SQLDataSources, [&](const QString& name, const QByteArray& description) {
        if (name.compare(dataSourceName, Qt::CaseInsensitive) != 0)
            return false;
        driver = QString::fromUtf8(description);
        return true;
    });
    return driver;
}

} // namespace platform
