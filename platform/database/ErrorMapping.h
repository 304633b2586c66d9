#pragma once
// Turns a Qt Sql error into the number the program tests (DbError's codes) and a description.
#include "platform/database/DbError.h"
#include "platform/database/SqlDialect.h"

#include <QList>

class QSqlError;

namespace platform {

// One diagnostic record of an ODBC call, in the order the driver gives them.
struct DbDiagnostic {
    QString sqlState;
    qint32 nativeCode = 0;
    QString message;
};

// databaseText: the server's message; nativeCode: the driver's native error (SQL Server's error
// number through ODBC, SQLite's result code).
qint32 mapErrorNumber(SqlDialect::Kind kind, const QString& databaseText, const QString& nativeCode);

DbError toDbError(SqlDialect::Kind kind, const QSqlError& error);

// The error of a failed ODBC call. The number comes from the primary diagnostic, the first one that
// is not a warning (SQL Server adds "The statement has been terminated." (3621) after the error
// itself); the messages, in the server's language, are only the fall-back. The description joins
// every message.
DbError toDbError(SqlDialect::Kind kind, const QList<DbDiagnostic>& diagnostics);

} // namespace platform
