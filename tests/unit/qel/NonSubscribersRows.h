#pragma once
// What the listings leave in "#NonSubscribers" on the shared connection, read back, and a seed that
// shows whether a listing rebuilt the table.
#include "platform/database/DbConnection.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/qel/NonSubscribersTable.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace mvxtest {

// The whole table; throws platform::DbError when it is not there.
inline platform::Recordset nonSubscribersTable()
{
    return mvx::gConn().query(QStringLiteral("SELECT * FROM ") +
                              mvx::gConn().dialect().tableName(mvx::NonSubscribersTable::name()));
}

// One field of every row, as text.
inline QStringList columnOf(const QList<QVariantList>& rows, int index)
{
    QStringList values;
    for (const QVariantList& row : rows)
        values << row.value(index).toString();
    return values;
}

// The table made afresh with one row of that alias.
inline void seedNonSubscribers(const QString& alias)
{
    mvx::NonSubscribersTable table(mvx::gConn());
    try {
        table.drop();
    } catch (const platform::DbError&) {
    }
    table.create();
    table.insert({0, alias, QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
}

} // namespace mvxtest
