#include "platform/app/ProgramInfo.h"
#include "platform/singleinstance/SingleInstanceGuard.h"
#include "support/log/Log.h"
#include "support/process/Utilities.h"

#include <cstdlib>

namespace mvx {
namespace {
// Long enough for an instance that is still starting to begin listening.
constexpr int kHandOverMs = 5000;
} // namespace

platform::SingleInstanceGuard& instanceGuard()
{
    static platform::SingleInstanceGuard* guard = [] {
        auto* g = new platform::SingleInstanceGuard(platform::ProgramInfo::programBaseName().toLower());
        if (g->claim() == platform::SingleInstanceGuard::Role::Unguarded)
            gLog().log(QStringLiteral("Single-instance guard unavailable: ") + g->error(), lvlWarning,
                       QStringLiteral("[Utilities]instanceGuard"));
        return g;
    }();
    return *guard;
}

bool isAnotherInstanceRunning()
{
    return instanceGuard().role() == platform::SingleInstanceGuard::Role::Second;
}

void ActivateRunningInstance()
{
    if (!isAnotherInstanceRunning())
        return;
    instanceGuard().askFirstToActivate(kHandOverMs);
    // A second instance ends even when the first did not answer: two instances never run side by side.
    std::_Exit(0);
}

} // namespace mvx
