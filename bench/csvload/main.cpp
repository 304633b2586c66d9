// Loads a CSV file of N verified pairs into a CSV window twice per run: once with the main status
// window, which is shown, painted and lets the windows repaint as its bar moves, and once with a
// status window that shows and paints nothing. The file is the same; the row checks
// run on a sample SQLite database and an in-memory directory, the cheapest checks there are, so the
// painting weighs the most it can. Prints the medians, their ratio, and the median of each run's own
// ratio (goal: at most 1.05).
//
//   bench_csvload [--lines N] [--runs R]
//
// Under Xvfb (QT_QPA_PLATFORM=xcb xvfb-run -a ...) the windows paint through a real X server.
#include "bench/common/BenchDomain.h"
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
#include <cstdio>
#include <ctime>

namespace {

using mvxbench::median;

int fail(const QString& why)
{
    return mvxbench::fail("bench_csvload", why);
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

// Passes every call on to the status window the run chose.
class SwitchedStatus final : public mvx::StatusWindow {
public:
    void setStatus(const QString& text) override { target->setStatus(text); }
    void displayStatus(qint16 kind) override { target->displayStatus(kind); }
    void hideStatus() override { target->hideStatus(); }
    mvx::StatusProgressBar& progressBar() override { return target->progressBar(); }

    mvx::StatusWindow* target = nullptr;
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
    if (!mvxbench::parseOptions(app.arguments().mid(1),
                                {{QStringLiteral("--lines"), [&](const QString& v) { lines = qMax(1, v.toInt()); }},
                                 {QStringLiteral("--runs"), [&](const QString& v) { runs = qMax(1, v.toInt()); }}}))
        return fail(QStringLiteral("usage: bench_csvload [--lines N] [--runs R]"));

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

    // Each form reports through a status window that the run points at the painting one or at the
    // silent one, and the forms swap roles every run: whatever sets one form apart from the other
    // falls on both sides.
    mvx::FakeStatusWindow silent;
    SwitchedStatus statusA;
    SwitchedStatus statusB;
    mvx::CsvMigrateForm formA(mvx::CsvRowVerifier(db.database(), directory), &statusA);
    mvx::CsvMigrateForm formB(mvx::CsvRowVerifier(db.database(), directory), &statusB);
    // Side by side, so a screenshot shows both.
    formA.move(40, 40);
    formB.move(formA.frameGeometry().right() + 420, 40);
    for (mvx::CsvMigrateForm* form : {&formA, &formB}) {
        form->setAttribute(Qt::WA_DeleteOnClose, false);
        form->findChild<QLineEdit*>(QStringLiteral("txtCSVPath"))->setText(file);
        form->show();
    }

    QList<double> paintedWall, paintedCpu, stillWall, stillCpu, runRatios;
    for (int run = 0; run < runs; ++run) {
        const bool aPaints = run % 2 == 0;
        statusA.target = aPaints ? static_cast<mvx::StatusWindow*>(&mvx::frmStatus()) : &silent;
        statusB.target = aPaints ? static_cast<mvx::StatusWindow*>(&silent) : &mvx::frmStatus();
        mvx::CsvMigrateForm& painting = aPaints ? formA : formB;
        mvx::CsvMigrateForm& still = aPaints ? formB : formA;
        // The painting side first in one run, second in the next, so a slower stretch of the
        // machine falls on both.
        Timing p{};
        Timing s{};
        if (run % 4 < 2) {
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
