#pragma once
// A channel for a debugger or a log watcher to follow the program (the Linux form of OutputDebugString).
#include <QString>
#include <memory>

namespace platform {

class DebugOutput {
public:
    virtual ~DebugOutput() = default;
    // One message; the channel ends it with its own line break.
    virtual void write(const QString& message) = 0;

    static std::shared_ptr<DebugOutput> system();
};

} // namespace platform
