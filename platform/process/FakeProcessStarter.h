#pragma once
// A starter for unit tests of code that runs other programs: records each start and runs a function in
// place of the program, so a test can play the program's part (write its output files, pick its exit code).
#include "platform/process/ChildProcess.h"

#include <QList>
#include <functional>

namespace platform {

class FakeProcessStarter final : public ProcessStarter {
public:
    // Plays the started program; returns its exit code. Unset: the program ends at once with 0.
    std::function<int(const ProcessSpec&)> program;
    // Starts of these program names fail as "could not start" (nothing is recorded as run).
    QStringList missingPrograms;
    // Every start asked for, in order, including those that failed.
    QList<ProcessSpec> starts;

    StartResult start(const ProcessSpec& spec) override;
};

// Puts a starter in place for one scope and the previous one back at its end.
class ScopedProcessStarter {
public:
    explicit ScopedProcessStarter(ProcessStarter& starter);
    ~ScopedProcessStarter();
    ScopedProcessStarter(const ScopedProcessStarter&) = delete;
    ScopedProcessStarter& operator=(const ScopedProcessStarter&) = delete;

private:
    ProcessStarter* previous_;
};

} // namespace platform
