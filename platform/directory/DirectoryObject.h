#pragma once
// One directory object bound by path, with a property cache: read values, stage changes, write
// them in one modify. Binding reads the object once, so a path that names nothing fails at bind.
#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryEntry.h"
#include "platform/directory/DirectoryStatus.h"
#include "platform/directory/LdapConnection.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace platform {

class DirectoryObject {
public:
    // How putEx changes an attribute (numbered as the directory interfaces number them).
    enum class PutOp { Clear = 1, Update = 2, Append = 3, Delete = 4 };

    DirectoryObject() = default;
    // Reads every user attribute of the object named by path ("LDAP://...", "GC://...", rootDSE, <GUID=...>).
    static DirectoryResult<DirectoryObject> bind(Directory& directory, const QString& path);

    bool isBound() const { return directory_ != nullptr; }
    QString adsPath() const { return pathText_; }      // the path it was bound by
    QString distinguishedName() const { return cache_.distinguishedName(); }
    QString name() const;                               // the first RDN ("CN=Sales"); empty for rootDSE
    QString className() const { return cache_.className(); }
    QString parent() const;                             // the parent's path on the same provider and host
    QString guid() const { return cache_.guid(); }     // objectGUID as 32 hex digits in byte order

    // Loads the named attributes (constructed ones such as tokenGroups or canonicalName included).
    DirectoryStatus getInfoEx(const QStringList& attributes);
    // Reloads every user attribute; staged changes are dropped.
    DirectoryStatus getInfo();
    // The values of an attribute; loaded on demand. PropertyNotFound when the object has none.
    DirectoryResult<QList<QByteArray>> get(const QString& attribute);
    // The first value as text.
    DirectoryResult<QString> getString(const QString& attribute);
    // The security descriptor (owner, group, DACL) in binary self-relative form.
    DirectoryResult<QByteArray> securityDescriptor();

    // Stages a replacement of the attribute's values; written by setInfo.
    void put(const QString& attribute, const QList<QByteArray>& values);
    void put(const QString& attribute, const QString& value);
    void putEx(PutOp op, const QString& attribute, const QList<QByteArray>& values = {});
    bool hasPendingChanges() const { return !pending_.isEmpty(); }
    // Writes the staged changes in one modify. A staged nTSecurityDescriptor writes its DACL only.
    DirectoryStatus setInfo();

    // Deletes the object (with subtree, everything below it too).
    DirectoryStatus deleteObject(bool subtree = false);

    const DirectoryEntry& cache() const { return cache_; }

private:
    QString writePath() const;
    DirectoryStatus load(const QStringList& attributes, int sdFlags);

    Directory* directory_ = nullptr;
    AdsPath path_;
    QString pathText_;
    DirectoryEntry cache_;
    QSet<QString> asked_;  // lower-case names already asked of the server
    QList<LdapModification> pending_;
};

} // namespace platform
