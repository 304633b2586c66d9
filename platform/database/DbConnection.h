#pragma once
// One connection to a database over Qt Sql: SQLite files, or any ODBC data source (SQL Server
// through FreeTDS). Values always travel as bound parameters ('?' placeholders); the few names the
// helpers put into a statement are checked to be plain identifiers. A statement without parameters
// is executed directly, never prepared, so a temporary table it creates belongs to the connection's
// session on every server. Every failure throws DbError; a server's informational messages are not
// failures. A null QString or an invalid QVariant is bound as NULL, an empty QString as ''; a NULL
// read back is an invalid QVariant.
//
// Each instance has a Qt connection name of its own; instances never share a session. All calls come
// from the thread that created the instance.
#include "platform/database/DataSource.h"
#include "platform/database/DbError.h"
#include "platform/database/ScopedTransaction.h"
#include "platform/database/SqlDialect.h"
#include "platform/recordset/Recordset.h"

#include <QSqlDatabase>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace platform {

class DbStatement;
class SqlStatement;

class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Opens the data source configured in the registry store (DataSource.h) on the given catalog.
    // An open connection is left as it is and ObjectOpen is thrown.
    void open(const QString& dataSource, const QString& catalog);
    void open(const DataSourceSettings& settings, const QString& catalog);
    bool isOpen() const;
    // Rolls back a transaction still open. Closing a closed connection does nothing.
    void close();

    QString connectionName() const { return name_; }
    SqlDialect dialect() const { return dialect_; }

    // The rows of a statement as a snapshot; a statement without rows gives a closed recordset.
    Recordset query(const QString& sql, const QVariantList& params = {});
    // Runs a statement and returns the rows it changed.
    qint64 execute(const QString& sql, const QVariantList& params = {});
    // A statement prepared once and run many times.
    DbStatement prepare(const QString& sql);

    // INSERT of one row; table and field names must be plain identifiers ("#X" for a temporary table).
    qint64 insertRow(const QString& table, const QStringList& fields, const QVariantList& values);
    // UPDATE of the rows whose keyField equals keyValue; returns the rows changed (0: no such row).
    qint64 updateRows(const QString& table, const QStringList& fields, const QVariantList& values,
                      const QString& keyField, const QVariant& keyValue);
    // A temporary table local to this connection, created and dropped in the dialect's form.
    // Dropping a table that does not exist throws NoSuchTable.
    void createTempTable(const QString& name, const QList<SqlColumn>& columns);
    void dropTable(const QString& name);

    void beginTransaction();
    void commitTransaction();
    // Never throws: a transaction the server already ended counts as rolled back.
    void rollbackTransaction() noexcept;
    bool inTransaction() const { return inTransaction_; }

private:
    friend class DbStatement;
    QSqlDatabase& requireOpen();
    std::unique_ptr<SqlStatement> newStatement();
    // Runs call; a lock time-out it raises gets the setting that set the time-out in its message.
    template <typename Call>
    auto namingTimeouts(Call call) const -> decltype(call());
    [[noreturn]] void fail(const class QSqlError& error) const;

    QString name_;
    QSqlDatabase db_;
    SqlDialect dialect_;
    bool inTransaction_ = false;
    // The ODBC road runs its statements through the ODBC API on this handle of Qt's connection.
    void* odbcHandle_ = nullptr;
    QString lockTimeoutNote_;
};

class DbStatement {
public:
    DbStatement(DbStatement&&) noexcept;
    DbStatement& operator=(DbStatement&&) noexcept;
    ~DbStatement();

    qint64 execute(const QVariantList& params);
    Recordset query(const QVariantList& params);

private:
    friend class DbConnection;
    struct Impl;
    explicit DbStatement(std::unique_ptr<Impl> impl);
    void run(const QVariantList& params);
    std::unique_ptr<Impl> impl_;
};

using DbTransaction = ScopedTransaction<DbConnection>;

} // namespace platform
