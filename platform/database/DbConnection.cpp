/*
 * Opens one Qt Sql connection from checked settings and runs SQL on it, either through Qt or, for
 * ODBC, directly on the driver's connection handle. open() validates the settings, logs in,
 * settles the dialect and then sets up the session; the other calls need that to have succeeded.
 * query(), execute() and the row helpers each make a fresh statement, while prepare() hands out
 * one that can be run repeatedly and points back to its connection. Lock time-outs raised while
 * statements run pass through namingTimeouts(), which adds the responsible setting to the message.
 * close() undoes open() in reverse, starting with any open transaction.
 */
#include "platform/database/DbConnection.h"

#include "platform/database/ErrorMapping.h"
#include "platform/registry/PlatformSettings.h"
#include "platform/database/SqlStatement.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace platform {

namespace {

// Makes each instance's Qt connection name unique, starting with "platform.database.0". It is
// atomic because instances may be created in different threads while Qt keeps its connection names
// process-wide.
std::atomic<quint64> connectionCounter{0};

DbError closedError()
{
    return DbError(DbError::ObjectClosed, QStringLiteral("Operation is not allowed when the object is closed."));
}

// Runs a statement: by direct execution when it has no values (a "#" table that SQL Server makes
// inside a prepared statement is gone when that call ends), else prepared with every value bound.
void runStatement(SqlStatement& statement, const QString& sql, const QVariantList& params)
{
    if (params.isEmpty()) {
        statement.executeDirect(sql);
        return;
    }
    statement.prepare(sql);
    statement.execute(params);
}

// " (login time-out: the setting LoginTimeoutSeconds, 30 s)", for the message of a wait it ended.
QString timeoutNote(const char* what, const char* setting, int seconds)
{
    // A value of 0 or less is written as "no limit" instead of a number of seconds.
    return QStringLiteral(" (") + QLatin1String(what) + QStringLiteral(" time-out: the setting ") +
           QLatin1String(setting) + QStringLiteral(", ") +
           (seconds > 0 ? QString::number(seconds) + QStringLiteral(" s)") : QStringLiteral("no limit)"));
}

// A login the driver gave up on because its time-out expired (ODBC's SQLSTATE HYT00).
bool isTimeout(const DbError& error)
{
    // The decision rests on the message text alone: one of these marks anywhere in the
    // description, in any case, is enough.
    for (const char* mark : {"timeout expired", "timed out", "HYT00"})
        if (error.description().contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

// The ODBC connection handle of Qt's ODBC driver.
void* connectionHandle(const QSqlDatabase& db)
{
    const QVariant handle = db.driver()->handle();
    // The size is checked before the variant's storage is read as a pointer. constData() gives the
    // address of the stored handle, hence the extra dereference. The handle still belongs to Qt's
    // connection and must not be used after that closes.
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(void*))
        throw DbError(DbError::General, QStringLiteral("The ODBC driver gives no connection handle"));
    return *static_cast<void* const*>(handle.constData());
}

void requireField(const QString& name)
{
    // Column names are joined into the SQL text, where a bound parameter cannot stand, so this
    // check must run before a name is used. A leading '#' marks a temporary table and is refused
    // for a column.
    if (!isPlainIdentifier(name) || name.startsWith(u'#'))
        throw DbError(DbError::ErrorsInCommand, QStringLiteral("Not a plain column name: ") + name);
}

// For n = 3 this gives "?, ?, ?".
QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(QStringLiteral(", "));
}

} // namespace

DbConnection::DbConnection()
    : name_(QStringLiteral("platform.database.") + QString::number(connectionCounter.fetch_add(1)))
{
}

DbConnection::~DbConnection()
{
    close();
}

void DbConnection::open(const QString& dataSource, const QString& catalog)
{
    // Tested before the registry is read, so an open connection reports ObjectOpen rather than
    // some problem with the settings.
    if (isOpen())
        throw DbError(DbError::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));
    const std::optional<DataSourceSettings> settings = registryDataSourceSettings(dataSource);
    if (!settings)
        throw DbError(DbError::General, QStringLiteral("No database is configured for the data source ") + dataSource +
                                            QStringLiteral(": the setting \"Driver\" is missing under ") +
                                            DataSourceSettings::registryKey(dataSource) + QStringLiteral(" and ") +
                                            DataSourceSettings::defaultRegistryKey());
    open(*settings, catalog);
}

