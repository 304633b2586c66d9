/*
 * Runs SQL on an open connection through the ODBC API itself and returns the rows as a Recordset.
 * A command is prepared and then executed with values, or executed directly; the row count or the
 * rows are read after that, and a new command first closes the cursor of the one before. bind
 * turns a QVariant into a typed parameter, and value does the reverse for a fetched column.
 * Failures noticed by check become a DbError built from the statement's diagnostics.
 */
#include "platform/database/ErrorMapping.h"
#include "platform/database/SqlStatement.h"

#include <sql.h>
#include <sqlext.h>

#include <QByteArray>
#include <QList>
#include <deque>

namespace platform {

namespace {

// QString data is passed to the driver and read back by pointer cast alone, which four-byte units
// would garble.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager's wide characters are UTF-16");

// SQL Server's nvarchar(n) holds at most 4,000 characters; a longer text goes as a long one.
constexpr qsizetype kLongTextUnits = 4000;
// The limit is inclusive: 8,000 bytes still go as SQL_VARBINARY, 8,001 as SQL_LONGVARBINARY.
constexpr qsizetype kLongBinaryBytes = 8000;

// A deep copy without the terminator, two bytes for each UTF-16 unit: "abc" gives 6 bytes.
QByteArray utf16Bytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

// Reads records 1, 2, 3 and so on until the driver has no more. It has to run before another call
// on the same handle, which would replace the records.
QList<DbDiagnostic> diagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    QList<DbDiagnostic> out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        QList<SQLWCHAR> message(SQL_MAX_MESSAGE_LENGTH + 1);
        SQLSMALLINT length = 0;
        SQLRETURN r = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(), SQLSMALLINT(message.size()),
                                     &length);
        // The message did not fit. Reading a record does not use it up, so the same number is
        // asked for again with room for the reported length and its NUL.
        if (r == SQL_SUCCESS_WITH_INFO && length >= message.size()) {
            message.resize(length + 1);
            r = SQLGetDiagRecW(handleType, handle, i, state, &native, message.data(), SQLSMALLINT(message.size()),
                               &length);
        }
        if (!SQL_SUCCEEDED(r))
            break;
        out.append({QString::fromUtf16(reinterpret_cast<const char16_t*>(state)), qint32(native),
                    QString::fromUtf16(reinterpret_cast<const char16_t*>(message.constData()),
                                       qMin<qsizetype>(length, message.size() - 1))});
    }
    return out;
}

// One bound value and the buffers the driver reads at execution, kept until the run ends.
struct BoundValue {
    QByteArray data;
    qint64 integer = 0;
    double real = 0;
    // The byte length of data, or SQL_NULL_DATA for a NULL. Numbers leave it at 0, since their
    // size follows from the C type.
    SQLLEN indicator = 0;
};

class OdbcStatement final : public SqlStatement {
public:
    OdbcStatement(SQLHDBC dbc, SqlDialect::Kind kind) : kind_(kind)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt_))) {
            // With no statement handle, the connection holds the diagnostics. The destructor does
            // not run for a constructor that throws, so there is nothing to free.
            const QList<DbDiagnostic> d = diagnostics(SQL_HANDLE_DBC, dbc);
            stmt_ = SQL_NULL_HSTMT;
            throw toDbError(kind_, d);
        }
    }
    ~OdbcStatement() override
    {
        if (stmt_ != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    }

    void prepare(const QString& sql) override
    {
        // A cursor still open from the run before would make the driver refuse the new command.
        finish();
        check(SQLPrepareW(stmt_, wide(sql), SQLINTEGER(sql.size())));
    }

    void execute(const QVariantList& params) override
    {
        finish();
        // A run that threw has left bindings to buffers that are gone, so they are dropped before
        // new ones are made.
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
        std::deque<BoundValue> values;  // a deque: the addresses given to the driver stay put
        for (qsizetype i = 0; i < params.size(); ++i)
            bind(SQLUSMALLINT(i + 1), params.at(i), values.emplace_back());
        // The driver reads the bound addresses during this call, so values has to outlive it. The
        // reset after it removes those addresses before values is destroyed.
        check(SQLExecute(stmt_));
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    }

    void executeDirect(const QString& sql) override
    {
        finish();
        check(SQLExecDirectW(stmt_, wide(sql), SQLINTEGER(sql.size())));
    }

    qint64 rowsAffected() override
    {
        SQLLEN rows = -1;
        if (!SQL_SUCCEEDED(SQLRowCount(stmt_, &rows)))
            return -1;
        return rows;
    }

    Recordset readAll() override
    {
        SQLSMALLINT columns = 0;
        // A command without a result set, such as an UPDATE, has no columns and gives an empty
        // Recordset rather than an error.
        check(SQLNumResultCols(stmt_, &columns));
        if (columns <= 0)
            return {};
        QStringList names;
        QList<SQLSMALLINT> types;
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
            SQLWCHAR name[256] = {};
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = 0;
            // Only the name and the type are kept; the type decides how value reads the column.
            // Names are cut at 255 units, and the reported length may be larger than that.
            check(SQLDescribeColW(stmt_, c, name, SQLSMALLINT(std::size(name)), &nameLength, &type, &size, &digits,
                                  &nullable));
            names << QString::fromUtf16(reinterpret_cast<const char16_t*>(name),
                                        qMin<qsizetype>(nameLength, qsizetype(std::size(name)) - 1));
            types << type;
        }
        QList<QVariantList> rows;
        for (;;) {
            const SQLRETURN r = SQLFetch(stmt_);
            // Tested before check, which lets SQL_NO_DATA pass; otherwise the loop would not end
            // after the last row.
            if (r == SQL_NO_DATA)
                break;
            check(r);
            QVariantList row;
            row.reserve(columns);
            // Columns are read left to right, because many drivers let SQLGetData move only
            // forward within a row.
            for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c)
                row.append(value(c, types.at(c - 1)));
            rows.append(std::move(row));
        }
        finish();
        return Recordset(std::move(names), std::move(rows));
    }

    // SQL_CLOSE discards pending rows but keeps the handle and the prepared command, and it is no
    // error when no cursor is open.
    void finish() override { SQLFreeStmt(stmt_, SQL_CLOSE); }

