#pragma once
// The store that stands in for the Windows registry's local machine hive. Paths are below the
// hive ("Software\Telvanor\Movarex"); '\' separates keys, a trailing '\' is ignored, and key and
// value names compare without regard to case, keeping the spelling first written.
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryValue.h"

#include <QSet>
#include <QString>
#include <functional>

namespace platform {

enum class RegStatus {
    Ok,
    NotFound,     // the key (or the value) does not exist, or the path is not a valid key path
    AccessDenied, // the key may not be read, or written
    Failed,       // the store could not be read or saved
};

enum class KeyAccess { Read, Write };

class RegistryStore {
public:
    virtual ~RegistryStore() = default;

    // Ok when the key exists and may be opened for that access.
    virtual RegStatus openKey(const QString& path, KeyAccess access) = 0;
    // Creates the key and its missing parents; existed tells whether it was there already.
    // Creating below a key that may not be written is denied; an existing key always opens.
    virtual RegStatus createKey(const QString& path, bool* existed) = 0;
    virtual RegStatus readValue(const QString& path, const QString& name, RegistryValue* value) = 0;
    // The key must exist; the value is added or replaced. The empty name is the key's default value.
    virtual RegStatus writeValue(const QString& path, const QString& name, const RegistryValue& value) = 0;

    // Stand-ins for the key's security: a denied key cannot be opened for that access. Meant for
    // tests, which run as root and so cannot rely on file modes. They hold for that key only.
    virtual void denyRead(const QString& path, bool deny = true) = 0;
    virtual void denyWrite(const QString& path, bool deny = true) = 0;

    // Where the store is kept, for messages ("the settings file /path"); empty for one in memory.
    virtual QString location() const { return {}; }
    // Why the store cannot be read at all (its file is missing, not a regular file or unreadable),
    // naming where it is kept; empty when it can be read.
    virtual QString unreadableReason() { return {}; }
};

// The store in force: the file store by default, or the one a test set.
RegistryStore& registry();
// nullptr goes back to the default file store. The store stays owned by the caller.
void setRegistry(RegistryStore* store);

// Where the stores report what went wrong in their files (a damaged file, a failed save). The
// default writes the line to stderr; nullptr restores it. The run log hooks itself in here.
using RegistryReporter = std::function<void(const QString& line)>;
void setRegistryReporter(RegistryReporter reporter);
void reportRegistryProblem(const QString& line);

// The common behaviour of the stores over a tree of keys that the implementation loads and saves.
class HiveRegistryStore : public RegistryStore {
public:
    RegStatus openKey(const QString& path, KeyAccess access) override;
    RegStatus createKey(const QString& path, bool* existed) override;
    RegStatus readValue(const QString& path, const QString& name, RegistryValue* value) override;
    RegStatus writeValue(const QString& path, const QString& name, const RegistryValue& value) override;
    void denyRead(const QString& path, bool deny = true) override;
    void denyWrite(const QString& path, bool deny = true) override;

protected:
    // Runs look on the current tree; Failed when the tree cannot be had.
    virtual RegStatus inspect(const std::function<RegStatus(const RegistryKey& root)>& look) = 0;
    // Runs edit on the current tree and keeps the result when edit returns Ok and sets changed;
    // Failed when the tree cannot be had or kept (the stored tree is then unchanged).
    virtual RegStatus update(const std::function<RegStatus(RegistryKey& root, bool& changed)>& edit) = 0;

private:
    bool denied(const QStringList& path, KeyAccess access) const;

    QSet<QString> readDenied_;
    QSet<QString> writeDenied_;
};

} // namespace platform
