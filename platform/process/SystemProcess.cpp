#include "platform/process/ChildProcess.h"
#include "platform/process/ProgramSearch.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <unistd.h>
#include <vector>

namespace platform {
namespace {

class SystemChild final : public ChildProcess {
public:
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
        if (process_->state() == QProcess::NotRunning) {
            recordEnd();
            return WaitStatus::Ended;
        }
        return process_->error() == QProcess::Timedout ? WaitStatus::TimedOut : WaitStatus::Failed;
    }

    bool hasEnded() const override { return ended_; }
    int exitCode() const override { return exitCode_; }
    bool endedBySignal() const override { return bySignal_; }

    void kill() override
    {
        if (ended_)
            return;
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
            process_->waitForFinished(-1);
        }
        recordEnd();
    }

private:
    void recordEnd()
    {
        ended_ = true;
        bySignal_ = process_->exitStatus() == QProcess::CrashExit;
        exitCode_ = bySignal_ ? -1 : process_->exitCode();
    }

    std::unique_ptr<QProcess> process_;
    qint64 pid_;
    bool ended_ = false;
    bool bySignal_ = false;
    int exitCode_ = -1;
};

// What the child executes: the file, its argument vector and, when the caller adds variables, its
// whole environment; the pointer arrays are made before the fork.
struct ChildImage {
    QByteArray file;
    std::vector<QByteArray> arguments;
    std::vector<QByteArray> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;

    void seal()
    {
        for (QByteArray& bytes : arguments)
            argv.push_back(bytes.data());
        argv.push_back(nullptr);
        for (QByteArray& bytes : environment)
            envp.push_back(bytes.data());
        envp.push_back(nullptr);
    }

    void exec() const
    {
        ::execve(file.constData(), argv.data(), environment.empty() ? environ : envp.data());
    }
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

    // The child sees the name it was started by as its first argument, as a program started by name
    // expects (one started by bare name takes its current folder for its own files), while the file
    // run is the one the search found. Built before the fork: the child may not allocate.
    auto image = std::make_shared<ChildImage>();
    image->file = QFile::encodeName(path);
    image->arguments.push_back(QFile::encodeName(spec.program));
    for (const QString& argument : spec.arguments)
        image->arguments.push_back(QFile::encodeName(argument));
    if (!spec.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = spec.environment.cbegin(); it != spec.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        for (const QString& variable : environment.toStringList())
            image->environment.push_back(QFile::encodeName(variable));
    }
    image->seal();

    auto process = std::make_unique<QProcess>();
    process->setProgram(path);
    process->setArguments(spec.arguments);
    // Runs in the child once its folder and standard streams are set. Should the exec fail, QProcess's
    // own start of the same file fails alike and reports why.
    process->setChildProcessModifier([image] { image->exec(); });
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    if (!spec.workingDirectory.isEmpty())
        process->setWorkingDirectory(spec.workingDirectory);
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

void setProcessStarter(ProcessStarter* starter)
{
    currentStarter = starter;
}

} // namespace platform
