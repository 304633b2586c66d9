/*
 * Builds the SQL text whose wording differs between SQLite and SQL Server; nothing here runs a
 * statement. Identifiers cannot be bound as parameters, so a table or column name passes
 * requireIdentifier before it is joined into the text, and a bad one throws DbError instead of
 * returning a string. Compared values stay out of the text: equalsIgnoringCase leaves a '?' for
 * the caller to bind.
 */
#include "platform/database/SqlDialect.h"

#include "platform/database/DbError.h"

namespace platform {

bool isPlainIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool ascii = c.unicode() < 128;
        // Position matters: '#' counts only as the first character and a digit only after it, so
        // "#t1" passes while "1t" and "a#b" fail. The ASCII test keeps out accented letters, which
        // isLetter() alone would accept.
        if (ascii && (c.isLetter() || c == u'_' || (i > 0 && c.isDigit()) || (i == 0 && c == u'#')))
            continue;
        return false;
    }
    // A lone '#' passes the loop but names nothing.
    return name != QStringLiteral("#");
}

static void requireIdentifier(const QString& name)
{
    if (!isPlainIdentifier(name))
        throw DbError(DbError::ErrorsInCommand, QStringLiteral("Not a plain identifier: ") + name);
}

QString SqlDialect::tableName(const QString& name) const
{
    requireIdentifier(name);
    if (kind_ == Kind::SQLite && name.startsWith(u'#'))
        return u'"' + name + u'"';
    return name;
}

QString SqlDialect::createTempTable(const QString& name, const QList<SqlColumn>& columns) const
{
    QStringList defs;
    for (const SqlColumn& column : columns) {
        requireIdentifier(column.name);
        if (column.type == SqlColumn::Type::Integer) {
            defs << column.name + QStringLiteral(" int");
            continue;
        }
        const QString width = QString::number(column.width);
        QString def = column.name + QStringLiteral(" nvarChar(") + width + u')';
        // SQLite does not enforce a declared length, so a CHECK does it. Column "code" of width 10
        // becomes: code nvarChar(10) COLLATE NOCASE CONSTRAINT code_width CHECK (length(code) <=
        // 10).
        if (kind_ == Kind::SQLite)
            def += QStringLiteral(" COLLATE NOCASE CONSTRAINT ") + column.name + QStringLiteral("_width CHECK (length(") +
                   column.name + QStringLiteral(") <= ") + width + u')';
        defs << def;
    }
    const QString head = kind_ == Kind::SQLite ? QStringLiteral("CREATE TEMP TABLE ") : QStringLiteral("CREATE TABLE ");
    return head + tableName(name) + QStringLiteral(" (") + defs.join(QStringLiteral(", ")) + u')';
}

QString SqlDialect::dropTable(const QString& name) const
{
    return QStringLiteral("DROP TABLE ") + tableName(name);
}

QString SqlDialect::tableLockedUntilCommit(const QString& name) const
{
    if (kind_ == Kind::SqlServer)
        return tableName(name) + QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)");
    return tableName(name);
}

QString SqlDialect::equalsIgnoringCase(const QString& column) const
{
    requireIdentifier(column);
    // SQL Server's default installation collation: an index on a column that has it (the usual
    // case) is sought; a column of another collation is still compared right, by a scan.
    if (kind_ == Kind::SqlServer)
        return column + QStringLiteral(" = ? COLLATE SQL_Latin1_General_CP1_CI_AS");
    return column + QStringLiteral(" = ? COLLATE NOCASE");
}

QStringList SqlDialect::sessionSetup(int lockTimeoutSeconds) const
{
    if (kind_ != Kind::SqlServer || lockTimeoutSeconds <= 0)
        return {};
    // LOCK_TIMEOUT takes milliseconds, so 30 gives 30000. Widening before the multiplication
    // matters: 3000000 seconds would overflow a 32-bit int.
    return {QStringLiteral("SET LOCK_TIMEOUT ") + QString::number(qint64(lockTimeoutSeconds) * 1000)};
}

} // namespace platform
