/*
 * Plays a started program inside the caller's own call: start runs the test's function to its end
 * before returning, so the child it hands back has already ended and only carries the exit code.
 */
#include "platform/process/FakeProcessStarter.h"

namespace platform {
namespace {

class FakeChild final : public ChildProcess {
public:
    explicit FakeChild(int exitCode) : exitCode_(exitCode) {}
    qint64 processId() const override { return 0; }
    WaitStatus wait(int) override { return WaitStatus::Ended; }
    bool hasEnded() const override { return true; }
    int exitCode() const override { return exitCode_; }
    bool endedBySignal() const override { return false; }
    void kill() override {}

private:
    int exitCode_;
};

} // namespace

StartResult FakeProcessStarter::start(const ProcessSpec& spec)
{
    // Recorded ahead of the missing-program check, so failed starts are listed too.
    starts.append(spec);
    StartResult result;
    if (missingPrograms.contains(spec.program)) {
        result.error = QStringLiteral("Program not found: ") + spec.program;
        return result;
    }
    const int code = program ? program(spec) : 0;
    result.child = std::make_unique<FakeChild>(code);
    return result;
}

// Nested scopes must end in reverse order, since each one restores the starter it found.
ScopedProcessStarter::ScopedProcessStarter(ProcessStarter& starter) : previous_(&processStarter())
{
    setProcessStarter(&starter);
}

ScopedProcessStarter::~ScopedProcessStarter()
{
    setProcessStarter(previous_);
}

} // namespace platform
