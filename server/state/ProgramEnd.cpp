/*
 * Ends the process with exit code 0, unless a stored hook is set, which then runs in its place.
 */
#include "server/state/ProgramEnd.h"

#include <cstdlib>

namespace mvx {

namespace {

std::function<void()>& hook()
{
    static std::function<void()> h;
    return h;
}

} // namespace

void endProgramNow()
{
    if (hook()) {
        hook()();
        return;
    }
    std::_Exit(0);
}

void setEndProgramHook(std::function<void()> h)
{
    hook() = std::move(h);
}

} // namespace mvx
