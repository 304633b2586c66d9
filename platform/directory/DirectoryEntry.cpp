/*
 * Answers questions about one entry by scanning its attribute list, with names compared regardless
 * of case. The readers go through find and turn an absent attribute into an empty result, so
 * callers need no error path. Values stay as bytes and are decoded as UTF-8 only when text is
 * asked for, while names and parent paths are worked out from the DN.
 */
#include "platform/directory/DirectoryEntry.h"

#include "platform/directory/DirectoryText.h"
#include "platform/security/Guid.h"

namespace platform {

QString DirectoryEntry::name() const
{
    return firstRdn(dn_);
}

QString DirectoryEntry::parentPath() const
{
    return path_.withDn(parentDn(dn_)).toString();
}

QString DirectoryEntry::className() const
{
    // Relies on the stored order: top, person, organizationalPerson, user gives "user".
    const QList<QByteArray> classes = values(QStringLiteral("objectClass"));
    return classes.isEmpty() ? QString() : QString::fromUtf8(classes.last());
}

QString DirectoryEntry::guid() const
{
    const std::optional<Guid> g = Guid::fromBytes(firstValue(QStringLiteral("objectGUID")));
    return g ? guidToByteOrderHex(*g) : QString();
}

// The pointer leads into attributes_, so it holds only until that list is next changed.
const DirectoryAttribute* DirectoryEntry::find(const QString& attribute) const
{
    for (const auto& a : attributes_) {
        if (a.name.compare(attribute, Qt::CaseInsensitive) == 0)
            return &a;
    }
    return nullptr;
}

bool DirectoryEntry::has(const QString& attribute) const
{
    const DirectoryAttribute* a = find(attribute);
    // An attribute stored with an empty value list counts as absent; DirectoryObject::get relies
    // on this after a staged removal of the last value.
    return a && !a->values.isEmpty();
}

QList<QByteArray> DirectoryEntry::values(const QString& attribute) const
{
    const DirectoryAttribute* a = find(attribute);
    return a ? a->values : QList<QByteArray>();
}

QByteArray DirectoryEntry::firstValue(const QString& attribute) const
{
    const DirectoryAttribute* a = find(attribute);
    return a && !a->values.isEmpty() ? a->values.first() : QByteArray();
}

QStringList DirectoryEntry::strings(const QString& attribute) const
{
    QStringList out;
    for (const QByteArray& v : values(attribute))
        out << QString::fromUtf8(v);
    return out;
}

QString DirectoryEntry::firstString(const QString& attribute) const
{
    return QString::fromUtf8(firstValue(attribute));
}

void DirectoryEntry::addValues(const QString& attribute, const QList<QByteArray>& values)
{
    for (auto& a : attributes_) {
        if (a.name.compare(attribute, Qt::CaseInsensitive) == 0) {
            // Keeps the name as first stored and does not look for duplicates: adding "a" to "a"
            // leaves two values.
            a.values += values;
            return;
        }
    }
    attributes_.append({attribute, values});
}

void DirectoryEntry::setValues(const QString& attribute, const QList<QByteArray>& values)
{
    // Removing first leaves one attribute of that name whatever its case; the new one goes to the
    // end with the caller's spelling.
    remove(attribute);
    attributes_.append({attribute, values});
}

void DirectoryEntry::remove(const QString& attribute)
{
    attributes_.removeIf([&](const DirectoryAttribute& a) { return a.name.compare(attribute, Qt::CaseInsensitive) == 0; });
}

} // namespace platform
