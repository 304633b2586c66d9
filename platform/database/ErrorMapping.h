#pragma once
// Turns a Qt Sql error into the number the program tests (DbError's codes) and a description.
#include "platform/database/DbError.h"
#include "platform/database/SqlDialect.h"

class QSqlError;

namespace platform {

// databaseText: the server's message; nativeCode: the driver's native error (SQL Server's error
// number through ODBC, SQLite's result code).
qint32 mapErrorNumber(SqlDialect::Kind kind, const QString& databaseText, const QString& nativeCode);

DbError toDbError(SqlDialect::Kind kind, const QSqlError& error);

} // namespace platform
