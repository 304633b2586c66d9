/*
 * Runs operations on single directory entries against a live domain: binding, reading properties,
 * staging and writing changes, deleting, rewriting a DACL, and looking up the bound account and
 * its groups. Most tests create a contact in the process's own OU and bind it through the shared
 * admin connection. After a write they bind it again, so that the values compared come from the
 * server and not from the first object's cache. The tests share that OU, so each gives its entries
 * names of their own.
 */
#include "DomainTest.h"
#include "platform/directory/DirectoryObject.h"
#include "platform/security/SecurityDescriptor.h"

#include <algorithm>

using namespace platform;

namespace {

// Adds no set-up of its own; it gives the tests their suite name and access to the protected
// helpers of DomainTest.
class DirectoryObjects : public DomainTest {};

TEST_F(DirectoryObjects, RootEntryNamesTheNamingContexts)
{
    DirectoryResult<DirectoryObject> root = DirectoryObject::bind(admin(), QStringLiteral("LDAP://rootDSE"));
    ASSERT_TRUE(root.ok()) << root.status;
    // DNs are compared in lower case here and below, because the directory ignores case and may
    // return another spelling than the settings hold.
    EXPECT_EQ(root.value.getString(QStringLiteral("defaultNamingContext")).value.toLower(), domain().baseDn.toLower());
    EXPECT_EQ(root.value.getString(QStringLiteral("configurationNamingContext")).value.toLower(),
              (QStringLiteral("CN=Configuration,") + domain().baseDn).toLower());
    EXPECT_FALSE(root.value.getString(QStringLiteral("dnsHostName")).value.isEmpty());
    // The root entry has no RDN, so its name is empty rather than an error.
    EXPECT_EQ(root.value.name(), QString());
    EXPECT_EQ(root.value.setInfo().code, dircode::Ok);  // nothing staged
    // The put gives setInfo something to send, which the root entry refuses; with nothing staged
    // the same call has just succeeded.
    root.value.put(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_FALSE(root.value.setInfo().ok());

    // The same through the explicit server.
    DirectoryResult<RootDse> viaHost = admin().rootDse(domain().address);
    ASSERT_TRUE(viaHost.ok()) << viaHost.status;
    EXPECT_EQ(viaHost.value.defaultNamingContext.toLower(), domain().baseDn.toLower());
}

TEST_F(DirectoryObjects, PropertiesOfABoundObject)
{
    // The comma must be escaped in a DN, so the checks of path and name below cover escaping too:
    // Props, Pat becomes CN=Props\, Pat.
    const QString dn = addContact(testOu(), QStringLiteral("Props, Pat"));
    DirectoryResult<DirectoryObject> o = DirectoryObject::bind(admin(), ldapPath(dn));
    ASSERT_TRUE(o.ok()) << o.status;
    EXPECT_EQ(o.value.adsPath(), ldapPath(dn));
    EXPECT_EQ(o.value.name(), QStringLiteral("CN=Props\\, Pat"));
    EXPECT_EQ(o.value.className(), QStringLiteral("contact"));
    EXPECT_EQ(o.value.parent().toLower(), ldapPath(testOu()).toLower());
    // guid() is hexadecimal text, two digits for each of the 16 bytes of objectGUID, hence 32
    // characters.
    ASSERT_EQ(o.value.guid().size(), 32);
    EXPECT_EQ(o.value.get(QStringLiteral("objectGUID")).value.first().size(), 16);

    // A missing property is its own error, after the object was asked for it.
    const DirectoryResult<QList<QByteArray>> missing = o.value.get(QStringLiteral("telephoneNumber"));
    EXPECT_EQ(missing.code(), dircode::PropertyNotFound);

    // By GUID: the same object, and its DN comes back from the directory.
    DirectoryResult<DirectoryObject> byGuid =
        DirectoryObject::bind(admin(), QStringLiteral("LDAP://<GUID=%1>").arg(o.value.guid()));
    ASSERT_TRUE(byGuid.ok()) << byGuid.status;
    EXPECT_EQ(byGuid.value.getString(QStringLiteral("distinguishedName")).value.toLower(), dn.toLower());
    EXPECT_EQ(byGuid.value.guid(), o.value.guid());

    // Constructed attributes load when asked for.
    ASSERT_TRUE(o.value.getInfoEx({QStringLiteral("canonicalName")}).ok());
    // A canonical name runs from the domain's DNS name down to the object: with the domain
    // example.test and a test OU named T it starts example.test/T/Props. This holds because the
    // test OU lies directly below the domain, and the comparison stops before the comma in the
    // contact's name.
    EXPECT_TRUE(o.value.getString(QStringLiteral("canonicalName"))
                    .value.startsWith(QStringLiteral("%1/%2/Props").arg(dnsNameOfDomainDn(domain().baseDn),
                                                                       rdnValue(firstRdn(testOu())))));
}

// Staged changes stay local until setInfo sends them together, so the test looks at the cache
// before the write and at a newly bound object after it.
TEST_F(DirectoryObjects, PutPutExAndSetInfoWriteInOneGo)
{
    const QString dn = addContact(testOu(), QStringLiteral("Changes"));
    DirectoryResult<DirectoryObject> bound = DirectoryObject::bind(admin(), ldapPath(dn));
    ASSERT_TRUE(bound.ok()) << bound.status;
    DirectoryObject& o = bound.value;
    o.put(QStringLiteral("telephoneNumber"), QStringLiteral("+1 555 0100"));
    o.putEx(DirectoryObject::PutOp::Append, QStringLiteral("otherTelephone"), {"111", "222", "333"});
    EXPECT_EQ(o.getString(QStringLiteral("telephoneNumber")).value, QStringLiteral("+1 555 0100"));  // the cache has it
    ASSERT_TRUE(o.setInfo().ok());
    EXPECT_FALSE(o.hasPendingChanges());

    // Binds the contact anew on each call, so the caller sees what the server stored. It uses
    // EXPECT because a failing ASSERT returns without a value, which a lambda returning an object
    // cannot do.
    auto reread = [&] {
        DirectoryResult<DirectoryObject> again = DirectoryObject::bind(admin(), ldapPath(dn));
        EXPECT_TRUE(again.ok()) << again.status;
        return again.value;
    };
    DirectoryObject fresh = reread();
    EXPECT_EQ(fresh.getString(QStringLiteral("telephoneNumber")).value, QStringLiteral("+1 555 0100"));
    QList<QByteArray> others = fresh.get(QStringLiteral("otherTelephone")).value;
    // The server promises no order for the values of an attribute, so both sides are compared
    // sorted.
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, QList<QByteArray>({"111", "222", "333"}));

    // Delete takes away just the values listed, Clear the whole attribute: 111, 222, 333 becomes
    // 111, 333, and the telephone number goes entirely.
    fresh.putEx(DirectoryObject::PutOp::Delete, QStringLiteral("otherTelephone"), {"222"});
    fresh.putEx(DirectoryObject::PutOp::Clear, QStringLiteral("telephoneNumber"));
    ASSERT_TRUE(fresh.setInfo().ok());
    DirectoryObject last = reread();
    // A cleared attribute is absent, not present with an empty value, so it gives the same error
    // as one that was never set.
    EXPECT_EQ(last.get(QStringLiteral("telephoneNumber")).code(), dircode::PropertyNotFound);
    others = last.get(QStringLiteral("otherTelephone")).value;
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, QList<QByteArray>({"111", "333"}));

