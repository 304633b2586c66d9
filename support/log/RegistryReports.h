#pragma once
// The registry store tells what went wrong in its file (a damaged file, a failed save, a denied key)
// through its reporter; the helpers themselves fail quietly. This sends those reports to the run log.

namespace mvx {

// Every later report becomes an ERROR line under "[RegistryAPI]RegistryStore".
void logRegistryStoreProblems();

} // namespace mvx
