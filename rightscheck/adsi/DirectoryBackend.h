#pragma once
// What Vesk's directory objects and security calls need from a directory: bound objects with a
// property cache, subtree searches, the descriptor of an object, the caller's identity and the
// account names of SIDs. The program uses the LDAP directory of the platform settings; unit tests
// put an in-memory directory in its place.
#include "rightscheck/comvalues/HResult.h"

#include "platform/directory/DirectoryEntry.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace vesk {

// One object as the backend bound it.
class BoundEntry {
public:
    virtual ~BoundEntry() = default;
    virtual QString DistinguishedName() const = 0;
    virtual QString Path() const = 0;
    // The values of an attribute, read on first use; E_ADS_PROPERTY_NOT_FOUND (0x8000500D) when it has
    // none. nTSecurityDescriptor comes with owner, group and DACL.
    virtual HRESULT Get(const QString& attribute, QList<QByteArray>& values) = 0;
    // Stages a replacement of the values; a descriptor is written with its DACL only.
    virtual void Put(const QString& attribute, const QList<QByteArray>& values) = 0;
    virtual HRESULT SetInfo() = 0;
    // A copy of the object as it stands, staged changes included; a copy's changes stay its own.
    virtual std::unique_ptr<BoundEntry> Clone() const = 0;
};

class DirectoryBackend {
public:
    virtual ~DirectoryBackend() = default;

    virtual HRESULT Bind(const QString& path, std::unique_ptr<BoundEntry>& entry) = 0;
    // Subtree search below the object of basePath.
    virtual HRESULT Search(const QString& basePath, const QString& filter, const QStringList& attributes,
                           QList<platform::DirectoryEntry>& rows) = 0;
    // Owner, group and DACL of the object with that DN, in self-relative form.
    virtual HRESULT ReadSecurityDescriptor(const QString& dn, QByteArray& descriptor) = 0;
    // The account the directory knows the caller as: its SID and the SIDs of all its groups.
    virtual HRESULT CallerIdentity(QByteArray& userSid, QList<QByteArray>& groupSids) = 0;
    // The domain controller to talk to, and whether it answers.
    virtual HRESULT DomainControllerName(QString& name) = 0;
    virtual HRESULT ReachDomainController(const QString& name) = 0;
    // "DOMAIN\account" of a SID.
    virtual HRESULT AccountName(const QByteArray& sid, QString& name) = 0;

    // Why the last call that failed failed, in words for the run log (naming the setting at fault and
    // where the settings are kept, when one is); empty when the backend cannot tell.
    virtual QString FailureReason() const { return {}; }
};

// The backend in force: the LDAP directory of the platform settings, read through a RunCachedBackend,
// unless a test set another.
DirectoryBackend& directoryBackend();
// nullptr goes back to the LDAP one. The caller keeps ownership.
void setDirectoryBackend(DirectoryBackend* backend);

} // namespace vesk
