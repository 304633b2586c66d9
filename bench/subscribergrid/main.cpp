// Fills the main window's subscriber grid from a server database of 50,000 subscribers and times
// it against the sqlite3 command line running the same query on the same file, in the same run.
//
//   bench_subscribergrid [--subscribers N] [--generation old|new] [--runs R]
//
// The grid side is what the subscriber fill does: the query through the shared connection into a
// snapshot, the grid bound to it, its columns set up, and the window painted. The sqlite3 side
// prints every row to /dev/null. Each side runs R times; the medians are compared. Goal: the grid
// takes at most twice as long.
#include "bench/common/BenchDomain.h"
#include "platform/app/ProgramInfo.h"
#include "platform/database/DbConnection.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "server/database/mdlOndrelDatabase.h"
#include "servercomponents/serverdb/SampleData.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"
#include "windows/startup/modMain.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

int fail(const QString& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "bench_subscribergrid: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int subscribers = 50000;
    int runs = 5;
    mvx::SchemaGeneration generation = mvx::SchemaGeneration::Old;
    const bool parsed = mvxbench::parseOptions(
        app.arguments().mid(1),
        {{QStringLiteral("--subscribers"), [&](const QString& v) { subscribers = v.toInt(); }},
         {QStringLiteral("--runs"), [&](const QString& v) { runs = qMax(1, v.toInt()); }},
         {QStringLiteral("--generation"),
          [&](const QString& v) { generation = mvx::parseSchemaGeneration(v).value_or(generation); }}});
    if (!parsed)
        return fail(QStringLiteral("usage: bench_subscribergrid [--subscribers N] [--generation old|new] [--runs R]"));
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        return fail(QStringLiteral("sqlite3 is not on PATH (scripts/setup.sh installs it)"));

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // The window's log and registry stay inside the temporary folder.
    platform::ProgramInfo::overrideProgramFolder(dir.path());
    platform::MemoryRegistryStore registry;
    platform::setRegistry(&registry);

    const QString file = dir.filePath(QStringLiteral("ondrel.db"));
    QElapsedTimer t;
    t.start();
    mvx::SampleOptions options;
    options.subscribers = subscribers;
    const mvx::SampleSummary sample = mvx::createServerDatabase(file, generation, options);
    std::printf("database: %lld listed subscribers (%s schema), made in %.1f s\n",
                qlonglong(sample.listedAliases.size()), qPrintable(mvx::schemaGenerationName(generation)),
                t.elapsed() / 1000.0);
    std::fflush(stdout);

    platform::DataSourceSettings settings;
    settings.driver = QStringLiteral("QSQLITE");
    settings.file = file;
    mvx::gConn().open(settings, QStringLiteral("OndrelDb"));
    mvx::fViewsSupported = mvx::determineViewsSupport(mvx::gConn());
    mvx::strSubscriberQuery = mvx::buildSubscriberQuery(mvx::fViewsSupported);

    mvx::MainForm& window = mvx::frmMain();
    // The window's first activation asks for the mail-user source: answer it, then let that first
    // fill finish before timing.
    QTimer picker;
    QObject::connect(&picker, &QTimer::timeout, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->accept();
    });
    picker.start(20);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while ((window.fFirstActivate() || window.isBusy()) && wait.elapsed() < 60000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    picker.stop();
    if (window.fFirstActivate())
        return fail(QStringLiteral("the window did not open"));
    auto* grid = window.findChild<mvx::FlexGrid*>(QStringLiteral("gridSubscribers"));
    if (!grid)
        return fail(QStringLiteral("the window has no subscriber grid"));

    QList<double> gridMs;
    QList<double> cliMs;
    int rows = 0;
    for (int run = 0; run < runs; ++run) {
        {
            platform::Recordset rs;
            grid->clear();
            QApplication::processEvents();
            t.restart();
            rs = mvx::gConn().query(mvx::strSubscriberQuery);
            grid->setDataSource(&rs);
            window.setupSubGridColumns();
            grid->repaint();
            QApplication::processEvents();
            gridMs << t.nsecsElapsed() / 1e6;
            rows = grid->rows();
            grid->clear();
        }
        {
            QProcess p;
            p.setStandardOutputFile(QProcess::nullDevice());
            t.restart();
            p.start(sqlite3, {QStringLiteral("-batch"), file, mvx::strSubscriberQuery});
            if (!p.waitForFinished(600000) || p.exitCode() != 0)
                return fail(QStringLiteral("sqlite3 failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
            cliMs << t.nsecsElapsed() / 1e6;
        }
    }
    if (rows != sample.listedAliases.size())
        return fail(QStringLiteral("the grid shows %1 rows, expected %2").arg(rows).arg(sample.listedAliases.size()));

    const double g = median(gridMs);
    const double c = median(cliMs);
    const double ratio = c > 0 ? g / c : 0;
    std::printf("subscriber grid: %d rows, median %.1f ms over %d runs\n", rows, g, runs);
    std::printf("sqlite3 command line: median %.1f ms over %d runs\n", c, runs);
    std::printf("ratio grid / sqlite3: %.2f (goal: at most 2.00) %s\n", ratio, ratio <= 2.0 ? "MET" : "NOT MET");

    mvx::releaseFrmMain();
    mvx::gConn().close();
    platform::setRegistry(nullptr);
    return 0;
}
