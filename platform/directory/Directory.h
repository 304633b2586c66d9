#pragma once
// The directory as the programs use it: searches by path, the root entry, changes, the bound
// identity and name lookups. Connections are made on first use, per server and port, and kept
// until one breaks (server gone, time-out); the next call then connects again.
#include "platform/directory/AdsPath.h"
#include "platform/directory/DirectoryEntry.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/directory/DirectoryStatus.h"
#include "platform/directory/LdapConnection.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform {

struct DirectorySearch {
    QString basePath;  // an ADsPath: "GC://DC=corp,DC=example", "LDAP://OU=Sales,DC=corp,DC=example", ...
    QString filter = QStringLiteral("(objectClass=*)");  // outside values go through escapeFilterValue
    QStringList attributes;  // "AdsPath" may be listed (it is computed, not asked of the server); empty: all
    SearchScope scope = SearchScope::Subtree;  // the provider's default
    int pageSize = 0;                          // 0: 1000
    int sizeLimit = 0;                         // 0: none; reaching it is an error, not a short list
    int sdFlags = -1;                          // >= 0: read nTSecurityDescriptor with these parts only
};

// The values of the server's root entry that the programs read.
struct RootDse {
    QString defaultNamingContext;
    QString configurationNamingContext;
    QString rootDomainNamingContext;
    QString schemaNamingContext;
    QString dnsHostName;
    QStringList namingContexts;
    DirectoryEntry entry;  // every value it returned
};

// The account the connection is bound as.
struct BoundIdentity {
    QString distinguishedName;
    QString samAccountName;
    QByteArray sid;  // objectSid, binary
};

// The bound account with the SIDs of all its groups, nested ones included: what a logon token holds.
struct BoundToken {
    BoundIdentity identity;
    QList<QByteArray> groupSids;
};

class Directory {
public:
    explicit Directory(DirectorySettings settings);
    ~Directory();

    const DirectorySettings& settings() const { return settings_; }

    // The connection a path goes to: its own host and port, or the settings' server and the
    // provider's port. Bound on first use.
    DirectoryResult<LdapConnection*> connectionFor(const AdsPath& path);
    // The DN a path names on its server: "" for rootDSE and for "GC://" alone, the default naming
    // context for "LDAP://host", else the path's DN (or its <GUID=...> form).
    DirectoryResult<QString> baseDnOf(const AdsPath& path);

    DirectoryResult<QList<DirectoryEntry>> search(const DirectorySearch& request);
    // One object by path (a base search); NoSuchObject when it is not there.
    DirectoryResult<DirectoryEntry> readObject(const QString& path, const QStringList& attributes = {},
                                               int sdFlags = -1);
    DirectoryResult<RootDse> rootDse(const QString& host = {}, int port = 0);

    DirectoryStatus modify(const QString& path, const QList<LdapModification>& changes,
                           const QList<LdapControl>& controls = {});
    DirectoryStatus addObject(const QString& path, const QList<DirectoryAttribute>& attributes);
    // Deletes a leaf object; with subtree, the object and everything below it.
    DirectoryStatus deleteObject(const QString& path, bool subtree = false);

    // nTSecurityDescriptor in its binary self-relative form: owner, group and DACL by default.
    DirectoryResult<QByteArray> readSecurityDescriptor(const QString& path,
                                                       int sdFlags = sdflags::Owner | sdflags::Group | sdflags::Dacl);
    // Writes only the DACL of the given descriptor (owner, group and SACL stay as they are).
    DirectoryStatus writeSecurityDescriptor(const QString& path, const QByteArray& descriptor,
                                            int sdFlags = sdflags::Dacl);

    // The account of the serverless connection: "who am I", or else the name it was bound with.
    DirectoryResult<BoundIdentity> boundIdentity();
    // The SIDs of every group the account belongs to, nested ones included (tokenGroups).
    DirectoryResult<QList<QByteArray>> tokenGroups(const QString& userDn);
    // boundIdentity() with its tokenGroups, read at the first call and kept until disconnect(): like a
    // logon token, it shows group changes made meanwhile only to the next connection.
    DirectoryResult<BoundToken> boundToken();
    // The account the serverless connection is bound as, named as a user names it to grant it rights:
    // "DOMAIN\user" (from "who am I", or looked up by the account's SID), else the name the bind was made
    // with (the bind user of a simple bind, the Kerberos principal of GSSAPI). With no connection, a simple
    // bind's user still names it.
    DirectoryResult<QString> boundAccountName();
    // "DOMAIN\sAMAccountName" of the object with that SID ("BUILTIN\..." for the builtin domain).
    DirectoryResult<QString> nt4AccountName(const QByteArray& sid);

    // Drops every connection; the next call connects again.
    void disconnect();
    // A number no other directory, and no earlier session of this one, had: it changes at disconnect(),
    // so what a caller kept from this session's answers can be told stale.
    quint64 session() const { return session_; }

private:
    struct Target {
        LdapConnection* connection = nullptr;
        QString baseDn;
        AdsPath path;  // as parsed
    };
    DirectoryResult<Target> resolve(const QString& path);
    // Drops the entries a server answered with that lie outside the search's scope.
    static void dropOutOfScope(QList<DirectoryEntry>& entries, const Target& target, SearchScope scope);
    DirectoryResult<QString> netbiosNameOfDomain(const QString& domainDn);
    DirectoryResult<QString> findByName(const QString& filter);

    DirectorySettings settings_;
    QHash<QString, std::shared_ptr<LdapConnection>> connections_;
    QHash<QString, RootDse> rootDses_;
    QHash<QString, QString> netbiosNames_;
    std::optional<BoundToken> boundToken_;
    quint64 session_ = 0;
};

// The directory in force: one made from the registry store's settings at first use, or the one a test set.
Directory& directory();
// nullptr goes back to the default. The directory stays owned by the caller.
void setDirectory(Directory* directory);

} // namespace platform
