// Times the check that no subscriber holds a directory id (the move's one-account check, also the CSV
// row verification's) on a server database of 50,000 subscribers, against the sqlite3 command line
// running the same statement on the same file in the same run.
//
//   bench_holdercheck [--subscribers N] [--checks K] [--repeat M] [--runs R] [--generation old|new]
//
// Each run asks K ids through the program's connection, M times over: half are held (asked in upper
// case while the rows keep lower case), half are free; one sqlite3 process reads the same K x M
// statements, its start-up (timed on an empty script) taken off. The statement the check used before
// (UPPER() around the column, which no index serves) is asked K times, by the program and by sqlite3.
// The medians per check are compared. Goal: the check takes at most twice what sqlite3 takes.
#include "bench/common/BenchDomain.h"
#include "platform/database/DbConnection.h"
#include "server/database/mdlOndrelDatabase.h"
#include "servercomponents/serverdb/SampleData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

const QString kFormerQuery =
    QStringLiteral("SELECT SubscriberObjectID, Alias FROM Subscriber WHERE UPPER(DirectoryID) = UPPER(?)");

constexpr const char* kProgram = "bench_holdercheck";

int fail(const QString& why)
{
    return mvxbench::fail(kProgram, why);
}

// Milliseconds per check of the statement through the connection; -1 when an answer is wrong.
double timeChecks(platform::DbConnection& cn, const QString& query, const QStringList& ids, int held, int repeat)
{
    QElapsedTimer t;
    t.start();
    int found = 0;
    for (int r = 0; r < repeat; ++r)
        for (const QString& id : ids)
            found += cn.query(query, {id}).eof() ? 0 : 1;
    const double ms = t.nsecsElapsed() / 1e6 / (qsizetype(repeat) * ids.size());
    return found == held * repeat ? ms : -1;
}

// The statements with the ids written in, M times over (the ids are hex text).
QString sqlite3Script(const QString& query, const QStringList& ids, int repeat)
{
    QString script;
    for (int r = 0; r < repeat; ++r)
        for (const QString& id : ids)
            script += QString(query).replace(u'?', u'\'' + id + u'\'') + QStringLiteral(";\n");
    return script;
}

bool writeText(const QString& path, const QString& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) >= 0;
}

// Milliseconds of one sqlite3 process reading the script; -1 when it fails.
double timeSqlite3(const QString& sqlite3, const QString& file, const QString& script)
{
    QProcess p;
    p.setStandardInputFile(script);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(sqlite3, {QStringLiteral("-batch"), file});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return -1;
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int subscribers = 50000;
    int checks = 200;
    int repeat = 25;
    int runs = 5;
    mvx::SchemaGeneration generation = mvx::SchemaGeneration::New;
    const bool parsed = mvxbench::parseOptions(
        app.arguments().mid(1),
        {{QStringLiteral("--subscribers"), [&](const QString& v) { subscribers = v.toInt(); }},
         {QStringLiteral("--checks"), [&](const QString& v) { checks = qMax(2, v.toInt()); }},
         {QStringLiteral("--repeat"), [&](const QString& v) { repeat = qMax(1, v.toInt()); }},
         {QStringLiteral("--runs"), [&](const QString& v) { runs = qMax(1, v.toInt()); }},
         {QStringLiteral("--generation"),
          [&](const QString& v) { generation = mvx::parseSchemaGeneration(v).value_or(generation); }}});
    if (!parsed)
        return fail(QStringLiteral("usage: bench_holdercheck [--subscribers N] [--checks K] [--repeat M] [--runs R] "
                                   "[--generation old|new]"));
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        return fail(QStringLiteral("sqlite3 is not on PATH (scripts/setup.sh installs it)"));

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    const QString file = dir.filePath(QStringLiteral("ondrel.db"));
    QElapsedTimer t;
    t.start();
    mvx::SampleOptions options;
    options.subscribers = subscribers;
    mvx::createServerDatabase(file, generation, options);

    platform::DataSourceSettings settings;
    settings.driver = QStringLiteral("QSQLITE");
    settings.file = file;
    platform::DbConnection cn;
    cn.open(settings, QStringLiteral("OndrelDb"));
    const QList<QVariantList> rows =
        cn.query(QStringLiteral("SELECT DirectoryID FROM Subscriber WHERE DirectoryID IS NOT NULL")).rows();
    std::printf("database: %lld Subscriber rows with a directory id (%s schema), made in %.1f s\n",
                qlonglong(rows.size()), qPrintable(mvx::schemaGenerationName(generation)), t.elapsed() / 1000.0);
    if (rows.size() < checks)
        return fail(QStringLiteral("the database has fewer subscribers than checks"));

    // Held ids spread over the table, asked in upper case; free ids that no row has.
    QStringList ids;
    const int held = checks / 2;
    for (int i = 0; i < held; ++i)
        ids << rows.at(qsizetype(i) * rows.size() / held).value(0).toString().toUpper();
    for (int i = held; i < checks; ++i)
        ids << mvx::sampleDirectoryId(QStringLiteral("bench/free/") + QString::number(i));

    const QString query = mvx::subscribersHoldingDirectoryIdQuery(cn.dialect());
    const QString scriptFile = dir.filePath(QStringLiteral("checks.sql"));
    const QString formerFile = dir.filePath(QStringLiteral("former.sql"));
    const QString emptyFile = dir.filePath(QStringLiteral("empty.sql"));
    if (!writeText(scriptFile, sqlite3Script(query, ids, repeat)) ||
        !writeText(formerFile, sqlite3Script(kFormerQuery, ids, 1)) || !writeText(emptyFile, QString()))
        return fail(QStringLiteral("cannot write the sqlite3 scripts"));

    QList<double> nowMs, beforeMs, cliMs, cliBeforeMs;
    for (int run = 0; run < runs; ++run) {
        const double now = timeChecks(cn, query, ids, held, repeat);
        const double before = timeChecks(cn, kFormerQuery, ids, held, 1);
        if (now < 0 || before < 0)
            return fail(QStringLiteral("a check found another number of held ids than there are"));
        const double startup = timeSqlite3(sqlite3, file, emptyFile);
        const double cli = timeSqlite3(sqlite3, file, scriptFile);
        const double cliBefore = timeSqlite3(sqlite3, file, formerFile);
        if (cli < 0 || cliBefore < 0 || startup < 0)
            return fail(QStringLiteral("sqlite3 failed"));
        nowMs << now;
        beforeMs << before;
        cliMs << qMax(0.0, cli - startup) / (qsizetype(checks) * repeat);
        cliBeforeMs << qMax(0.0, cliBefore - startup) / checks;
    }

    const double a = mvxbench::median(nowMs);
    const double b = mvxbench::median(beforeMs);
    const double c = mvxbench::median(cliMs);
    const double cb = mvxbench::median(cliBeforeMs);
    std::printf("holder check now (DirectoryID index): median %.4f ms per check, %d checks x %d, %d runs\n", a, checks,
                repeat, runs);
    std::printf("sqlite3 command line, same statement: median %.4f ms per check (start-up taken off)\n", c);
    std::printf("ratio now / sqlite3: %.2f (goal: at most 2.00) %s\n", c > 0 ? a / c : 0,
                c > 0 && a / c <= 2.0 ? "MET" : "NOT MET");
    std::printf("holder check before (UPPER, whole table): median %.4f ms per check; sqlite3 %.4f ms; ratio %.2f\n", b,
                cb, cb > 0 ? b / cb : 0);
    std::printf("before / now: %.0f times faster\n", a > 0 ? b / a : 0);
    cn.close();
    return 0;
}