private:
    // The cast only satisfies ODBC's signature; the text is input. The pointer belongs to sql and
    // is good only while that string lives unchanged.
    static SQLWCHAR* wide(const QString& sql) { return const_cast<SQLWCHAR*>(reinterpret_cast<const SQLWCHAR*>(sql.utf16())); }

    // SQL_NO_DATA passes because an UPDATE or DELETE that matched no row returns it. Call this
    // directly after the ODBC call it judges, before the diagnostics are replaced.
    void check(SQLRETURN r) const
    {
        // SQL_SUCCESS_WITH_INFO carries the server's informational messages: not failures.
        if (SQL_SUCCEEDED(r) || r == SQL_NO_DATA)
            return;
        throw toDbError(kind_, diagnostics(SQL_HANDLE_STMT, stmt_));
    }

    // Gives the driver addresses inside v, so v must stay in place until the command has run.
    // Parameter numbers start at 1.
    void bind(SQLUSMALLINT number, const QVariant& param, BoundValue& v)
    {
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLSMALLINT sqlType = SQL_WVARCHAR;
        SQLULEN columnSize = 1;
        SQLPOINTER buffer = nullptr;
        SQLLEN bufferLength = 0;
        // A QVariant with a type but no value goes as NULL, just like an invalid one.
        const bool null = !param.isValid() || param.isNull();
        switch (null ? QMetaType::UnknownType : param.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULong:
        case QMetaType::ULongLong: {
            v.integer = param.toLongLong();
            // The value is handed over as 64 bits in either case; only the declared SQL type
            // varies. 42 goes as SQL_INTEGER, while 3,000,000,000 exceeds 2,147,483,647 and goes
            // as SQL_BIGINT.
            const bool wide = v.integer < INT32_MIN || v.integer > INT32_MAX;
            cType = SQL_C_SBIGINT;
            sqlType = param.typeId() == QMetaType::Bool    ? SQL_BIT
                      : param.typeId() == QMetaType::Short ? SQL_SMALLINT
                      : wide                               ? SQL_BIGINT
                                                           : SQL_INTEGER;
            columnSize = 0;
            buffer = &v.integer;
            break;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            v.real = param.toDouble();
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            columnSize = 0;
            buffer = &v.real;
            break;
        case QMetaType::QByteArray:
            v.data = param.toByteArray();
            cType = SQL_C_BINARY;
            sqlType = v.data.size() > kLongBinaryBytes ? SQL_LONGVARBINARY : SQL_VARBINARY;
            // An empty value still declares a size of 1, as drivers may refuse 0; the indicator
            // carries the true length of 0.
            columnSize = SQLULEN(qMax<qsizetype>(1, v.data.size()));
            buffer = v.data.data();
            bufferLength = SQLLEN(v.data.size());
            v.indicator = SQLLEN(v.data.size());
            break;
        case QMetaType::UnknownType:
            v.indicator = SQL_NULL_DATA;
            break;
        default: {
            // Texts, and every other value in its text form, as UTF-16.
            const QString text = param.toString();
            v.data = utf16Bytes(text);
            // The column size counts UTF-16 units, the lengths count bytes: a text of 5,000 units
            // has size 5,000, length 10,000 and the long type.
            sqlType = text.size() > kLongTextUnits ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            columnSize = SQLULEN(qMax<qsizetype>(1, text.size()));
            buffer = v.data.data();
            bufferLength = SQLLEN(v.data.size());
            v.indicator = SQLLEN(v.data.size());
            break;
        }
        }
        check(SQLBindParameter(stmt_, number, SQL_PARAM_INPUT, cType, sqlType, columnSize, 0, buffer, bufferLength,
                               &v.indicator));
    }

    QVariant value(SQLUSMALLINT column, SQLSMALLINT type) const
    {
        switch (type) {
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
            return fixed<SQLINTEGER, int>(column, SQL_C_SLONG);
        case SQL_BIGINT:
            return fixed<SQLBIGINT, qlonglong>(column, SQL_C_SBIGINT);
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return fixed<SQLDOUBLE, double>(column, SQL_C_DOUBLE);
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY: {
            bool null = false;
            const QByteArray bytes = whole(column, SQL_C_BINARY, 0, null);
            return null ? QVariant() : QVariant(bytes);
        }
        // Types not listed above, such as decimals and dates, are read as text too, so a decimal
        // is not rounded to a double.
        default: {
            bool null = false;
            const QByteArray bytes = whole(column, SQL_C_WCHAR, sizeof(SQLWCHAR), null);
            if (null)
                return QVariant();
            return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()),
                                      bytes.size() / qsizetype(sizeof(char16_t)));
        }
        }
    }

    // A number column's value as Value, read as the C type Raw.
    template <typename Raw, typename Value>
    QVariant fixed(SQLUSMALLINT column, SQLSMALLINT cType) const
    {
        Raw raw = 0;
        SQLLEN indicator = 0;
        check(SQLGetData(stmt_, column, cType, &raw, sizeof raw, &indicator));
        // A NULL leaves raw at 0, so only the indicator tells it from a real 0.
        return indicator == SQL_NULL_DATA ? QVariant() : QVariant::fromValue(Value(raw));
    }

    // A column's whole value: its pieces gathered before anything decodes them, so a character is
    // never cut at a piece's end. terminator: the bytes of the NUL the driver puts after each piece.
    QByteArray whole(SQLUSMALLINT column, SQLSMALLINT cType, qsizetype terminator, bool& null) const
    {
        QByteArray out;
        QByteArray buffer(qsizetype(1024) + terminator, '\0');
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN r = SQLGetData(stmt_, column, cType, buffer.data(), SQLLEN(buffer.size()), &indicator);
            if (r == SQL_NO_DATA)
                break;
            check(r);
            if (indicator == SQL_NULL_DATA) {
                null = true;
                return {};
            }
            const qsizetype room = buffer.size() - terminator;
            // The indicator gives the bytes that were left before this call, without the NUL, or
            // SQL_NO_TOTAL when the driver cannot say.
            const bool more = r == SQL_SUCCESS_WITH_INFO && (indicator == SQL_NO_TOTAL || indicator > room);
            if (!more) {
                out.append(buffer.constData(), qMin<qsizetype>(indicator, room));
                break;
            }
            // A piece of whole units; the rest comes in one more call when the driver says how much.
            out.append(buffer.constData(), room - room % qMax<qsizetype>(1, terminator));
            // A text of 2,500 units is 5,000 bytes: the first call yields 1,024, and the buffer
            // grows to 3,982 to take the other 3,976 and the NUL. With SQL_NO_TOTAL it keeps its
            // size and the loop goes on piece by piece.
            if (indicator != SQL_NO_TOTAL)
                buffer.resize(qMax<qsizetype>(buffer.size(), indicator - room + 2 * terminator + 2));
        }
        return out;
    }

    SQLHSTMT stmt_ = SQL_NULL_HSTMT;
    SqlDialect::Kind kind_;
};

} // namespace

// The handle must be a connected SQLHDBC. It is borrowed, so the connection has to outlive the
// statement. Throws DbError when no statement can be allocated.
std::unique_ptr<SqlStatement> odbcStatement(void* connectionHandle, SqlDialect::Kind kind)
{
    return std::make_unique<OdbcStatement>(static_cast<SQLHDBC>(connectionHandle), kind);
}

} // namespace platform
