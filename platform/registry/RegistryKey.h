#pragma once
// A registry key with its subkeys and values, held in memory. Names compare without regard to
// case and keep the spelling they were first written with; subkeys and values keep their order.
#include "platform/registry/RegistryValue.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

// "Software\Telvanor\" -> {"Software", "Telvanor"}; "" names the hive's root. One trailing '\' is
// ignored. Nothing for a path with an empty or unstorable component.
std::optional<QStringList> splitKeyPath(const QString& path);

// Whether a name can be kept in the store's file: valid UTF-16, no line break, and for a key name
// also not empty and without '\'.
bool isStorableValueName(const QString& name);
bool isStorableKeyName(const QString& name);

class RegistryKey {
public:
    using NamedValue = std::pair<QString, RegistryValue>;

    explicit RegistryKey(QString name = {}) : name_(std::move(name)) {}

    const QString& name() const { return name_; }

    const std::vector<RegistryKey>& children() const { return children_; }
    const RegistryKey* child(const QString& name) const;
    RegistryKey* child(const QString& name);
    // The subkey of that name, added when missing.
    RegistryKey& ensureChild(const QString& name, bool* existed = nullptr);

    // The key below this one along path components; nullptr when one is missing.
    const RegistryKey* find(const QStringList& path) const;
    RegistryKey* find(const QStringList& path);
    // Creates the missing keys along the path and returns the last one.
    RegistryKey& ensurePath(const QStringList& path, bool* existed = nullptr);

    const std::vector<NamedValue>& values() const { return values_; }
    const RegistryValue* value(const QString& name) const;
    // Replaces the data of a value of that name (keeping its spelling) or adds it.
    void setValue(const QString& name, const RegistryValue& value);

    bool operator==(const RegistryKey& other) const;

private:
    QString name_;
    std::vector<RegistryKey> children_;
    QHash<QString, size_t> childIndex_;
    std::vector<NamedValue> values_;
    QHash<QString, size_t> valueIndex_;
};

// Case-insensitive form of a name, the form kept in the indexes.
QString foldName(const QString& name);

} // namespace platform
