#pragma once
// The voice-mail server's database in its two generations, as SQLite scripts: the older one with
// plain tables (GlobalSubscriber.DtmfAccessId present), the newer one with the views vw_Subscriber,
// vw_CallHandler and vw_Subscriber_Global and without GlobalSubscriber.DtmfAccessId.
#include <QString>
#include <QStringList>
#include <optional>

namespace platform {
class DbConnection;
}

namespace mvx {

enum class SchemaGeneration { Old, New };

// "old" or "new", in any case.
std::optional<SchemaGeneration> parseSchemaGeneration(const QString& text);
QString schemaGenerationName(SchemaGeneration generation);

// The statements that create the schema, in order.
QStringList serverSchemaStatements(SchemaGeneration generation);
// Runs them on an empty SQLite database; the caller decides the transaction.
void createServerSchema(platform::DbConnection& connection, SchemaGeneration generation);

} // namespace mvx
