#pragma once
// The server database as the row checks use it: a query with bound values, on gConn or on a
// connection of the caller's.
#include "platform/database/SqlDialect.h"
#include "platform/recordset/Recordset.h"

#include <QString>
#include <QVariantList>
#include <memory>

namespace platform {
class DbConnection;
}

namespace mvx {

class CsvDatabase {
public:
    virtual ~CsvDatabase() = default;
    // The rows of the statement, the values bound to its '?' placeholders. Raises platform::DbError.
    virtual platform::Recordset query(const QString& sql, const QVariantList& params) = 0;
    // The SQL dialect of the database behind it.
    virtual platform::SqlDialect dialect() const = 0;
};

// gConn, looked up at each query.
std::shared_ptr<CsvDatabase> runDatabaseForCsv();
// A connection the caller keeps open while the checks use it.
std::shared_ptr<CsvDatabase> databaseForCsv(platform::DbConnection& connection);

} // namespace mvx
