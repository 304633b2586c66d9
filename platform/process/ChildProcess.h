#pragma once
// A program started by this one, and the starter that makes it.
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

enum class WaitStatus {
    Ended,    // the child has ended and is reaped
    TimedOut, // still running when the time ran out
    Failed,   // the wait itself did not work
};

// The one handle on a started child. Waiting goes through this object, never through a pid looked up
// later, so an ended child's pid that the system hands to another process is never waited on.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    // The pid at the start; for log lines only.
    virtual qint64 processId() const = 0;
    // Blocks until the child ends or timeoutMs pass; -1 waits without limit. May be called again after a
    // time-out; once the child has ended every later call answers Ended at once.
    virtual WaitStatus wait(int timeoutMs) = 0;
    virtual bool hasEnded() const = 0;
    // Once ended: the exit code of a normal end, or -1 when a signal ended it.
    virtual int exitCode() const = 0;
    virtual bool endedBySignal() const = 0;
    // Ends a running child at once and reaps it.
    virtual void kill() = 0;
};

struct ProcessSpec {
    // A bare name is searched (see findProgram); a name with '/' is used as it stands.
    QString program;
    QStringList arguments;
    // Empty: the child starts in this process's current folder.
    QString workingDirectory;
    // Variables set for the child on top of this process's environment.
    QHash<QString, QString> environment;
};

struct StartResult {
    std::unique_ptr<ChildProcess> child; // null when the program could not be started
    QString error;                       // why not, when child is null
    bool started() const { return child != nullptr; }
};

class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    virtual StartResult start(const ProcessSpec& spec) = 0;
};

// Starts real processes: arguments are passed as they are (no shell), standard input is empty, output
// goes where this program's goes. A child still running when its handle is destroyed is killed and reaped.
class SystemProcessStarter final : public ProcessStarter {
public:
    StartResult start(const ProcessSpec& spec) override;
};

// The starter the program's code uses: the system one, unless a test has put another in its place.
ProcessStarter& processStarter();
// nullptr puts the system starter back. The caller keeps ownership.
void setProcessStarter(ProcessStarter* starter);

} // namespace platform