void DbConnection::open(const DataSourceSettings& settings, const QString& catalog)
{
    if (isOpen())
        throw DbError(DbError::ObjectOpen, QStringLiteral("Operation is not allowed when the object is open."));

    // Where a message about a setting sends the reader: the key the settings came from.
    const auto setting = [&](const char* name) {
        return settings.registrySection.isEmpty()
                   ? QStringLiteral("the setting \"%1\"").arg(QLatin1String(name))
                   : platformSettingName(settings.registrySection, QString::fromLatin1(name));
    };
    // From here to addDatabase() only local values are filled in, so a setting that is refused
    // leaves the object closed and no connection name registered with Qt.
    if (!settings.problem.isEmpty())
        throw DbError(DbError::General, QStringLiteral("The database settings cannot be used: ") + settings.problem);
    // Driver names must match exactly, including case, whereas the dialect below is compared
    // without case.
    const bool sqlite = settings.driver == QLatin1String("QSQLITE");
    const bool odbc = settings.driver == QLatin1String("QODBC");
    if (!sqlite && !odbc)
        throw DbError(DbError::General, QStringLiteral("Unsupported database driver: ") + settings.driver + QStringLiteral(" (") +
                                            setting("Driver") + QStringLiteral(" must be \"QSQLITE\" or \"QODBC\")"));
    if (!QSqlDatabase::isDriverAvailable(settings.driver))
        throw DbError(DbError::General, QStringLiteral("The database driver is not installed: ") + settings.driver);
    if (!settings.dialect.isEmpty() && settings.dialect.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) != 0 &&
        settings.dialect.compare(QLatin1String("sqlserver"), Qt::CaseInsensitive) != 0)
        throw DbError(DbError::General, QStringLiteral("Unknown SQL dialect: ") + settings.dialect + QStringLiteral(" (") +
                                            setting("Dialect") + QStringLiteral(" must be \"sqlite\" or \"sqlserver\")"));

    QString databaseName;
    if (sqlite) {
        if (settings.file.isEmpty())
            throw DbError(DbError::General, QStringLiteral("No database file is configured: ") + setting("File") +
                                                QStringLiteral(" is missing"));
        // Opening a missing file would make an empty database and hide the mistake.
        if (!settings.createFile && !QFileInfo(settings.file).isFile())
            throw DbError(DbError::General, QStringLiteral("The database file does not exist: ") + settings.file +
                                                QStringLiteral(" (") + setting("File") + u')');
        databaseName = settings.file;
    } else {
        if (settings.connectionString.trimmed().isEmpty())
            throw DbError(DbError::General, QStringLiteral("No ODBC connection string is configured: ") +
                                                setting("ConnectionString") + QStringLiteral(" is missing"));
        const QString password = settings.passwordFile.isEmpty() ? QString() : readDatabasePasswordFile(settings.passwordFile);
        // The catalog is used only here; for SQLite the file alone decides which database is
        // opened. This call may also throw, when the driver cannot carry the catalog or the
        // password.
        databaseName = odbcConnectionString(settings.connectionString, catalog, password,
                                            odbcBraceRule(settings.connectionString));
    }

    // The driver gives the first guess and an explicit dialect overrides it: QODBC with the
    // dialect "sqlite" ends as SQLite. The kind is needed already now, to translate a failed
    // login.
    SqlDialect::Kind kind = sqlite ? SqlDialect::Kind::SQLite : SqlDialect::Kind::SqlServer;
    if (settings.dialect.compare(QLatin1String("sqlite"), Qt::CaseInsensitive) == 0)
        kind = SqlDialect::Kind::SQLite;
    else if (settings.dialect.compare(QLatin1String("sqlserver"), Qt::CaseInsensitive) == 0)
        kind = SqlDialect::Kind::SqlServer;

    QString options = settings.options;
    // With configured options "X=1" and 30 seconds the result is "X=1;SQL_ATTR_LOGIN_TIMEOUT=30".
    // A time-out of 0 adds nothing.
    if (odbc && settings.loginTimeoutSeconds > 0) {
        // After the configured options, so the named setting decides.
        if (!options.isEmpty())
            options += u';';
        options += QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=") + QString::number(settings.loginTimeoutSeconds);
    }

    db_ = QSqlDatabase::addDatabase(settings.driver, name_);
    db_.setDatabaseName(databaseName);
    db_.setConnectOptions(options);
    if (!db_.open()) {
        // The error has to be read before db_ is replaced. db_ is then emptied before
        // removeDatabase(), since Qt expects no QSqlDatabase object to refer to a connection being
        // removed. Removing the name lets a later open() on this object start afresh.
        DbError error = toDbError(kind, db_.lastError());
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
        if (odbc && isTimeout(error))
            error = DbError(error.number(), error.description() + timeoutNote("login", "LoginTimeoutSeconds",
                                                                              settings.loginTimeoutSeconds));
        throw error;
    }

    if (odbc && settings.dialect.isEmpty()) {
        const QSqlDriver::DbmsType dbms = db_.driver()->dbmsType();
        // Sybase is accepted along with SQL Server and keeps the SqlServer kind. Any other server
        // is probed, and a probe that fails also leaves SqlServer in place. The probe query is
        // destroyed at the end of this block, before the session setup runs.
        if (dbms != QSqlDriver::MSSqlServer && dbms != QSqlDriver::Sybase) {
            // Qt does not name SQLite behind ODBC; ask the server itself.
            QSqlQuery probe(db_);
            if (probe.exec(QStringLiteral("SELECT sqlite_version()")))
                kind = SqlDialect::Kind::SQLite;
        }
    }
    // These members must be set before the setup statements below: execute() picks its road by
    // odbcHandle_, translates errors by dialect_ and words lock time-outs with lockTimeoutNote_.
    dialect_ = SqlDialect(kind);
    inTransaction_ = false;
    odbcHandle_ = odbc ? connectionHandle(db_) : nullptr;
    lockTimeoutNote_ = timeoutNote("lock", "LockTimeoutSeconds", settings.lockTimeoutSeconds);

    // A session that does not take its lock time-out would wait without limit: it is not used.
    try {
        for (const QString& statement : dialect_.sessionSetup(settings.lockTimeoutSeconds))
            execute(statement);
    } catch (const DbError& e) {
        // Closing first means that a failed open() leaves the object closed and able to be opened
        // again. The new error keeps the original number.
        close();
        throw DbError(e.number(), QStringLiteral("The session could not be given the lock time-out of the setting "
                                                 "LockTimeoutSeconds: ") +
                                      e.description());
    }
}

