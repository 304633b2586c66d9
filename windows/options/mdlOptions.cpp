#include "windows/options/mdlOptions.h"

namespace mvx {

void loadSettings()
{
    // Not read from the registry yet: the options keep the defaults of server/state/ServerState.h.
}

} // namespace mvx
