#include "platform/database/ErrorMapping.h"

#include <QSqlError>
#include <QStringList>

namespace platform {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> needles)
{
    for (const char* n : needles)
        if (text.contains(QLatin1String(n), Qt::CaseInsensitive))
            return true;
    return false;
}

// SQL Server's own error numbers, as its ODBC drivers report them.
qint32 fromSqlServerNumber(int native)
{
    switch (native) {
    case 207:   // Invalid column name
    case 102:   // Incorrect syntax near
    case 156:   // Incorrect syntax near the keyword
        return DbError::ErrorsInCommand;
    case 208:   // Invalid object name
    case 3701:  // Cannot drop the table, because it does not exist
        return DbError::NoSuchTable;
    case 8152:  // String or binary data would be truncated
    case 2628:
        return DbError::DataOverflow;
    case 1222:  // Lock request time out period exceeded
        return DbError::LockTimeout;
    case 515:   // Cannot insert the value NULL
    case 547:   // constraint conflict
    case 2601:  // duplicate key row
    case 2627:  // Violation of PRIMARY KEY / UNIQUE KEY constraint
        return DbError::IntegrityViolation;
    default:
        return 0;
    }
}

} // namespace

qint32 mapErrorNumber(SqlDialect::Kind kind, const QString& text, const QString& nativeCode)
{
    if (kind == SqlDialect::Kind::SqlServer) {
        bool ok = false;
        const int native = nativeCode.toInt(&ok);
        if (ok)
            if (const qint32 n = fromSqlServerNumber(native))
                return n;
    }
    // The messages, for SQLite (whose result codes are too coarse) and for drivers that keep the
    // server's number to themselves.
    if (containsAny(text, {"no such column", "Invalid column name", "has no column named"}))
        return DbError::ErrorsInCommand;
    if (containsAny(text, {"no such table", "no such view", "Invalid object name", "Cannot drop the table"}))
        return DbError::NoSuchTable;
    if (containsAny(text, {"would be truncated"}) ||
        (text.contains(QLatin1String("CHECK constraint failed"), Qt::CaseInsensitive) &&
         containsAny(text, {"_width", "length("})))
        return DbError::DataOverflow;
    if (containsAny(text, {"constraint failed", "Violation of PRIMARY KEY", "Violation of UNIQUE KEY",
                           "Cannot insert the value NULL", "conflicted with the"}))
        return DbError::IntegrityViolation;
    if (containsAny(text, {"syntax error", "Incorrect syntax", "incomplete input", "unrecognized token"}))
        return DbError::ErrorsInCommand;
    return DbError::General;
}

DbError toDbError(SqlDialect::Kind kind, const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
    const QString both = error.databaseText() + u' ' + error.driverText();
    return DbError(mapErrorNumber(kind, both, error.nativeErrorCode()), text);
}

DbError toDbError(SqlDialect::Kind kind, const QList<DbDiagnostic>& diagnostics)
{
    if (diagnostics.isEmpty())
        return DbError(DbError::General, QStringLiteral("The ODBC driver reported an error without a description"));
    const DbDiagnostic* primary = &diagnostics.first();
    for (const DbDiagnostic& d : diagnostics)
        if (!d.sqlState.startsWith(QLatin1String("01"))) {
            primary = &d;
            break;
        }
    QStringList messages;
    for (const DbDiagnostic& d : diagnostics)
        messages << d.message;
    const QString description = messages.join(u' ');
    // The primary record's message first: a fall-back on the text reads what the number did not say.
    return DbError(mapErrorNumber(kind, primary->message + u' ' + description, QString::number(primary->nativeCode)),
                   description);
}

} // namespace platform
