#pragma once
// Components created by ProgID ("Vendor.Class.1", compared without case) or by class id
// ("{8-4-4-4-12}" hex digits, braces required, compared without case), the way object creation by
// name worked. A component that is not registered, or that is switched off, is "not installed":
// creating it raises ComError, as a missing component did.
//
// Switching off, besides setInstalled(): a REG_DWORD 0 under "SOFTWARE\Movarex Platform\Components"
// in the registry store, named after the ProgID or the class id, makes that component not installed.
#include "platform/com/ComError.h"
#include "platform/com/ComValue.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

inline constexpr char kComponentsSettingsSection[] = "Components";

class ComponentRegistry {
public:
    using Factory = std::function<ComObjectPtr()>;

    // Registers (or replaces) a class; classId may be empty for a class known by ProgID only, and
    // progId may be empty for one known by class id only.
    void registerClass(const QString& progId, const QString& classId, Factory factory);
    void unregisterClass(const QString& progIdOrClassId);
    // Switches a registered class off (not installed) or on again; by ProgID or class id.
    void setInstalled(const QString& progIdOrClassId, bool installed);

    // Registered, switched on here and not switched off in the registry store.
    bool isInstalled(const QString& progIdOrClassId) const;
    // The class id registered for a ProgID.
    std::optional<QString> classIdOf(const QString& progId) const;

    // A new instance. Raises ComError: InvalidClassString for an unknown ProgID, ClassNotRegistered
    // for an unknown class id or a class switched off, and whatever the factory raises.
    ComObjectPtr createObject(const QString& progIdOrClassId) const;

    // A new instance asked for interface I; NoInterface when the class does not implement it.
    template <class I>
    std::shared_ptr<I> create(const QString& progIdOrClassId) const
    {
        ComObjectPtr object = createObject(progIdOrClassId);
        std::shared_ptr<I> typed = std::dynamic_pointer_cast<I>(object);
        if (!typed)
            throw ComError(comcode::NoInterface);
        return typed;
    }

    // Forgets every class and every switch.
    void clear();

private:
    struct Entry {
        QString progId;
        QString classId;
        Factory factory;
        bool installed = true;
    };
    static bool isClassId(const QString& id);
    static QString key(const QString& id) { return id.trimmed().toLower(); }
    const Entry* find(const QString& id) const;
    Entry* find(const QString& id);
    bool switchedOffInSettings(const Entry& entry) const;

    QList<Entry> entries_;
};

// The registry of the run.
ComponentRegistry& componentRegistry();

} // namespace platform
