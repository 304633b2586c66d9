#pragma once
// A registry store held in memory, for unit tests of the code that reads and writes the registry.
#include "platform/registry/RegistryStore.h"

namespace platform {

class MemoryRegistryStore : public HiveRegistryStore {
public:
    const RegistryKey& root() const { return root_; }

    // Makes every save fail from now on (false to allow them again), as a full disk would.
    void failSaves(bool fail = true) { failSaves_ = fail; }

protected:
    RegStatus inspect(const std::function<RegStatus(const RegistryKey& root)>& look) override;
    RegStatus update(const std::function<RegStatus(RegistryKey& root, bool& changed)>& edit) override;

private:
    RegistryKey root_{QStringLiteral("HKEY_LOCAL_MACHINE")};
    bool failSaves_ = false;
};

} // namespace platform