// Returns whatever call returns. A lock time-out is thrown anew with the same number, so callers
// can still test for LockTimeout, and with a note such as " (lock time-out: the setting
// LockTimeoutSeconds, 30 s)". Other exceptions pass through unchanged.
template <typename Call>
auto DbConnection::namingTimeouts(Call call) const -> decltype(call())
{
    try {
        return call();
    } catch (const DbError& e) {
        if (e.number() != DbError::LockTimeout)
            throw;
        throw DbError(e.number(), e.description() + lockTimeoutNote_);
    }
}

bool DbConnection::isOpen() const
{
    return db_.isValid() && db_.isOpen();
}

void DbConnection::close()
{
    if (!db_.isValid())
        return;
    // The order matters: the rollback needs the connection still open, the borrowed ODBC handle is
    // dropped before Qt closes the connection behind it, and db_ lets go of the connection before
    // its name is removed.
    rollbackTransaction();
    odbcHandle_ = nullptr;
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase& DbConnection::requireOpen()
{
    if (!isOpen())
        throw closedError();
    return db_;
}

void DbConnection::fail(const QSqlError& error) const
{
    throw toDbError(dialect_.kind(), error);
}

std::unique_ptr<SqlStatement> DbConnection::newStatement()
{
    QSqlDatabase& db = requireOpen();
    // The handle is set only for QODBC, so a null handle selects the Qt road, which SQLite takes.
    if (odbcHandle_)
        return odbcStatement(odbcHandle_, dialect_.kind());
    return qtSqlStatement(db, dialect_.kind());
}

Recordset DbConnection::query(const QString& sql, const QVariantList& params)
{
    std::unique_ptr<SqlStatement> statement = newStatement();
    // Reading the rows is inside the guarded call too, because a lock wait can also expire while
    // rows are being fetched. The rows are read out before the statement is destroyed on return.
    return namingTimeouts([&] {
        runStatement(*statement, sql, params);
        return statement->readAll();
    });
}

qint64 DbConnection::execute(const QString& sql, const QVariantList& params)
{
    std::unique_ptr<SqlStatement> statement = newStatement();
    return namingTimeouts([&] {
        runStatement(*statement, sql, params);
        // The count is taken before finish() ends the statement.
        const qint64 affected = statement->rowsAffected();
        statement->finish();
        return affected;
    });
}

qint64 DbConnection::insertRow(const QString& table, const QStringList& fields, const QVariantList& values)
{
    if (fields.isEmpty() || fields.size() != values.size())
        throw DbError(DbError::General, QStringLiteral("The field list and the value list do not match"));
    for (const QString& f : fields)
        requireField(f);
    // Fields a and b give "(a, b) VALUES (?, ?)". The values are bound in the order of the fields,
    // which is why the two lists must have equal length.
    const QString sql = QStringLiteral("INSERT INTO ") + dialect_.tableName(table) + QStringLiteral(" (") +
                        fields.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") + placeholders(fields.size()) +
                        u')';
    return execute(sql, values);
}

qint64 DbConnection::updateRows(const QString& table, const QStringList& fields, const QVariantList& values,
                                const QString& keyField, const QVariant& keyValue)
{
    if (fields.isEmpty() || fields.size() != values.size())
        throw DbError(DbError::General, QStringLiteral("The field list and the value list do not match"));
    QStringList sets;
    for (const QString& f : fields) {
        requireField(f);
        sets << f + QStringLiteral(" = ?");
    }
    requireField(keyField);
    const QString sql = QStringLiteral("UPDATE ") + dialect_.tableName(table) + QStringLiteral(" SET ") +
                        sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + keyField + QStringLiteral(" = ?");
    // The key's placeholder is the last one in the text, so its value goes last: fields a and b
    // with key id give "SET a = ?, b = ? WHERE id = ?" and the values a, b, id. A NULL key matches
    // no row under standard SQL comparison.
    QVariantList params = values;
    params.append(keyValue);
    return execute(sql, params);
}

void DbConnection::createTempTable(const QString& name, const QList<SqlColumn>& columns)
{
    // Reports a closed connection before the dialect gets to build the statement. The statement
    // has no parameters, so execute() runs it directly and the table outlives the call.
    requireOpen();
    execute(dialect_.createTempTable(name, columns));
}

void DbConnection::dropTable(const QString& name)
{
    requireOpen();
    execute(dialect_.dropTable(name));
}

void DbConnection::beginTransaction()
{
    QSqlDatabase& db = requireOpen();
    // Transactions do not nest: a second begin is an error and leaves the first one open.
    if (inTransaction_)
        throw DbError(DbError::General, QStringLiteral("A transaction is already open on this connection"));
    if (!db.transaction())
        fail(db.lastError());
    // Set only after the driver has agreed, so a failed begin leaves nothing for close() to roll
    // back.
    inTransaction_ = true;
}

void DbConnection::commitTransaction()
{
    QSqlDatabase& db = requireOpen();
    if (!inTransaction_)
        throw DbError(DbError::General, QStringLiteral("No transaction is open on this connection"));
    // A commit the server refuses (another connection holds a lock) leaves the transaction open,
    // for the caller to roll back.
    if (!db.commit())
        fail(db.lastError());
    // Reached only when the commit succeeded; after a refusal the flag stays set, and
    // rollbackTransaction() or close() still has work to do.
    inTransaction_ = false;
}

void DbConnection::rollbackTransaction() noexcept
{
    if (!inTransaction_)
        return;
    // Cleared before the attempt and whatever its outcome, so a repeated call does nothing. The
    // driver's result is ignored because close(), and through it the destructor, relies on this
    // not failing.
    inTransaction_ = false;
    if (isOpen())
        db_.rollback();
}

// What a prepared statement needs between runs. The connection pointer does not own, so the
// DbConnection must still exist whenever the statement is run.
struct DbStatement::Impl {
    std::unique_ptr<SqlStatement> statement;
    DbConnection* connection;
};

DbStatement DbConnection::prepare(const QString& sql)
{
    // newStatement() throws when the connection is closed, so no statement is prepared without a
    // session. If preparing fails, impl frees the statement.
    auto impl = std::make_unique<DbStatement::Impl>(DbStatement::Impl{newStatement(), this});
    impl->statement->prepare(sql);
    return DbStatement(std::move(impl));
}

// --- DbStatement

DbStatement::DbStatement(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here rather than in the header because unique_ptr needs the complete Impl to destroy
// it.
DbStatement::DbStatement(DbStatement&&) noexcept = default;
DbStatement& DbStatement::operator=(DbStatement&&) noexcept = default;
DbStatement::~DbStatement() = default;

void DbStatement::run(const QVariantList& params)
{
    // A moved-from statement has no impl_ and is reported as closed, like one whose connection has
    // been closed. execute() and query() call run() first and rely on this test before they use
    // impl_.
    if (!impl_ || !impl_->connection->isOpen())
        throw closedError();
    impl_->connection->namingTimeouts([&] { impl_->statement->execute(params); });
}

qint64 DbStatement::execute(const QVariantList& params)
{
    run(params);
    const qint64 affected = impl_->statement->rowsAffected();
    impl_->statement->finish();
    return affected;
}

Recordset DbStatement::query(const QVariantList& params)
{
    run(params);
    // Guarded separately from run(), so a lock time-out while reading rows also names its setting.
    return impl_->connection->namingTimeouts([&] { return impl_->statement->readAll(); });
}

} // namespace platform
