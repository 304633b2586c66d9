/*
 * Builds the settings that open one SQLite file by either driver, stores them in the registry, and
 * turns a unixODBC trace back into data. For a trace, the connection is opened with the options
 * from odbcTraceOptions, and the file is read after the calls of interest were made. The
 * odbcTraced functions parse the file anew through tracedEntries, which keeps the arguments a call
 * was entered with; they then pick calls by function name and read values out of the kept lines.
 */
#include "tests/integration/testdatabase/SqliteDrivers.h"

#include "platform/registry/RegistryStore.h"

#include <QFile>
#include <QRegularExpression>

namespace mvxtest {

std::string dbDriverName(DbDriver driver)
{
    return driver == DbDriver::Sqlite ? "QSQLITE" : "QODBC";
}

QString sqliteOdbcDriver()
{
    QFile ini(QStringLiteral("/etc/odbcinst.ini"));
    // Looks for the section head anywhere in the file; a file that cannot be opened counts as the
    // driver not being registered.
    if (ini.open(QIODevice::ReadOnly) && ini.readAll().contains("[SQLite3]"))
        return QStringLiteral("SQLite3");
    return QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
}

platform::DataSourceSettings sqliteFileSettings(DbDriver driver, const QString& file)
{
    platform::DataSourceSettings s;
    if (driver == DbDriver::Sqlite) {
        s.driver = QStringLiteral("QSQLITE");
        s.file = file;
        s.options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=100");
    } else {
        s.driver = QStringLiteral("QODBC");
        // This road puts everything into the connection string and leaves file and options alone.
        s.connectionString = QStringLiteral("Driver=") + sqliteOdbcDriver() + QStringLiteral(";Database=") + file +
                             QStringLiteral(";Timeout=100;NoCreat=1");
    }
    return s;
}

void writeDataSourceSettings(const QString& dataSource, const platform::DataSourceSettings& settings)
{
    const QString key = platform::DataSourceSettings::registryKey(dataSource);
    platform::RegistryStore& store = platform::registry();
    store.createKey(key, nullptr);
    const std::pair<const char*, QString> values[] = {{"Driver", settings.driver},
                                                      {"File", settings.file},
                                                      {"Options", settings.options},
                                                      {"ConnectionString", settings.connectionString}};
    // An empty setting gets no value in the key, so a data source stores just the fields its road
    // uses.
    for (const auto& [name, value] : values)
        if (!value.isEmpty())
            store.writeValue(key, QLatin1String(name), platform::RegistryValue::fromText(value));
}

QString odbcTraceOptions(const QString& traceFile)
{
    // The file is named before tracing is switched on. Semicolons separate the options, so the
    // path must not hold one.
    return QStringLiteral("SQL_ATTR_TRACEFILE=") + traceFile + QStringLiteral(";SQL_ATTR_TRACE=SQL_OPT_TRACE_ON");
}

namespace {

// unixODBC writes each call as a "[ODBC][pid][time][SQLCall.c][line]" head, then "Entry:" and its
// arguments, one "Name = value" a line, and again at its end with a head and "Exit:".
struct TracedCall {
    QString function;
    QStringList lines;
};

QList<TracedCall> tracedEntries(const QString& traceFile)
{
    QFile file(traceFile);
    QList<TracedCall> calls;
    if (!file.open(QIODevice::ReadOnly))
        return calls;
    // Captures the function without its ".c": a head ending in "[SQLPrepareW.c][120]" gives
    // "SQLPrepareW". The ".*" spans the process and time brackets.
    static const QRegularExpression head(QStringLiteral("^\\[ODBC\\]\\[.*\\]\\[(\\w+)\\.c\\]\\[\\d+\\]$"));
    bool entry = false;
    QString function;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        const QRegularExpressionMatch m = head.match(line);
        if (m.hasMatch()) {
            function = m.captured(1);
            // A head closes the argument lines before it. A call is added at "Entry:" alone, so
            // the head of an exit adds none.
            entry = false;
        } else if (line == QLatin1String("Entry:")) {
            calls.append({function, {}});
            entry = true;
        } else if (line.startsWith(QLatin1String("Exit:"))) {
            entry = false;
        } else if (entry && !calls.isEmpty()) {
            calls.last().lines << line;
        }
    }
    return calls;
}

QString argument(const TracedCall& call, const QString& name)
{
    // The first line with the name wins: "Param Number = 2" is cut at 12 + 3 = 15, which leaves
    // "2". Without such a line the result is a null string.
    for (const QString& line : call.lines)
        if (line.startsWith(name + QStringLiteral(" = ")))
            return line.mid(name.size() + 3);
    return QString();
}

// "SQL = [text][length = n]": the text, which may run over several lines.
QString statementText(const TracedCall& call)
{
    const QString joined = call.lines.join(u'\n');
    const qsizetype start = joined.indexOf(QLatin1String("SQL = ["));
    if (start < 0)
        return QString();
    // Searching from the end lets the text hold brackets itself. In "SQL = [SELECT 1][length = 8]"
    // end is 15, so 15 - 0 - 7 = 8 characters are taken; without the marker, the rest of the lines
    // is.
    const qsizetype end = joined.lastIndexOf(QLatin1String("][length"));
    return joined.mid(start + 7, end > start ? end - start - 7 : -1);
}

bool runsStatement(const TracedCall& call)
{
    // Matched by prefix, so that the wide forms such as SQLPrepareW count too.
    return call.function.startsWith(QLatin1String("SQLPrepare")) ||
           call.function.startsWith(QLatin1String("SQLExecDirect"));
}

} // namespace

QList<OdbcTracedParameter> odbcTracedParameters(const QString& traceFile)
{
    QList<OdbcTracedParameter> out;
    QString statement;
    // The latest statement text is carried along to the binds that follow it. For the types,
    // section(u' ', 1) drops the number in front: "-8 SQL_C_WCHAR" becomes "SQL_C_WCHAR".
    for (const TracedCall& call : tracedEntries(traceFile)) {
        if (runsStatement(call))
            statement = statementText(call);
        else if (call.function == QLatin1String("SQLBindParameter"))
            out.append({statement, argument(call, QStringLiteral("Param Number")).toInt(),
                        argument(call, QStringLiteral("C Type")).section(u' ', 1),
                        argument(call, QStringLiteral("SQL Type")).section(u' ', 1),
                        argument(call, QStringLiteral("Col Def")).toLongLong()});
    }
    return out;
}

QStringList odbcTracedConnectAttributes(const QString& traceFile)
{
    QStringList out;
    for (const TracedCall& call : tracedEntries(traceFile))
        if (call.function.startsWith(QLatin1String("SQLSetConnectAttr")))
            out << argument(call, QStringLiteral("Attribute")) + QStringLiteral(" = ") + argument(call, QStringLiteral("Value"));
    return out;
}

QStringList odbcTracedStatements(const QString& traceFile)
{
    QStringList out;
    for (const TracedCall& call : tracedEntries(traceFile))
        if (runsStatement(call))
            out << statementText(call);
    return out;
}

} // namespace mvxtest
