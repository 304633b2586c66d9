/*
 * Runs reads on the held tree and edits on a copy, which replaces the tree just when the edit
 * succeeds and reports a change.
 */
#include "platform/registry/MemoryRegistryStore.h"

namespace platform {

RegStatus MemoryRegistryStore::inspect(const std::function<RegStatus(const RegistryKey& root)>& look)
{
    return look(root_);
}

RegStatus MemoryRegistryStore::update(const std::function<RegStatus(RegistryKey& root, bool& changed)>& edit)
{
    RegistryKey copy = root_;
    bool changed = false;
    const RegStatus status = edit(copy, changed);
    if (status != RegStatus::Ok || !changed)
        return status;
    // An edit that changes nothing still succeeds while saves are failing.
    if (failSaves_)
        return RegStatus::Failed;
    root_ = std::move(copy);
    return RegStatus::Ok;
}

} // namespace platform