    // A change the server refuses is reported and stays staged.
    last.putEx(DirectoryObject::PutOp::Delete, QStringLiteral("otherTelephone"), {"999"});
    // The attribute now holds 111 and 333, and in LDAP deleting a value that an attribute lacks is
    // an error, so 999 makes the server refuse.
    const DirectoryStatus refused = last.setInfo();
    EXPECT_EQ(refused.code, dircode::NoAttributeOrValue) << refused;
    EXPECT_TRUE(last.hasPendingChanges());
}

TEST_F(DirectoryObjects, DeletedObjectsAreGone)
{
    const QString dn = addContact(testOu(), QStringLiteral("Doomed"));
    DirectoryResult<DirectoryObject> o = DirectoryObject::bind(admin(), ldapPath(dn));
    ASSERT_TRUE(o.ok()) << o.status;
    ASSERT_TRUE(o.value.deleteObject().ok());
    // The bind itself has to fail, which shows that it asks the server for the entry instead of
    // handing out an object whose reads fail later.
    const DirectoryResult<DirectoryObject> again = DirectoryObject::bind(admin(), ldapPath(dn));
    // The cast makes both sides unsigned: the literal has its top bit set, so the same bits read
    // as a signed 32-bit number would be negative.
    EXPECT_EQ(quint32(again.code()), 0x80072030u) << again.status;

    // An OU with children goes only with its subtree.
    const QString ou = addOu(testOu(), QStringLiteral("Tree"));
    addContact(ou, QStringLiteral("leaf"));
    // Without the second argument the refusal must also leave the tree whole, as the next call has
    // to find it and remove it together with its leaf.
    EXPECT_EQ(admin().deleteObject(ldapPath(ou)).code, dircode::NotAllowedOnNonLeaf);
    EXPECT_TRUE(admin().deleteObject(ldapPath(ou), true).ok());
}

