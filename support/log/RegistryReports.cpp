/*
 * Connects the registry store's reporter to gLog(), looked up anew for each line, so a replaced
 * log receives the later reports.
 */
#include "support/log/RegistryReports.h"

#include "platform/registry/RegistryStore.h"
#include "support/log/Log.h"

namespace mvx {

void logRegistryStoreProblems()
{
    platform::setRegistryReporter(
        [](const QString& line) { gLog().log(line, lvlError, QStringLiteral("[RegistryAPI]RegistryStore")); });
}

} // namespace mvx
