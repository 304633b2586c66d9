#pragma once
// What the subscriber move asks of its database connection: reads, the two updates and one
// transaction. The program's connection stands behind it; a test can stand between the two.
#include "platform/database/DbConnection.h"

#include <QStringList>
#include <QVariantList>

namespace mvx {

class MoveDatabase {
public:
    virtual ~MoveDatabase() = default;
    virtual platform::SqlDialect dialect() const = 0;
    // Raise platform::DbError.
    virtual platform::Recordset query(const QString& sql, const QVariantList& params) = 0;
    // The count is the driver's, which a server's triggers or its NOCOUNT setting can make wrong: the
    // move decides from what it reads instead.
    virtual qint64 updateRows(const QString& table, const QStringList& fields, const QVariantList& values,
                              const QString& keyField, const QVariant& keyValue) = 0;
    virtual void beginTransaction() = 0;
    virtual void commitTransaction() = 0;
    virtual void rollbackTransaction() noexcept = 0;
};

// The move's database on a connection that the caller keeps open.
class ConnectionMoveDatabase : public MoveDatabase {
public:
    explicit ConnectionMoveDatabase(platform::DbConnection& connection) : connection_(connection) {}
    platform::SqlDialect dialect() const override { return connection_.dialect(); }
    platform::Recordset query(const QString& sql, const QVariantList& params) override
    {
        return connection_.query(sql, params);
    }
    qint64 updateRows(const QString& table, const QStringList& fields, const QVariantList& values,
                      const QString& keyField, const QVariant& keyValue) override
    {
        return connection_.updateRows(table, fields, values, keyField, keyValue);
    }
    void beginTransaction() override { connection_.beginTransaction(); }
    void commitTransaction() override { connection_.commitTransaction(); }
    void rollbackTransaction() noexcept override { connection_.rollbackTransaction(); }

private:
    platform::DbConnection& connection_;
};

} // namespace mvx
