/*
 * Creates the server database's schema from SQL scripts held as Qt resources. The generation picks
 * one of two scripts for the global part; the table and trigger scripts are shared.
 * createServerSchema() takes the split statements and runs them one by one.
 */
#include "servercomponents/serverdb/ServerSchema.h"

#include "platform/database/DbConnection.h"
#include "servercomponents/serverdb/SqlScript.h"

#include <QFile>

namespace mvx {

namespace {

QString resourceText(const QString& name)
{
    QFile file(QStringLiteral(":/serverdb/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::DbError(platform::DbError::General, QStringLiteral("Missing schema script ") + name);
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The text is not trimmed: "OLD" is accepted, " old" gives nullopt.
std::optional<SchemaGeneration> parseSchemaGeneration(const QString& text)
{
    if (text.compare(QLatin1String("old"), Qt::CaseInsensitive) == 0)
        return SchemaGeneration::Old;
    if (text.compare(QLatin1String("new"), Qt::CaseInsensitive) == 0)
        return SchemaGeneration::New;
    return std::nullopt;
}

QString schemaGenerationName(SchemaGeneration generation)
{
    return generation == SchemaGeneration::Old ? QStringLiteral("old") : QStringLiteral("new");
}

QStringList serverSchemaStatements(SchemaGeneration generation)
{
    const QString global = generation == SchemaGeneration::Old ? QStringLiteral("global-old.sql")
                                                               : QStringLiteral("global-new.sql");
    QStringList statements;
    // The order matters: SQLite refuses a trigger on a table that does not exist yet, so the
    // triggers come last.
    for (const QString& script : {QStringLiteral("tables.sql"), global, QStringLiteral("triggers.sql")})
        statements << splitSqlScript(resourceText(script));
    return statements;
}

void createServerSchema(platform::DbConnection& connection, SchemaGeneration generation)
{
    // All scripts are read before the first statement runs, so a missing one raises its error with
    // the database still untouched.
    for (const QString& statement : serverSchemaStatements(generation))
        connection.execute(statement);
}

} // namespace mvx
