#pragma once
// One directory entry as a search returned it: its DN, its path and its attribute values as bytes.
// Text attributes are UTF-8 on the wire; binary ones (objectGUID, objectSid, nTSecurityDescriptor,
// tokenGroups) are kept byte for byte.
#include "platform/directory/AdsPath.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

struct DirectoryAttribute {
    QString name;  // as the server spelled it
    QList<QByteArray> values;
};

class DirectoryEntry {
public:
    DirectoryEntry() = default;
    DirectoryEntry(QString dn, AdsPath path) : dn_(std::move(dn)), path_(std::move(path)) {}

    const QString& distinguishedName() const { return dn_; }
    // The entry's path on the provider, host and port of the search that found it.
    const AdsPath& path() const { return path_; }
    QString adsPath() const { return path_.toString(); }
    // The first RDN as written in the DN ("CN=John Smith").
    QString name() const;
    // The path of the parent object, on the same provider and host.
    QString parentPath() const;
    // The most specific object class (the last objectClass value), when objectClass was read.
    QString className() const;
    // objectGUID as 32 hex digits in byte order, when it was read.
    QString guid() const;

    const QList<DirectoryAttribute>& attributes() const { return attributes_; }
    // Attribute names compare without regard to case. An absent attribute has no values.
    bool has(const QString& attribute) const;
    QList<QByteArray> values(const QString& attribute) const;
    QByteArray firstValue(const QString& attribute) const;
    QStringList strings(const QString& attribute) const;
    QString firstString(const QString& attribute) const;

    void addValues(const QString& attribute, const QList<QByteArray>& values);
    void setValues(const QString& attribute, const QList<QByteArray>& values);
    void remove(const QString& attribute);

private:
    const DirectoryAttribute* find(const QString& attribute) const;

    QString dn_;
    AdsPath path_;
    QList<DirectoryAttribute> attributes_;
};

} // namespace platform
