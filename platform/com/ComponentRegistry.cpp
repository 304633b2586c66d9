/*
 * Keeps a list of component classes and creates objects from them by ProgID or class id. Lookups
 * go through find(), which normalises the text and picks the field to compare by the shape of the
 * id. createObject() first asks isInstalled(), which combines the entry's own switch, its factory
 * and the settings store, and only then runs the factory. The entries live in one list without a
 * lock, and pointers from find() hold only until that list changes.
 */
#include "platform/com/ComponentRegistry.h"

#include "platform/registry/PlatformSettings.h"

#include <QRegularExpression>

namespace platform {

QString comCodeText(qint32 code)
{
    switch (code) {
    case comcode::Unexpected: return QStringLiteral("Catastrophic failure");
    case comcode::NotImplemented: return QStringLiteral("Not implemented");
    case comcode::NoInterface: return QStringLiteral("No such interface supported");
    case comcode::Pointer: return QStringLiteral("Invalid pointer");
    case comcode::InvalidArg: return QStringLiteral("The parameter is incorrect.");
    case comcode::ClassNotRegistered: return QStringLiteral("Class not registered");
    case comcode::InvalidClassString: return QStringLiteral("Invalid class string");
    default: return QStringLiteral("Unspecified error");
    }
}

bool ComponentRegistry::isClassId(const QString& id)
{
    // Compiled once, on the first call. An id without braces does not match and is therefore
    // looked up as a ProgID.
    static const QRegularExpression re(QStringLiteral(
        "^\\{[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\}$"));
    return re.match(id.trimmed()).hasMatch();
}

const ComponentRegistry::Entry* ComponentRegistry::find(const QString& id) const
{
    const QString k = key(id);
    // Without this, a blank id would match an entry registered with an empty ProgID.
    if (k.isEmpty())
        return nullptr;
    const bool byClassId = isClassId(id);
    for (const Entry& e : entries_) {
        if ((byClassId ? key(e.classId) : key(e.progId)) == k)
            return &e;
    }
    return nullptr;
}

ComponentRegistry::Entry* ComponentRegistry::find(const QString& id)
{
    return const_cast<Entry*>(static_cast<const ComponentRegistry*>(this)->find(id));
}

void ComponentRegistry::registerClass(const QString& progId, const QString& classId, Factory factory)
{
    // Both names are cleared first, so a new class can replace two older entries, one sharing its
    // ProgID and one its class id. The new entry starts switched on, even if the old one was off.
    if (!progId.isEmpty())
        unregisterClass(progId);
    if (!classId.isEmpty())
        unregisterClass(classId);
    entries_.append(Entry{progId.trimmed(), classId.trimmed(), std::move(factory), true});
}

void ComponentRegistry::unregisterClass(const QString& progIdOrClassId)
{
    const Entry* e = find(progIdOrClassId);
    if (!e)
        return;
    entries_.removeAt(e - entries_.constData());
}

void ComponentRegistry::setInstalled(const QString& progIdOrClassId, bool installed)
{
    if (Entry* e = find(progIdOrClassId))
        e->installed = installed;
}

bool ComponentRegistry::switchedOffInSettings(const Entry& entry) const
{
    const QString section = QString::fromLatin1(kComponentsSettingsSection);
    for (const QString& name : {entry.progId, entry.classId}) {
        // A 0 under either name is enough to switch the class off.
        if (!name.isEmpty() && platformSettingDword(section, name, 1) == 0)
            return true;
    }
    return false;
}

bool ComponentRegistry::isInstalled(const QString& progIdOrClassId) const
{
    const Entry* e = find(progIdOrClassId);
    // Requiring a factory here keeps createObject() from calling an empty std::function.
    return e && e->installed && e->factory && !switchedOffInSettings(*e);
}

std::optional<QString> ComponentRegistry::classIdOf(const QString& progId) const
{
    const Entry* e = find(progId);
    if (!e || e->classId.isEmpty())
        return std::nullopt;
    return e->classId;
}

ComObjectPtr ComponentRegistry::createObject(const QString& progIdOrClassId) const
{
    const bool byClassId = isClassId(progIdOrClassId);
    // An unregistered "Vendor.Class.1" gives InvalidClassString; the same ProgID registered but
    // switched off gives ClassNotRegistered.
    if (!isInstalled(progIdOrClassId))
        throw ComError(byClassId || find(progIdOrClassId) ? comcode::ClassNotRegistered : comcode::InvalidClassString);
    const Factory factory = find(progIdOrClassId)->factory;  // a copy: the factory may register others
    ComObjectPtr object = factory();
    if (!object)
        throw ComError(comcode::Unexpected);
    return object;
}

void ComponentRegistry::clear()
{
    entries_.clear();
}

ComponentRegistry& componentRegistry()
{
    static ComponentRegistry registry;
    return registry;
}

} // namespace platform