TEST_F(DirectoryObjects, SecurityDescriptorReadAndDaclWrittenBack)
{
    const QString dn = addContact(testOu(), QStringLiteral("Guarded"));
    DirectoryResult<QByteArray> raw = admin().readSecurityDescriptor(ldapPath(dn));
    ASSERT_TRUE(raw.ok()) << raw.status;
    std::optional<SecurityDescriptor> sd = SecurityDescriptor::parse(raw.value);
    ASSERT_TRUE(sd.has_value());
    ASSERT_TRUE(sd->owner.has_value());
    ASSERT_TRUE(sd->dacl.has_value());
    EXPECT_FALSE(sd->sacl.has_value());  // not asked for

    // Only the DACL, when only the DACL is asked for.
    DirectoryResult<QByteArray> daclOnly = admin().readSecurityDescriptor(ldapPath(dn), sdflags::Dacl);
    ASSERT_TRUE(daclOnly.ok()) << daclOnly.status;
    std::optional<SecurityDescriptor> partial = SecurityDescriptor::parse(daclOnly.value);
    ASSERT_TRUE(partial.has_value());
    EXPECT_FALSE(partial->owner.has_value());
    EXPECT_TRUE(partial->dacl.has_value());

    // Add an allow entry for a right to a trustee; write back the DACL only, through the object.
    const Sid trustee(Sid::NtAuthority, {32, 548});  // Account Operators
    // The object type narrows the entry to the one right this GUID names; a control access entry
    // without it would grant every extended right.
    const Guid sendAs = *Guid::fromString(u"ab721a54-1e2f-11d0-9819-00aa0040529b");
    Acl dacl = *sd->dacl;
    dacl.aces.insert(dacl.aces.begin(), Ace::allowedObject(trustee, AccessRight::DsControlAccess, 0, sendAs));
    sd->setDacl(dacl);
    // An owner the server would refuse to set: written only if the control failed to limit the write.
    sd->owner = Sid(Sid::NtAuthority, {32, 550});
    DirectoryResult<DirectoryObject> o = DirectoryObject::bind(admin(), ldapPath(dn));
    ASSERT_TRUE(o.ok()) << o.status;
    // The descriptor is staged as raw bytes like any other attribute, altered owner included, so
    // it is up to setInfo to limit the write to the DACL.
    o.value.put(QStringLiteral("nTSecurityDescriptor"), QList<QByteArray>{sd->toCompactBytes()});
    const DirectoryStatus written = o.value.setInfo();
    ASSERT_TRUE(written.ok()) << written;

    DirectoryResult<DirectoryObject> again = DirectoryObject::bind(admin(), ldapPath(dn));
    ASSERT_TRUE(again.ok()) << again.status;
    // This read goes through the object, where the first ones went through the connection, so both
    // ways to a descriptor are covered.
    DirectoryResult<QByteArray> after = again.value.securityDescriptor();
    ASSERT_TRUE(after.ok()) << after.status;
    std::optional<SecurityDescriptor> back = SecurityDescriptor::parse(after.value);
    ASSERT_TRUE(back.has_value() && back->dacl.has_value());
    // Searches the whole list by the fields that matter, so the result does not depend on where
    // the server keeps the new entry or on further bits in its mask.
    const bool found = std::any_of(back->dacl->aces.begin(), back->dacl->aces.end(), [&](const Ace& a) {
        return a.type() == AceType::AccessAllowedObject && a.sid() == trustee && a.objectType() == sendAs &&
               (a.mask() & AccessRight::DsControlAccess);
    });
    EXPECT_TRUE(found);
    // The original owner is parsed from the first read again, since the one in sd was overwritten
    // above.
    EXPECT_EQ(back->owner, SecurityDescriptor::parse(raw.value)->owner);  // the owner stayed
}

