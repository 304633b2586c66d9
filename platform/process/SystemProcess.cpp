/*
 * Starts programs through QProcess and hands each one out as a handle that owns it. A start passes
 * the program search, the working folder check and the wait for the launch; only then is a
 * SystemChild made. Its end is recorded by wait or kill, and later calls answer from the recorded
 * fields. The current starter is a plain pointer, where null stands for the system one.
 */
#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <QFileInfo>
#include <QProcess>

namespace platform {
namespace {

class SystemChild final : public ChildProcess {
public:
    // pid_ is read through process_, which must therefore stay declared before it. The copy is
    // needed because QProcess gives 0 once the process has ended.
    explicit SystemChild(std::unique_ptr<QProcess> process)
        : process_(std::move(process)), pid_(process_->processId())
    {
    }

    ~SystemChild() override { kill(); }

    qint64 processId() const override { return pid_; }

    WaitStatus wait(int timeoutMs) override
    {
        if (ended_)
            return WaitStatus::Ended;
        // An event loop may already have noticed the end; the child is then reaped and nothing is left to wait on.
        if (process_->state() == QProcess::NotRunning || process_->waitForFinished(timeoutMs < 0 ? -1 : timeoutMs)) {
            recordEnd();
            return WaitStatus::Ended;
        }
        // waitForFinished can also return false for a process that is no longer running, so the
        // state is read again before the error is taken to mean a time-out or a failure.
        if (process_->state() == QProcess::NotRunning) {
            recordEnd();
            return WaitStatus::Ended;
        }
        return process_->error() == QProcess::Timedout ? WaitStatus::TimedOut : WaitStatus::Failed;
    }

    // Tells what wait or kill has recorded; it does not ask the process itself.
    bool hasEnded() const override { return ended_; }
    int exitCode() const override { return exitCode_; }
    bool endedBySignal() const override { return bySignal_; }

    void kill() override
    {
        if (ended_)
            return;
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            // Waits without limit, so destroying the handle of a running child blocks until that
            // child is gone.
            process_->waitForFinished(-1);
        }
        recordEnd();
    }

private:
    void recordEnd()
    {
        ended_ = true;
        // QProcess's exit code means something only after a normal end, hence -1 otherwise.
        bySignal_ = process_->exitStatus() == QProcess::CrashExit;
        exitCode_ = bySignal_ ? -1 : process_->exitCode();
    }

    std::unique_ptr<QProcess> process_;
    qint64 pid_;
    bool ended_ = false;
    bool bySignal_ = false;
    int exitCode_ = -1;
};

SystemProcessStarter systemStarter;
ProcessStarter* currentStarter = nullptr;

} // namespace

StartResult SystemProcessStarter::start(const ProcessSpec& spec)
{
    StartResult result;
    const QString path = findProgram(spec.program);
    if (path.isEmpty()) {
        result.error = QStringLiteral("Program not found: ") + spec.program;
        return result;
    }
    if (!spec.workingDirectory.isEmpty() && !QFileInfo(spec.workingDirectory).isDir()) {
        result.error = QStringLiteral("Working folder not found: ") + spec.workingDirectory;
        return result;
    }

    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(spec.arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    if (!spec.workingDirectory.isEmpty())
        process->setWorkingDirectory(spec.workingDirectory);
    if (!spec.environment.isEmpty()) {
        // An environment given to QProcess replaces the inherited one, so it begins as a copy of
        // this process's; a variable with the same name is overwritten.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = spec.environment.cbegin(); it != spec.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process->setProcessEnvironment(environment);
    }
    process->start();
    if (!process->waitForStarted(-1)) {
        result.error = QStringLiteral("Could not start ") + path + QStringLiteral(": ") + process->errorString();
        return result;
    }
    result.child = std::make_unique<SystemChild>(std::move(process));
    return result;
}

ProcessStarter& processStarter()
{
    return currentStarter ? *currentStarter : systemStarter;
}

// Only the pointer is kept: the starter must outlive its time in place.
void setProcessStarter(ProcessStarter* starter)
{
    currentStarter = starter;
}

} // namespace platform
