#pragma once
// What the rights tests add to the test domain: a container with test accounts, groups and
// mailbox stores whose descriptors Samba's own tools write. Made once per test program and
// removed when it ends.
#include "tests/integration/common/TestDomainEnv.h"

#include "platform/security/SecurityDescriptor.h"
#include "platform/security/Sid.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Kept out of this header: the database layer's headers clash with the directory layer's.
namespace platform {
class Directory;
struct DirectorySettings;
} // namespace platform

namespace vesktest {

struct Account {
    QString name;   // sAMAccountName
    QString dn;
    QString upn;
    QString sid;
    QString passwordFile;
};

class VeskDomain {
public:
    // Builds the container and accounts at the first call; a failure is in error().
    static VeskDomain& get();
    static void tearDown();

    const QString& error() const { return error_; }
    const mvxtest::TestDomainEnv& env() const { return mvxtest::TestDomainEnv::get(); }

    // Simple bind over StartTLS as that account.
    platform::DirectorySettings settingsFor(const Account& account) const;
    platform::Directory& admin() { return *admin_; }

    QString container;
    Account plain;          // in no group of ours
    Account member;         // in `group`
    Account builtinAdmin;   // in the domain's Builtin Administrators
    Account nestedAdmin;    // in `nestedGroup`, which is in Builtin Administrators
    Account granter;        // may change the DACL of the grant test stores
    QString group, groupSid;
    QString nestedGroup, nestedGroupSid;

    // A new mailbox-store object in the container (replacing one of that name); its DN.
    QString createStore(const QString& name, QString* error = nullptr);
    QString createObject(const QString& rdn, const QStringList& objectClasses, QString* error = nullptr);
    // The object's whole descriptor (owner, group, DACL) from SDDL, through Samba's library. Samba
    // adds the entries the object inherits unless the DACL is protected ("D:P").
    bool setDescriptor(const QString& dn, const QString& sddl, QString* error = nullptr);
    // ACEs added to the object's DACL with "samba-tool dsacl set".
    bool addAces(const QString& dn, const QString& sddl, QString* error = nullptr);
    // Read back as the administrator.
    std::optional<platform::SecurityDescriptor> descriptor(const QString& dn);
    QString guidHex(const QString& dn);
    QString guidText(const QString& dn);  // braced, as SDDL writes it

    // A registry file for a Vesk started as that account, and for one that reaches no server.
    bool writeRegistry(const QString& path, const Account& account) const;
    static bool writeRegistryFor(const QString& path, const platform::DirectorySettings& settings);

private:
    VeskDomain();
    ~VeskDomain();
    bool build();
    bool addAccount(Account& account, const QString& name);
    bool addGroup(const QString& name, QString& dn, QString& sid);
    bool addMember(const QString& groupDn, const QString& memberDn);
    void removeAll();

    QString error_;
    QTemporaryDir secrets_;
    std::unique_ptr<platform::Directory> admin_;
    bool builtinMembersAdded_ = false;
};

// Samba's Python, the one samba-tool runs with.
QString sambaPython();

} // namespace vesktest