TEST_F(DirectoryObjects, BoundIdentityItsGroupsAndItsNt4Name)
{
    DirectoryResult<BoundIdentity> me = admin().boundIdentity();
    ASSERT_TRUE(me.ok()) << me.status;
    EXPECT_EQ(me.value.samAccountName, QStringLiteral("Administrator"));
    std::optional<Sid> sid = Sid::fromBytes(me.value.sid);
    ASSERT_TRUE(sid.has_value());
    // The last subauthority is the account's RID, and the built-in Administrator has 500 in every
    // domain.
    EXPECT_EQ(sid->subAuthorities().back(), 500u);

    DirectoryResult<QString> name = admin().nt4AccountName(me.value.sid);
    ASSERT_TRUE(name.ok()) << name.status;
    EXPECT_EQ(name.value, domain().netbiosDomain + QStringLiteral("\\Administrator"));

    DirectoryResult<QList<QByteArray>> groups = admin().tokenGroups(me.value.distinguishedName);
    ASSERT_TRUE(groups.ok()) << groups.status;
    const QByteArray builtinAdmins = Sid(Sid::NtAuthority, {32, 544}).toBytes();
    EXPECT_TRUE(groups.value.contains(builtinAdmins));  // through Domain Admins
    // Domain Admins: the domain's SID with RID 512.
    std::vector<std::uint32_t> domainAdmins(sid->subAuthorities().begin(), sid->subAuthorities().end() - 1);
    // Replacing the last subauthority keeps the domain's part of the SID: 21, a, b, c, 500 becomes
    // 21, a, b, c, 512.
    domainAdmins.push_back(512);
    EXPECT_TRUE(groups.value.contains(Sid::create(Sid::NtAuthority, domainAdmins)->toBytes()));

    DirectoryResult<QString> builtin = admin().nt4AccountName(builtinAdmins);
    ASSERT_TRUE(builtin.ok()) << builtin.status;
    // Built-in groups belong to no domain, so the prefix is BUILTIN and not the NetBIOS name
    // expected for the account above.
    EXPECT_EQ(builtin.value, QStringLiteral("BUILTIN\\Administrators"));

    // A well-formed SID that belongs to nobody: it must give an error, not an empty name or the
    // SID as text.
    const DirectoryResult<QString> nobody = admin().nt4AccountName(Sid(Sid::NtAuthority, {21, 1, 2, 3, 4242}).toBytes());
    EXPECT_EQ(nobody.code(), dircode::NoSuchObject);
}

} // namespace
