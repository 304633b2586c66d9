#pragma once
// One statement on an open connection, run either through Qt Sql or straight through the ODBC API.
// Every failure throws DbError.
#include "platform/database/SqlDialect.h"
#include "platform/recordset/Recordset.h"

#include <QString>
#include <QVariantList>
#include <memory>

class QSqlDatabase;

namespace platform {

class SqlStatement {
public:
    virtual ~SqlStatement() = default;

    virtual void prepare(const QString& sql) = 0;
    // Runs the prepared statement with these values bound in order.
    virtual void execute(const QVariantList& params) = 0;
    // Runs a statement without values by direct execution, never prepared.
    virtual void executeDirect(const QString& sql) = 0;
    // The rows the last run changed.
    virtual qint64 rowsAffected() = 0;
    // Every row of the last run, read to the end so the statement holds no lock afterwards; a
    // statement without rows gives a closed recordset.
    virtual Recordset readAll() = 0;
    // Ends the last run's results.
    virtual void finish() = 0;
};

// Through Qt Sql's own driver of the connection.
std::unique_ptr<SqlStatement> qtSqlStatement(QSqlDatabase& db, SqlDialect::Kind kind);

// Through the ODBC API on the connection handle that Qt's ODBC driver opened: every text goes as a
// Unicode (SQL_C_WCHAR) value typed SQL_WVARCHAR, and every text column is read whole as Unicode and
// decoded once, whatever the driver would choose for itself.
std::unique_ptr<SqlStatement> odbcStatement(void* connectionHandle, SqlDialect::Kind kind);

} // namespace platform
