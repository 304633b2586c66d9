/*
 * Applies the path and access rules of the registry to a tree that a subclass supplies through
 * inspect() and update(). Each operation splits its path first, then passes a lambda that finds
 * the key before asking denied(), so a missing key gives NotFound even where access is denied.
 * Denials live beside the tree, not in it. The store in force and the reporter are process-wide.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/registry/FileRegistryStore.h"
#include "platform/registry/RegFile.h"

#include <cstdio>

namespace platform {
namespace {

RegistryStore* g_store = nullptr;
RegistryReporter g_reporter;

QString denyKey(const QStringList& path)
{
    // Components from splitKeyPath() hold no '\', so the joined form is unambiguous, and folding
    // makes "Software\A" and "SOFTWARE\a" one entry. The root is the empty string.
    return foldName(path.join(QChar('\\')));
}

} // namespace

RegistryStore& registry()
{
    if (g_store)
        return *g_store;
    // Built on the first call made while no other store is set, so a test that sets its own store
    // beforehand does not construct it.
    static FileRegistryStore defaultStore;
    return defaultStore;
}

void setRegistry(RegistryStore* store)
{
    g_store = store;
}

void setRegistryReporter(RegistryReporter reporter)
{
    g_reporter = std::move(reporter);
}

void reportRegistryProblem(const QString& line)
{
    // A reporter set to nullptr is an empty function and tests false, which brings back the stderr
    // line.
    if (g_reporter) {
        g_reporter(line);
        return;
    }
    std::fprintf(stderr, "registry: %s\n", line.toLocal8Bit().constData());
}

bool HiveRegistryStore::denied(const QStringList& path, KeyAccess access) const
{
    const QSet<QString>& set = access == KeyAccess::Read ? readDenied_ : writeDenied_;
    // The match is on the exact key, so a denial does not reach its subkeys. The empty test spares
    // the join and folding when nothing is denied.
    if (set.isEmpty() || !set.contains(denyKey(path)))
        return false;
    // The caller only gets its default or writes nothing: say why, so a lost save leaves a trace.
    reportRegistryProblem(QString::fromLatin1(kLocalMachineName) + QChar('\\') + path.join(QChar('\\')) +
                          (access == KeyAccess::Read ? QStringLiteral(": access denied for reading")
                                                     : QStringLiteral(": access denied for writing")));
    return true;
}

void HiveRegistryStore::denyRead(const QString& path, bool deny)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return;
    if (deny)
        readDenied_.insert(denyKey(*parts));
    else
        readDenied_.remove(denyKey(*parts));
}

void HiveRegistryStore::denyWrite(const QString& path, bool deny)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return;
    if (deny)
        writeDenied_.insert(denyKey(*parts));
    else
        writeDenied_.remove(denyKey(*parts));
}

RegStatus HiveRegistryStore::openKey(const QString& path, KeyAccess access)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return RegStatus::NotFound;
    return inspect([&](const RegistryKey& root) {
        if (!root.find(*parts))
            return RegStatus::NotFound;
        // denied() also reports the refusal, so it is asked only once the key is known to exist.
        return denied(*parts, access) ? RegStatus::AccessDenied : RegStatus::Ok;
    });
}

RegStatus HiveRegistryStore::createKey(const QString& path, bool* existed)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return RegStatus::NotFound;
    return update([&](RegistryKey& root, bool& changed) {
        // An existing key returns before any denial is looked at and leaves changed alone, so
        // opening it this way causes no save.
        if (root.find(*parts)) {
            if (existed)
                *existed = true;
            return RegStatus::Ok;
        }
        // A new key is added below its nearest existing ancestor, which must allow writing.
        QStringList ancestor = *parts;
        // For "A\B\C" with only A present, this tries A\B\C, then A\B, and stops at A. If nothing
        // on the path exists it ends with the empty list, the root, whose own denial then decides.
        while (!ancestor.isEmpty() && !root.find(ancestor))
            ancestor.removeLast();
        if (denied(ancestor, KeyAccess::Write))
            return RegStatus::AccessDenied;
        root.ensurePath(*parts);
        changed = true;
        if (existed)
            *existed = false;
        return RegStatus::Ok;
    });
}

RegStatus HiveRegistryStore::readValue(const QString& path, const QString& name, RegistryValue* value)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return RegStatus::NotFound;
    return inspect([&](const RegistryKey& root) {
        const RegistryKey* key = root.find(*parts);
        if (!key)
            return RegStatus::NotFound;
        if (denied(*parts, KeyAccess::Read))
            return RegStatus::AccessDenied;
        const RegistryValue* found = key->value(name);
        if (!found)
            return RegStatus::NotFound;
        // A null value pointer turns the call into a test for existence.
        if (value)
            *value = *found;
        return RegStatus::Ok;
    });
}

RegStatus HiveRegistryStore::writeValue(const QString& path, const QString& name, const RegistryValue& value)
{
    const auto parts = splitKeyPath(path);
    if (!parts)
        return RegStatus::NotFound;
    // Checked before the tree is touched, so a name the file cannot hold never gets into it. The
    // empty name passes.
    if (!isStorableValueName(name))
        return RegStatus::Failed;
    return update([&](RegistryKey& root, bool& changed) {
        RegistryKey* key = root.find(*parts);
        if (!key)
            return RegStatus::NotFound;
        if (denied(*parts, KeyAccess::Write))
            return RegStatus::AccessDenied;
        key->setValue(name, value);
        // Set even when the new data equals the old, so a successful write always asks update() to
        // keep the tree.
        changed = true;
        return RegStatus::Ok;
    });
}

} // namespace platform
