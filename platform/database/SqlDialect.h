#pragma once
// What differs between the SQL of the servers the connection can reach: temporary tables (SQLite
// refuses the bare name "#X" and needs a TEMP table, SQL Server makes any "#X" table temporary to the
// session), the locks a read inside a transaction holds, and how a text compares without case.
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

struct SqlColumn {
    enum class Type { Integer, Text };
    QString name;
    Type type = Type::Text;
    int width = 0;  // characters, for Text
};

class SqlDialect {
public:
    enum class Kind { SQLite, SqlServer };

    explicit SqlDialect(Kind kind = Kind::SQLite) : kind_(kind) {}
    Kind kind() const { return kind_; }

    // A table name as it must appear in a statement: "#X" is quoted on SQLite, bare on SQL Server.
    QString tableName(const QString& name) const;
    // CREATE statement of a temporary table local to the connection. On SQLite the text columns
    // compare without case and refuse values longer than their width, as SQL Server does.
    QString createTempTable(const QString& name, const QList<SqlColumn>& columns) const;
    QString dropTable(const QString& name) const;
    // A table in the FROM clause of a read whose rows, and the gaps where matching rows would go,
    // stay locked against other writers until the transaction ends. SQL Server's READ COMMITTED
    // releases its read locks at once, hence UPDLOCK and HOLDLOCK; SQLite's transaction already keeps
    // every other writer out until it ends.
    QString tableLockedUntilCommit(const QString& name) const;
    // "column = ?" compared without regard to letter case whatever the column's own collation, in a
    // form that can still seek an index on a case-insensitive column (no function around it).
    QString equalsIgnoringCase(const QString& column) const;
    // Statements that give a new session its lock time-out (0: no limit). SQLite's wait is its
    // driver's option, so it has none.
    QStringList sessionSetup(int lockTimeoutSeconds) const;

    bool operator==(const SqlDialect& other) const { return kind_ == other.kind_; }

private:
    Kind kind_;
};

// True when name is a plain identifier (letters, digits, '_', an optional leading '#'): the only
// names the connection's helpers put into a statement.
bool isPlainIdentifier(const QString& name);

} // namespace platform
