/*
 * Runs SQL through Qt's own QSqlQuery and returns the rows as a Recordset. One query object serves
 * prepare, execute and reading, so a new command replaces the results of the last. A call that
 * reports failure has the query's last error turned into a DbError, with the dialect kind deciding
 * how the native code is read.
 */
#include "platform/database/ErrorMapping.h"
#include "platform/database/SqlStatement.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace platform {

namespace {

// A missing value goes to the database as a NULL text, which every driver can bind.
QVariant bindable(const QVariant& value)
{
    if (!value.isValid())
        return QVariant(QMetaType::fromType<QString>());
    return value;
}

class QtSqlStatement final : public SqlStatement {
public:
    // readAll walks the rows once from the start, so the driver need not cache them for moving
    // back. The mode has to be set before the query runs.
    QtSqlStatement(QSqlDatabase& db, SqlDialect::Kind kind) : query_(db), kind_(kind) { query_.setForwardOnly(true); }

    void prepare(const QString& sql) override
    {
        if (!query_.prepare(sql))
            throw toDbError(kind_, query_.lastError());
    }

    void execute(const QVariantList& params) override
    {
        // Values are bound by position, counted from 0 in the order of the placeholders.
        for (qsizetype i = 0; i < params.size(); ++i)
            query_.bindValue(int(i), bindable(params.at(i)));
        if (!query_.exec())
            throw toDbError(kind_, query_.lastError());
    }

    void executeDirect(const QString& sql) override
    {
        if (!query_.exec(sql))
            throw toDbError(kind_, query_.lastError());
    }

    // Qt gives -1 when the number cannot be determined.
    qint64 rowsAffected() override { return query_.numRowsAffected(); }

    Recordset readAll() override
    {
        if (!query_.isSelect())
            return {};
        const QSqlRecord record = query_.record();
        QStringList names;
        for (int i = 0; i < record.count(); ++i)
            names << record.fieldName(i);
        QList<QVariantList> rows;
        while (query_.next()) {
            QVariantList row;
            row.reserve(names.size());
            // A NULL becomes an invalid QVariant, whereas the driver's own value could be a null
            // that still carries the column's type.
            for (int i = 0; i < names.size(); ++i)
                row.append(query_.isNull(i) ? QVariant() : query_.value(i));
            rows.append(std::move(row));
        }
        // A fetch that fails part way is an error, never a short answer.
        if (query_.lastError().type() != QSqlError::NoError)
            throw toDbError(kind_, query_.lastError());
        // Frees the result set once the rows are copied; the prepared command can be executed
        // again.
        query_.finish();
        return Recordset(std::move(names), std::move(rows));
    }

    void finish() override { query_.finish(); }

private:
    QSqlQuery query_;
    SqlDialect::Kind kind_;
};

} // namespace

std::unique_ptr<SqlStatement> qtSqlStatement(QSqlDatabase& db, SqlDialect::Kind kind)
{
    return std::make_unique<QtSqlStatement>(db, kind);
}

} // namespace platform
