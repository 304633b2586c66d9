#pragma once
#include "platform/debugoutput/DebugOutput.h"

namespace platform {

// Each message becomes one UTF-8 line on stderr, or is appended to the file named by the environment
// variable MOVAREX_DEBUG_OUTPUT when that is set (read at every message, so a watcher can switch it).
class StreamDebugOutput : public DebugOutput {
public:
    void write(const QString& message) override;

    static constexpr const char* kFileVariable = "MOVAREX_DEBUG_OUTPUT";
};

} // namespace platform
