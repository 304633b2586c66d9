#pragma once
// "#NonSubscribers": the temporary table of the shared connection that both listings rebuild and the
// main window's mail-user grid reads, and the log table the listings write beside it.
#include "platform/database/DbConnection.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace mvx {

class NonSubscribersTable {
public:
    static const QString& name();  // "#NonSubscribers"
    // SubscriberType, Alias, DisplayName, FirstName, LastName, Extension, DirectoryID, HomeServer, MailboxDN.
    static const QStringList& fields();
    static const QList<platform::SqlColumn>& columns();

    explicit NonSubscribersTable(platform::DbConnection& connection) : connection_(connection) {}

    // Each raises platform::DbError; dropping a table that is not there raises NoSuchTable.
    void drop();
    void create();
    // Readies the insertion of rows (the statement is prepared once per rebuild).
    void open();
    // One row of nine values in the order of fields(); a null QVariant is NULL. Raises DbError when
    // the database refuses the row (a value longer than its column, the table missing).
    void insert(const QVariantList& row);

private:
    platform::DbConnection& connection_;
    std::optional<platform::DbStatement> insert_;
};

// The log table: a header, a rule and one line per row, each "alias" and "display name" cut or
// padded to 25 characters, three blanks between them and four after.
QString logTableHeader();
QString logTableRule();
QString logTableLine(const QString& alias, const QString& displayName);

} // namespace mvx
