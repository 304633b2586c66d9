// Loads a CSV file of N verified pairs into the CSV window twice per run: once with the main status
// window, which is shown, painted and lets the windows repaint as its bar moves, and once with a
// status window that shows and paints nothing. The windows and the file are the same; the row checks
// run on a sample SQLite database and an in-memory directory, the cheapest checks there are, so the
// painting weighs the most it can. Prints the medians, their ratio, and the median of each run's own
// ratio (goal: at most 1.05).
//
//   bench_csvload [--lines N] [--runs R]
//
// Under Xvfb (QT_QPA_PLATFORM=xcb xvfb-run -a ...) the windows paint through a real X server.
#include "platform/app/ProgramInfo.h"
#include "support/log/Log.h"
#include "support/prompt/Prompt.h"
#include "support/status/FakeStatusWindow.h"
#include "support/status/frmStatus.h"
#include "tests/unit/csv/CsvTestSupport.h"
#include "windows/csv/frmCSVMigrate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

int fail(const QString& why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "bench_csvload: %s\n", qPrintable(why));
    return 1;
}

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Timing {
    double wallMs;
    double cpuMs;  // the machine's other work weighs less on it
};

// One Load through the window's button, up to the windows' repaint after it.
Timing timedLoad(mvx::CsvMigrateForm& form)
{
    QApplication::processEvents();
    QElapsedTimer t;
    t.start();
    const double cpu = cpuMs();
    form.cmdLoad_Click();
    QApplication::processEvents();
    return {t.nsecsElapsed() / 1e6, cpuMs() - cpu};
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int lines = 3000;
    int runs = 5;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--lines"))
            lines = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--runs"))
            runs = qMax(1, args[i + 1].toInt());
        else
            return fail(QStringLiteral("usage: bench_csvload [--lines N] [--runs R]"));
    }

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    platform::ProgramInfo::overrideProgramFolder(dir.path());
    mvx::LogEnvironment env;
    env.programFolder = dir.path();
    mvx::resetGLog(env);
    mvx::ScriptedPrompt answers;  // every pair is verified: nothing is asked
    mvx::setPrompt(&answers);
    mvx::strNodeTag = csvtest::kHeadOffice;
    mvx::strADSearchScope = QStringLiteral("subtree");

    csvtest::SampleDatabase db(dir.filePath(QStringLiteral("server.db")));
    auto directory = std::make_shared<csvtest::FakeDirectory>();
    directory->entries = {csvtest::mailUser(QStringLiteral("Carla Mendes"), QStringLiteral("cmendes")),
                          csvtest::mailUser(QStringLiteral("Dmitri Volkov"), QStringLiteral("dvolkov"))};

    QByteArray bytes = "ondrel_alias,mail_alias\r\n";
    for (int i = 0; i < lines; ++i)
        bytes += db.listedAliases().at(i % 2).toLatin1() + (i % 2 ? ",dvolkov\r\n" : ",cmendes\r\n");
    const QString file = dir.filePath(QStringLiteral("pairs.csv"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return fail(QStringLiteral("cannot write ") + file);
    }

    mvx::FakeStatusWindow silent;
    mvx::CsvMigrateForm painting(mvx::CsvRowVerifier(db.database(), directory), &mvx::frmStatus());
    mvx::CsvMigrateForm still(mvx::CsvRowVerifier(db.database(), directory), &silent);
    // Side by side, so a screenshot shows both.
    painting.move(40, 40);
    still.move(painting.frameGeometry().right() + 420, 40);
    for (mvx::CsvMigrateForm* form : {&painting, &still}) {
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->findChild<QLineEdit*>(QStringLiteral("txtCSVPath"))->setText(file);
        form->show();
    }

    QList<double> paintedWall, paintedCpu, stillWall, stillCpu, runRatios;
    for (int run = 0; run < runs; ++run) {
        // Each side in turn, first one then the other, so a slower stretch of the machine falls on both.
        Timing p{};
        Timing s{};
        if (run % 2 == 0) {
            p = timedLoad(painting);
            s = timedLoad(still);
        } else {
            s = timedLoad(still);
            p = timedLoad(painting);
        }
        if (painting.gridModel().rows() != lines + 1 || still.gridModel().rows() != lines + 1)
            return fail(QStringLiteral("a load did not verify every line"));
        paintedWall << p.wallMs;
        paintedCpu << p.cpuMs;
        stillWall << s.wallMs;
        stillCpu << s.cpuMs;
        runRatios << (s.cpuMs > 0 ? p.cpuMs / s.cpuMs : 0.0);
        std::printf("run %d: painted %.0f ms (cpu %.0f), unpainted %.0f ms (cpu %.0f)\n", run + 1, p.wallMs, p.cpuMs,
                    s.wallMs, s.cpuMs);
        std::fflush(stdout);
    }
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    // The ratio of each run's pair is the figure: the two sides of a run share the machine's load.
    std::printf("%d lines, %d runs on %s: median painted %.0f ms, unpainted %.0f ms, ratio %.3f; processor time %.0f ms "
                "against %.0f ms, ratio %.3f; median ratio of a run's pair %.3f (goal: at most 1.05)\n",
                lines, runs, qPrintable(QGuiApplication::platformName()), median(paintedWall), median(stillWall),
                ratio(median(paintedWall), median(stillWall)), median(paintedCpu), median(stillCpu),
                ratio(median(paintedCpu), median(stillCpu)), median(runRatios));
    mvx::setPrompt(nullptr);
    mvx::releaseStatusWindows();
    return 0;
}
