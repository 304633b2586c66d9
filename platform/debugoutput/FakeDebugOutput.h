/*
 * Keeps written messages, unchanged and in order, in a public list for inspection.
 */
#pragma once
#include "platform/debugoutput/DebugOutput.h"

#include <QStringList>

namespace platform {

class FakeDebugOutput : public DebugOutput {
public:
    void write(const QString& message) override { messages.append(message); }
    QStringList messages;
};

} // namespace platform
