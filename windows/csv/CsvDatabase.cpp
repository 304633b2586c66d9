/*
 * Adapts a database connection to the query interface of the row checks; one class serves both
 * factories, with a null pointer standing for gConn.
 */
#include "windows/csv/CsvDatabase.h"

#include "platform/database/DbConnection.h"
#include "server/database/mdlOndrelDatabase.h"

namespace mvx {

namespace {

class ConnectionDatabase final : public CsvDatabase {
public:
    explicit ConnectionDatabase(platform::DbConnection* connection) : connection_(connection) {}
    platform::Recordset query(const QString& sql, const QVariantList& params) override
    {
        return connection().query(sql, params);
    }
    platform::SqlDialect dialect() const override { return connection().dialect(); }

private:
    // Resolved at each call, so a query uses whatever gConn returns at that moment. A connection
    // passed in is only borrowed and is not closed or deleted here.
    platform::DbConnection& connection() const { return connection_ ? *connection_ : gConn(); }
    platform::DbConnection* connection_;
};

} // namespace

std::shared_ptr<CsvDatabase> runDatabaseForCsv()
{
    return std::make_shared<ConnectionDatabase>(nullptr);
}

std::shared_ptr<CsvDatabase> databaseForCsv(platform::DbConnection& connection)
{
    return std::make_shared<ConnectionDatabase>(&connection);
}

} // namespace mvx
