#pragma once
// One bound LDAP connection to one server and port.
//
// Every call waits for the server with the settings' time-out; a call that runs out of time is
// abandoned and the connection is marked broken (as is one whose server went away), so the next
// call makes a new one. Referrals are never chased. Every search is paged and reads all pages; an
// answer that is cut short (size or time limit, a referral, a connection lost between pages) is an
// error, never a short list.
#include "platform/directory/AdsPath.h"
#include "platform/directory/DirectoryEntry.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/directory/DirectoryStatus.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

typedef struct ldap LDAP;
struct ldap_conncb;

namespace platform {

// Search scopes, numbered as the directory provider's "SearchScope" property.
enum class SearchScope { Base = 0, OneLevel = 1, Subtree = 2 };

struct LdapControl {
    QByteArray oid;
    QByteArray value;
    bool critical = true;
};

// Security-descriptor parts, for the SD-flags control.
namespace sdflags {
constexpr int Owner = 0x1;
constexpr int Group = 0x2;
constexpr int Dacl = 0x4;
constexpr int Sacl = 0x8;
} // namespace sdflags
inline constexpr char kSdFlagsControlOid[] = "1.2.840.113556.1.4.801";
inline constexpr char kTreeDeleteControlOid[] = "1.2.840.113556.1.4.805";
// The control that makes the server read or write only those parts of nTSecurityDescriptor.
LdapControl sdFlagsControl(int flags);

struct LdapModification {
    enum class Op { Add, Delete, Replace };
    Op op = Op::Replace;
    QString attribute;
    QList<QByteArray> values;  // Delete without values removes the attribute; Replace without values clears it
};

struct LdapSearch {
    QString baseDn;
    SearchScope scope = SearchScope::Subtree;
    QString filter = QStringLiteral("(objectClass=*)");
    QStringList attributes;  // empty: every user attribute
    int pageSize = 0;        // 0: 1000, the most a page holds on the server
    int sizeLimit = 0;       // 0: none; a search that reaches it fails with SizeLimitExceeded
    QList<LdapControl> controls;
};

class LdapConnection {
public:
    // Connects to host:port with the settings' TLS, certificate check, bind and time-outs.
    static DirectoryResult<std::unique_ptr<LdapConnection>> open(const DirectorySettings& settings, const QString& host,
                                                                 int port);
    ~LdapConnection();
    LdapConnection(const LdapConnection&) = delete;
    LdapConnection& operator=(const LdapConnection&) = delete;

    const QString& host() const { return host_; }
    int port() const { return port_; }
    // "host:port", for messages.
    QString serverName() const;
    // True once the server went away or a call timed out; such a connection is not used again.
    bool isBroken() const { return broken_; }
    // The server's naming contexts (from its root entry, read after the bind).
    const QStringList& namingContexts() const { return namingContexts_; }
    // The name the bind was made with: the bind user of a simple bind, the Kerberos principal of GSSAPI.
    const QString& boundName() const { return boundName_; }

    // Entries get their paths from resultPaths: same provider, host and port, with the entry's DN.
    DirectoryResult<QList<DirectoryEntry>> search(const LdapSearch& request, const AdsPath& resultPaths);
    DirectoryStatus modify(const QString& dn, const QList<LdapModification>& changes,
                           const QList<LdapControl>& controls = {});
    DirectoryStatus add(const QString& dn, const QList<DirectoryAttribute>& attributes);
    DirectoryStatus remove(const QString& dn, const QList<LdapControl>& controls = {});
    // The server's "who am I" answer ("u:DOMAIN\user" or "dn:..."); fails where the server lacks it.
    DirectoryResult<QString> whoAmI();

    // The socket of the connection, as the connect callback notes it for the handshake time-out.
    struct SocketWatch {
        int timeoutSeconds = 30;
        std::atomic<int> socket{-1};  // set by the connect callback; read by the handshake guard
    };

private:
    LdapConnection(LDAP* ld, QString host, int port, int timeoutSeconds);
    DirectoryStatus bind(const DirectorySettings& settings);
    DirectoryStatus wait(int msgid, bool all, void** message);
    DirectoryStatus finish(void* message);
    // The server's answer to a request just sent: the failure to send it (sent is what the sending
    // call returned), the wait for its answer, or the result the answer carries.
    DirectoryStatus answer(int sent, int msgid);
    DirectoryStatus searchPages(const LdapSearch& request, const AdsPath& resultPaths, bool paged,
                                QList<DirectoryEntry>& out);
    DirectoryStatus checkReferences(void* message);
    DirectoryStatus fail(int ldapResult, const QString& detail = {});
    // A failure of a call that waited its whole time-out is a time-out, whatever the library says.
    DirectoryStatus failAfter(int ldapResult, qint64 waitedMs);

    LDAP* ld_ = nullptr;
    std::unique_ptr<ldap_conncb> connectCallback_;
    SocketWatch socketWatch_;
    QString host_;
    int port_ = 0;
    int timeoutSeconds_ = 30;
    bool broken_ = false;
    QStringList namingContexts_;
    QString boundName_;
};

} // namespace platform
