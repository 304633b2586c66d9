#pragma once
// An in-memory directory behind Vesk's directory objects: objects by DN with their attributes as
// bytes, found by DN, by objectGUID or as the root entry; searches by objectSid; the caller's
// identity; account names of SIDs; and a domain controller that answers or not.
#include "rightscheck/adsi/DirectoryBackend.h"

#include "platform/security/Guid.h"
#include "platform/security/SecurityDescriptor.h"
#include "platform/security/Sid.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

namespace vesktest {

struct FakeObject {
    QString dn;
    QMap<QString, QList<QByteArray>> attributes;  // lower-case names
};

class FakeDirectory final : public vesk::DirectoryBackend {
public:
    using HRESULT = vesk::HRESULT;

    FakeDirectory();

    // Objects; a DN of "" is the root entry.
    FakeObject& add(const QString& dn, const QStringList& objectClasses, const platform::Guid& guid = {});
    FakeObject* find(const QString& dn);
    void set(const QString& dn, const QString& attribute, const QList<QByteArray>& values);
    void setText(const QString& dn, const QString& attribute, const QString& value);
    void setDescriptor(const QString& dn, const platform::SecurityDescriptor& descriptor);
    platform::SecurityDescriptor descriptor(const QString& dn);

    // The caller.
    platform::Sid callerSid;
    QList<platform::Sid> callerGroups;
    bool callerKnown = true;

    // Names of SIDs for trustees and name translation.
    QHash<QString, QString> accountNames;  // SID text -> DOMAIN\name
    bool domainControllerAnswers = true;
    QString domainControllerName = QStringLiteral("dc1.corp.example");

    // How often objects were bound and searches made.
    int binds = 0;
    int searches = 0;

    // Every descriptor write: the DN and the bytes written.
    QList<QPair<QString, QByteArray>> descriptorWrites;
    // Fails every write with this code when set.
    vesk::HRESULT failWrites = vesk::S_OK;

    HRESULT Bind(const QString& path, std::unique_ptr<vesk::BoundEntry>& entry) override;
    HRESULT Search(const QString& basePath, const QString& filter, const QStringList& attributes,
                   QList<platform::DirectoryEntry>& rows) override;
    HRESULT ReadSecurityDescriptor(const QString& dn, QByteArray& descriptor) override;
    HRESULT CallerIdentity(QByteArray& userSid, QList<QByteArray>& groupSids) override;
    HRESULT DomainControllerName(QString& name) override;
    HRESULT ReachDomainController(const QString& name) override;
    HRESULT AccountName(const QByteArray& sid, QString& name) override;

private:
    QMap<QString, FakeObject> objects_;  // lower-case DN -> object
};

// Installs a fake directory for a scope.
class ScopedFakeDirectory {
public:
    explicit ScopedFakeDirectory(FakeDirectory& directory) { vesk::setDirectoryBackend(&directory); }
    ~ScopedFakeDirectory() { vesk::setDirectoryBackend(nullptr); }
};

} // namespace vesktest
