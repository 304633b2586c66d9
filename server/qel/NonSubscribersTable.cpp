/*
 * Builds the temporary table and its INSERT from the single list in columns(), so that names,
 * placeholders and row values share one order. A rebuild runs drop, create and open, then insert
 * once per row. Each of the first three discards the prepared statement before it touches the
 * database, so none outlives the table it was made for. The log functions at the end only format
 * text.
 */
#include "server/qel/NonSubscribersTable.h"

namespace mvx {

using platform::SqlColumn;

const QString& NonSubscribersTable::name()
{
    static const QString n = QStringLiteral("#NonSubscribers");
    return n;
}

const QStringList& NonSubscribersTable::fields()
{
    static const QStringList f = [] {
        QStringList names;
        for (const SqlColumn& c : columns())
            names << c.name;
        return names;
    }();
    return f;
}

const QList<SqlColumn>& NonSubscribersTable::columns()
{
    // Rows are filled by position, so a column moved here must move in the listings too: index 7
    // is HomeServer, 8 is MailboxDN.
    static const QList<SqlColumn> c = {
        {QStringLiteral("SubscriberType"), SqlColumn::Type::Integer, 0},
        {QStringLiteral("Alias"), SqlColumn::Type::Text, 64},
        {QStringLiteral("DisplayName"), SqlColumn::Type::Text, 128},
        {QStringLiteral("FirstName"), SqlColumn::Type::Text, 32},
        {QStringLiteral("LastName"), SqlColumn::Type::Text, 32},
        {QStringLiteral("Extension"), SqlColumn::Type::Text, 32},
        {QStringLiteral("DirectoryID"), SqlColumn::Type::Text, 256},
        {QStringLiteral("HomeServer"), SqlColumn::Type::Text, 256},
        {QStringLiteral("MailboxDN"), SqlColumn::Type::Text, 256},
    };
    return c;
}

void NonSubscribersTable::drop()
{
    // Done before the drop, so the statement is gone even when dropTable raises an error.
    insert_.reset();
    connection_.dropTable(name());
}

void NonSubscribersTable::create()
{
    insert_.reset();
    connection_.createTempTable(name(), columns());
}

void NonSubscribersTable::open()
{
    insert_.reset();
    QStringList marks;
    // One placeholder per field: nine columns give nine marks.
    for (qsizetype i = 0; i < fields().size(); ++i)
        marks << QStringLiteral("?");
    insert_ = connection_.prepare(QStringLiteral("INSERT INTO ") + connection_.dialect().tableName(name()) +
                                  QStringLiteral(" (") + fields().join(QStringLiteral(", ")) +
                                  QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')');
}

void NonSubscribersTable::insert(const QVariantList& row)
{
    // Covers a missing or failed open(): the statement is prepared now, and an error from that
    // reaches the caller like a refused row.
    if (!insert_)
        open();
    insert_->execute(row);
}

namespace {
QString column25(const QString& text)
{
    // Cuts first, then pads: 30 characters become 25, and "Bob" gets 22 blanks.
    return text.left(25).leftJustified(25, u' ');
}
} // namespace

QString logTableHeader()
{
    return column25(QStringLiteral("Alias")) + QStringLiteral("   ") + column25(QStringLiteral("Display_Name")) +
           QStringLiteral("    ");
}

QString logTableRule()
{
    // Same widths as the header and the lines, 25 + 3 + 25 + 4 = 57 characters, so the columns
    // stay aligned.
    return QString(25, u'-') + QStringLiteral("   ") + QString(25, u'-') + QStringLiteral("    ");
}

QString logTableLine(const QString& alias, const QString& displayName)
{
    return column25(alias) + QStringLiteral("   ") + column25(displayName) + QStringLiteral("    ");
}

} // namespace mvx
