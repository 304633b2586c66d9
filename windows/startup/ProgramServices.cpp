#include "windows/startup/ProgramServices.h"

#include "servercomponents/connectors/DirectoryQel.h"
#include "windows/prompt/QtPrompt.h"

namespace mvx {

void installProgramServices()
{
    installQtPrompt();
    registerDirectoryConnectors();
}

} // namespace mvx
