/*
 * Exercises granting and checking of the Send-As and Receive-As rights against an in-memory
 * domain, judging by the stored DACL, the return code and the run log. seedDomain() builds the
 * domain; a test then changes the store's descriptor or breaks one piece of the domain, calls
 * grant() or check(), and compares. The backend is global: the fixture installs its own directory,
 * and the two tests of failures install a fresh one per case. The last test runs the same lines
 * with and without the caching backend and compares log lines and bind counts.
 */
#include "FakeDirectory.h"
#include "LogCapture.h"

#include "rightscheck/adsi/RunCachedBackend.h"
#include "rightscheck/rights/VeskRights.h"

#include "platform/security/AccessCheck.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace platform;
using vesktest::FakeDirectory;
using vesktest::LogCapture;
using vesktest::ScopedFakeDirectory;

namespace {

const QString kDomain = QStringLiteral("DC=corp,DC=example");
// Stands before kStore, which is built from it: globals of one source file are initialised in the
// order they are written.
const QString kConfig = QStringLiteral("CN=Configuration,DC=corp,DC=example");
const QString kStore = QStringLiteral("CN=Mailbox Store,CN=First Storage Group,CN=InformationStore,CN=MAIL1,") + kConfig;
const QString kUserObject = QStringLiteral("CN=Some User,CN=Users,DC=corp,DC=example");
const QString kAdmins = QStringLiteral("CN=Administrators,CN=Builtin,DC=corp,DC=example");
const QString kDomainAdmins = QStringLiteral("CN=Domain Admins,CN=Users,DC=corp,DC=example");

// The SIDs and GUIDs below are unwrapped without a check, so a typing error in one of the texts
// breaks the program before a test starts.
const Sid kUser = *Sid::fromString(u"S-1-5-21-1-2-3-1104");
const Sid kOther = *Sid::fromString(u"S-1-5-21-1-2-3-1105");
const Sid kDomainAdminsSid = *Sid::fromString(u"S-1-5-21-1-2-3-512");
const Sid kDomainUsers = *Sid::fromString(u"S-1-5-21-1-2-3-513");
const Sid kAdminsSid = wellknown::builtinAdministrators();

const Guid kSendAs = *Guid::fromString(u"ab721a54-1e2f-11d0-9819-00aa0040529b");
const Guid kReceiveAs = *Guid::fromString(u"ab721a56-1e2f-11d0-9819-00aa0040529b");
const Guid kOtherRight = *Guid::fromString(u"bf967a86-0de6-11d0-a285-00aa003049e2");
const Guid kStoreGuid = *Guid::fromString(u"4d565803-0000-4000-8000-00000000000a");

constexpr std::uint32_t kControl = AccessRight::DsControlAccess;
constexpr std::uint8_t kInherit = AceFlag::ContainerInherit;

// Keeps the entries in the order given and does not sort them. Tests rely on this to place a deny
// entry before or after an allow entry. An empty list gives a DACL without entries, which is not
// the same as no DACL.
SecurityDescriptor descriptorWith(std::vector<Ace> aces)
{
    SecurityDescriptor sd;
    sd.owner = kDomainAdminsSid;
    sd.group = kDomainUsers;
    Acl acl;
    acl.aces = std::move(aces);
    sd.setDacl(acl);
    return sd;
}

// Builds the form of entry that a grant writes: an allow entry for one right, inherited by
// containers. Tests can therefore compare it directly with what ends up in the store.
Ace grantFor(const Sid& sid, const Guid& right, std::uint32_t mask = kControl)
{
    return Ace::allowedObject(sid, mask, kInherit, right);
}

// A domain with the two rights, the Builtin Administrators group, a user object and one mailbox store.
void seedDomain(FakeDirectory& dir)
{
    // The root entry names the two partitions, from which the code under test can find the domain
    // and the rights.
    dir.setText(QString(), "defaultNamingContext", kDomain);
    dir.setText(QString(), "configurationNamingContext", kConfig);
    for (const auto& [name, guid] : {std::pair{QStringLiteral("Send-As"), kSendAs}, std::pair{QStringLiteral("Receive-As"), kReceiveAs}}) {
        const QString dn = "CN=" + name + ",CN=Extended-Rights," + kConfig;
        dir.add(dn, {"top", "controlAccessRight"});
        // The rights' GUIDs are read from the directory as text, so a test can make a right
        // unusable by overwriting this one attribute.
        dir.setText(dn, "rightsGUID", guid.toUuidString());
    }
    dir.add("CN=Builtin," + kDomain, {"top", "builtinDomain"});
    dir.add(kAdmins, {"top", "group"});
    // The two groups get their SIDs because the group is looked up by objectSid and its members
    // are told apart by it.
    dir.set(kAdmins, "objectSid", {kAdminsSid.toBytes()});
    dir.add(kDomainAdmins, {"top", "group"});
    dir.set(kDomainAdmins, "objectSid", {kDomainAdminsSid.toBytes()});
    // More than one class matters here: a grant refuses an object whose objectClass holds a single
    // value. The GUID lets the same store be named by a GUID line.
    dir.add(kStore, {"top", "msExchMDB", "msExchPrivateMDB"}, kStoreGuid);
    dir.setDescriptor(kStore, descriptorWith({Ace::allowed(kDomainAdminsSid, 0xF01FF)}));
    dir.add(kUserObject, {"top", "person", "organizationalPerson", "user"});
    // This object has a readable descriptor, so when a grant refuses it the reason is its classes.
    dir.setDescriptor(kUserObject, descriptorWith({}));

    dir.callerSid = kUser;
    dir.callerGroups = {kDomainUsers};
    // Trustees are compared by account name, so the SIDs used in object entries need a name here.
    // kDomainUsers has none.
    dir.accountNames = {{kUser.toString(), "CORP\\granter"},
                        {kOther.toString(), "CORP\\other"},
                        {kDomainAdminsSid.toString(), "CORP\\Domain Admins"}};
}

// Members are built in the order written and destroyed in reverse, so the directory is installed
// before the rights object exists and removed after it is gone. Seeding happens in the
// constructor's body, when the members already exist.
class RightsTest : public ::testing::Test {
protected:
    RightsTest() { seedDomain(dir); }

    // Parses the stored bytes anew on each call, so it shows what was written and not a copy held
    // by the rights object.
    std::vector<Ace> storeDacl() { return dir.descriptor(kStore).dacl->aces; }

    // Returns the flag and leaves the code in lastResult, as flag and code can differ: a check may
    // succeed and still not grant.
    bool grant(const QString& line = kStore)
    {
        bool granted = false;
        lastResult = rights.GrantRights(CBstr(line), granted);
        return granted;
    }

    bool check(const QString& line = kStore)
    {
        bool granted = false;
        lastResult = rights.CheckRights(CBstr(line), granted);
        return granted;
    }

    FakeDirectory dir;
    ScopedFakeDirectory scope{dir};
    LogCapture log;
    CVeskRights rights;
    HRESULT lastResult = S_OK;
};

} // namespace

TEST_F(RightsTest, GrantAddsTheTwoEntriesAndKeepsTheRest)
{
    // Carries the Inherited flag, which marks the point that new explicit entries must not pass.
    const Ace inherited = Ace::allowed(kDomainUsers, AccessRight::ReadControl, AceFlag::Inherited);
    const Ace otherTrustee = grantFor(kOther, kSendAs);
    dir.setDescriptor(kStore, descriptorWith({Ace::allowed(kDomainAdminsSid, 0xF01FF), otherTrustee, inherited}));

    EXPECT_TRUE(grant());
    EXPECT_EQ(lastResult, S_OK);
    // Both rights go out in a single write, so the store is not left with one of them between two
    // writes.
    ASSERT_EQ(dir.descriptorWrites.size(), 1);
    const SecurityDescriptor written = dir.descriptor(kStore);
    EXPECT_EQ(written.owner, kDomainAdminsSid);
    EXPECT_EQ(written.group, kDomainUsers);
    // The new entries come after the explicit entries and before the inherited one.
    const std::vector<Ace> expected = {Ace::allowed(kDomainAdminsSid, 0xF01FF), otherTrustee, grantFor(kUser, kSendAs),
                                       grantFor(kUser, kReceiveAs), inherited};
    // Compares the whole list in order: a lost, doubled or moved entry fails the test as well as a
    // missing one.
    EXPECT_EQ(written.dacl->aces, expected);
    EXPECT_TRUE(log.has("GetLoggedInUserSid() returned user SID: S-1-5-21-1-2-3-1104"));
}

TEST_F(RightsTest, SecondGrantAddsNothing)
{
    ASSERT_TRUE(grant());
    const std::vector<Ace> afterFirst = storeDacl();
    ASSERT_TRUE(grant());
    EXPECT_EQ(storeDacl(), afterFirst);
    // One seeded entry plus Send-As and Receive-As; the second grant must find its own two entries
    // and add neither again.
    EXPECT_EQ(afterFirst.size(), 3u);
}

TEST_F(RightsTest, OverlappingAllowEntryIsMergedPastOthers)
{
    // Entries that do not overlap come first; the walk passes over them and still merges the last.
    const std::vector<Ace> before = {
        Ace::allowed(kUser, AccessRight::DsReadProperty),               // plain entry of the user
        grantFor(kOther, kSendAs),                                       // another trustee
        grantFor(kUser, kOtherRight),                                    // another object type
        Ace::allowedObject(kUser, kControl, kInherit, kSendAs, kOtherRight),  // other flags
        grantFor(kUser, kSendAs, AccessRight::DsReadProperty),           // overlaps
    };
    // The first four entries each differ from the candidate in one respect that rules out a merge;
    // the fifth differs in its mask alone.
    dir.setDescriptor(kStore, descriptorWith(before));
    ASSERT_TRUE(grant());

    std::vector<Ace> expected(before.begin(), before.end() - 1);
    // The merge joins the masks in place: read-property becomes control access plus read-property
    // in the fifth entry. Nothing overlaps for Receive-As, so that entry is appended and the list
    // grows from five to six.
    expected.push_back(grantFor(kUser, kSendAs, kControl | AccessRight::DsReadProperty));
    expected.push_back(grantFor(kUser, kReceiveAs));
    EXPECT_EQ(storeDacl(), expected);
}

TEST_F(RightsTest, DenyEntryDoesNotStopTheGrant)
{
    // A deny for the same user and right. The grant logs it but neither removes it nor gives up,
    // although the deny may still win in a later access check.
    const Ace deny = Ace::deniedObject(kUser, kControl, 0, kSendAs);
    dir.setDescriptor(kStore, descriptorWith({Ace::denied(kOther, kControl), deny, Ace::allowed(kDomainAdminsSid, 0xF01FF)}));
    ASSERT_TRUE(grant());
    const std::vector<Ace> dacl = storeDacl();
    // Three entries were there and two are added. The new ones start at index 3, after the deny
    // entries and the existing allow entry, so the order of the old ones is unchanged.
    ASSERT_EQ(dacl.size(), 5u);
    EXPECT_EQ(dacl[1], deny);
    EXPECT_EQ(dacl[3], grantFor(kUser, kSendAs));
    EXPECT_TRUE(log.has("FindConflictingDenyAce() found a deny ACE for the same right and trustee"));
}

TEST_F(RightsTest, GrantRefusals)
{
    struct Case {
        const char* name;
        QString line;
        // Empty for cases that need no change to the seeded domain; the loop tests it before
        // calling, since calling an empty std::function throws.
        std::function<void(FakeDirectory&)> setUp;
        HRESULT result;
        QString message;
    };
    // The cases fail at different stages, from reading the line to storing the result, and the
    // message tells which stage was reached. Two codes alone would not: several cases share E_FAIL
    // or E_INVALIDARG.
    const QList<Case> cases = {
        {"not a mailbox store", kUserObject, {}, E_FAIL, "Object doesn't look like a mailstore"},
        {"a single object class", kStore, [](FakeDirectory& d) { d.set(kStore, "objectClass", {"msExchMDB"}); }, E_FAIL,
         "IADs::Get(objectClass) returned bad variant type"},
        {"empty line", "", {}, E_INVALIDARG, "Cannot check access for DN - empty string"},
        {"unknown object", "CN=Nothing," + kDomain, {}, hresult(0x80072030u), "GetTestObject() failed"},
        {"no descriptor object", kStore, [](FakeDirectory& d) { d.set(kStore, "nTSecurityDescriptor", {"junk"}); },
         E_ADS_CANT_CONVERT_DATATYPE, "IADs::Get(nTSecurityDescriptor) failed"},
        {"caller unknown", kStore, [](FakeDirectory& d) { d.callerKnown = false; }, E_FAIL, "OpenProcessToken() failed"},
        {"Send-As right missing", kStore,
         [](FakeDirectory& d) { d.set("CN=Send-As,CN=Extended-Rights," + kConfig, "rightsGUID", {"not a guid"}); }, E_FAIL,
         "GetExtendedRightsGuid(Send-As) failed"},
        {"no domain controller", kStore,
         [](FakeDirectory& d) {
             d.domainControllerAnswers = false;
             // The seeded DACL holds just a plain entry. An object entry for the same right takes
             // the comparison as far as the trustee, and that step needs the domain controller.
             d.setDescriptor(kStore, descriptorWith({grantFor(kOther, kSendAs)}));
         },
         E_INVALIDARG, "MergeAllowAces() failed"},
        {"no domain controller, deny first", kStore,
         [](FakeDirectory& d) {
             d.domainControllerAnswers = false;
             // The same with a deny entry, so it is the search for conflicting denies that needs
             // the domain controller and fails.
             d.setDescriptor(kStore, descriptorWith({Ace::deniedObject(kOther, kControl, 0, kSendAs)}));
         },
         E_INVALIDARG, "FindConflictingDenyAce() failed"},
        {"write refused", kStore, [](FakeDirectory& d) { d.failWrites = hresult(0x80070005u); }, hresult(0x80070005u),
         "IADs::SetInfo() failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh domain per case keeps one case's damage out of the next.
        FakeDirectory domain;
        seedDomain(domain);
        if (c.setUp)
            c.setUp(domain);
        // On leaving, this sets the backend to null and does not put the fixture's directory back.
        // Code added after the loop must install a directory before it uses rights.
        ScopedFakeDirectory installed(domain);
        LogCapture caseLog;
        CVeskRights caseRights;
        // Starts as true, so a false afterwards shows that the call cleared it.
        bool granted = true;
        EXPECT_EQ(caseRights.GrantRights(CBstr(c.line), granted), c.result);
        EXPECT_FALSE(granted);
        EXPECT_TRUE(caseLog.has(c.message)) << caseLog.messages().join("\n").toStdString();
        // Holds for the refused write too, as the fake returns the failure before it records
        // anything.
        EXPECT_TRUE(domain.descriptorWrites.isEmpty());
    }
}

namespace {

// An entry of the candidate's kind, right and trustee, one of whose reads can be made to fail.
class ReadableEntry final : public IADsAccessControlEntry {
public:
    // Left empty, no read fails and the entry matches the candidate.
    QString failing;   // the getter that fails, by name
    HRESULT failure = hresult(0x80070005u);

    // Mask, entry flags and inherited type can't be made to fail; the test goes through the other
    // four getters.
    HRESULT get_AccessMask(std::int32_t& value) override { value = kControl; return S_OK; }
    HRESULT put_AccessMask(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_AceType(std::int32_t& value) override { return read("get_AceType", value, ADS_ACETYPE_ACCESS_ALLOWED_OBJECT); }
    HRESULT put_AceType(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_AceFlags(std::int32_t& value) override { value = ADS_ACEFLAG_INHERIT_ACE; return S_OK; }
    HRESULT put_AceFlags(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_Flags(std::int32_t& value) override { return read("get_Flags", value, ADS_FLAG_OBJECT_TYPE_PRESENT); }
    HRESULT put_Flags(std::int32_t) override { return E_NOTIMPL; }
    HRESULT get_ObjectType(CBstr& value) override { return read("get_ObjectType", value, CBstr(kSendAs.toString())); }
    HRESULT put_ObjectType(const CBstr&) override { return E_NOTIMPL; }
    HRESULT get_InheritedObjectType(CBstr& value) override { value = CBstr(); return S_OK; }
    HRESULT put_InheritedObjectType(const CBstr&) override { return E_NOTIMPL; }
    // Must equal the name that seedDomain() gives the caller's SID, or the entry would count as
    // another trustee's.
    HRESULT get_Trustee(CBstr& value) override { return read("get_Trustee", value, CBstr(u"CORP\\granter")); }
    HRESULT put_Trustee(const CBstr&) override { return E_NOTIMPL; }

private:
    // A failed read leaves the value as it was.
    template <typename T>
    HRESULT read(const char* getter, T& value, const T& answer)
    {
        // Returning before the assignment matters: a caller that ignored the code would go on with
        // its own initial value, and the test is there to catch that.
        if (failing == QLatin1String(getter))
            return failure;
        value = answer;
        return S_OK;
    }
};

} // namespace

TEST_F(RightsTest, AnEntryThatCannotBeReadIsNeverTakenForAnOverlap)
{
    // A grant leaves the caller's SID and the domain-controller binding that the trustee comparison needs.
    ASSERT_TRUE(grant());
    // Makes Send-As the candidate that AceOverlaps() compares with. Without this call the
    // comparison would use whatever the grant left behind.
    ASSERT_EQ(rights.CreateCandidateAce(kSendAs, kControl), S_OK);
    auto readable = std::make_shared<ReadableEntry>();
    // The entry with no failing read does overlap, so the results in the loop come from the
    // failing getter and not from a mismatch.
    ASSERT_EQ(rights.AceOverlaps(CInterfacePtr<IADsAccessControlEntry>(readable)), S_OK);

    for (const char* getter : {"get_AceType", "get_Flags", "get_ObjectType", "get_Trustee"}) {
        SCOPED_TRACE(getter);
        LogCapture caseLog;
        auto entry = std::make_shared<ReadableEntry>();
        entry->failing = QString::fromLatin1(getter);
        // The getter's own code has to come back. A general "no overlap" would hide that the entry
        // could not be judged.
        EXPECT_EQ(rights.AceOverlaps(CInterfacePtr<IADsAccessControlEntry>(entry)), entry->failure);
        const QString message = QStringLiteral("IADsAccessControlEntry::%1() failed").arg(getter);
        EXPECT_EQ(caseLog.messages().count(message), 1) << caseLog.messages().join("\n").toStdString();
        EXPECT_EQ(caseLog.codeOf(message), "80070005");
        // The check's line names the source file as every other line does.
        const QList<vesktest::LogLine> lines = caseLog.lines();
        // Guards the front() and back() calls below, which need at least one line. The failure
        // also has to be the last thing logged.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back().message, message);
        EXPECT_EQ(lines.back().source, lines.front().source);
        // Nothing is read past the failure.
        EXPECT_FALSE(caseLog.has("Entering CVeskRights::ConvertSidToNT4Name()"));
    }
}

TEST_F(RightsTest, CheckNeedsBothRightsOrTheObjectItself)
{
    struct Case {
        const char* name;
        std::vector<Ace> dacl;
        bool granted;
    };
    // Trace of "denied first": the deny covers Receive-As alone, so the plain allow after it still
    // gives Send-As, but one right is not enough. An entry for the store's own GUID covers both,
    // and the plain entry works through kDomainUsers, one of the caller's groups.
    const QList<Case> cases = {
        {"Send-As only", {grantFor(kUser, kSendAs)}, false},
        {"both rights", {grantFor(kUser, kSendAs), grantFor(kUser, kReceiveAs)}, true},
        {"the object's own GUID", {grantFor(kUser, kStoreGuid)}, true},
        {"control access on the whole object", {Ace::allowed(kDomainUsers, kControl)}, true},
        {"denied first", {Ace::deniedObject(kUser, kControl, 0, kReceiveAs), Ace::allowed(kUser, kControl)}, false},
        {"another trustee", {Ace::allowed(kOther, kControl)}, false},
    };
    for (const Case& c : cases) {
        dir.setDescriptor(kStore, descriptorWith(c.dacl));
        EXPECT_EQ(check(), c.granted) << c.name;
        // Not being granted is an answer, not an error, so the code is S_OK for the refused cases
        // as well.
        EXPECT_EQ(lastResult, S_OK) << c.name;
    }
    EXPECT_TRUE(log.has("Send-As and Receive-As rights are granted on " + kStore));

    // Without a DACL the object is open to everyone; an empty one grants nothing.
    SecurityDescriptor open = descriptorWith({});
    // The DACL and its present bit have to go together, so that the descriptor consistently says
    // there is none.
    open.dacl.reset();
    open.control &= ~SdControl::DaclPresent;
    dir.setDescriptor(kStore, open);
    EXPECT_TRUE(check());
    dir.setDescriptor(kStore, descriptorWith({}));
    EXPECT_FALSE(check());
}

TEST_F(RightsTest, CheckByGuidNamesTheObjectByItsDn)
{
    dir.setDescriptor(kStore, descriptorWith({Ace::allowed(kUser, kControl)}));
    // The line is the GUID as hex digits in byte order, without a DN, so the name has to come from
    // the object found.
    EXPECT_TRUE(check(guidToByteOrderHex(kStoreGuid)));
    EXPECT_EQ(rights.ObjectName().Value().value_or(QString()), kStore);
    EXPECT_TRUE(log.has("Send-As and Receive-As rights are granted on " + kStore));
}

TEST_F(RightsTest, AdministratorsCountOnlyForMembersOfTheDomainGroup)
{
    struct Case {
        const char* name;
        QStringList members;
        QList<Sid> tokenGroups;
        bool granted;
        QString message;
    };
    // This DN is never added, so looking it up fails. Listed before the real member, it shows that
    // the walk goes on past a member it can't find.
    const QString dangling = "CN=Gone,CN=Users," + kDomain;
    const QString userDn = "CN=Granter,CN=Users," + kDomain;
    // The caller's own object, needed so that a member can carry the caller's SID; the seeded user
    // object has no SID.
    dir.add(userDn, {"top", "user"});
    dir.set(userDn, "objectSid", {kUser.toBytes()});
    // The token holds the Administrators SID in all four cases, yet it counts only if the domain's
    // group leads to the caller. With Domain Admins as the member, the result turns on whether the
    // token also holds kDomainAdminsSid.
    const QList<Case> cases = {
        {"group without members", {}, {kAdminsSid}, false, "User IS NOT member of builtin admins"},
        {"direct member", {dangling, userDn}, {kAdminsSid}, true,
         "CheckGroupMembership() succeeded - is builtin admins member"},
        {"through a nested group", {kDomainAdmins}, {kAdminsSid, kDomainAdminsSid}, true, "User IS member of builtin admins"},
        {"nested group the token lacks", {kDomainAdmins}, {kAdminsSid}, false,
         "CheckGroupMembership() failed - is not builtin admins member"},
    };
    // Administrators are the sole trustee, so the flag shows directly whether that membership was
    // counted.
    dir.setDescriptor(kStore, descriptorWith({Ace::allowed(kAdminsSid, kControl)}));
    for (const Case& c : cases) {
        LogCapture caseLog;
        QList<QByteArray> members;
        for (const QString& m : c.members)
            members << m.toUtf8();
        // An empty list makes the attribute read as not found, which is how the first case gets a
        // group without members.
        dir.set(kAdmins, "member", members);
        dir.callerGroups = c.tokenGroups;
        EXPECT_EQ(check(), c.granted) << c.name;
        EXPECT_TRUE(caseLog.has(c.message)) << c.name;
        EXPECT_TRUE(caseLog.has("IDirectorySearch::GetColumn(distinguishedName) returned " + kAdmins)) << c.name;
    }
}

TEST_F(RightsTest, BuiltinGroupNotFoundLeavesTheTokenAsItIs)
{
    // Without its SID the group can't be found by the search, so there is no member list to
    // compare the token with.
    dir.set(kAdmins, "objectSid", {});
    dir.callerGroups = {kAdminsSid};
    dir.setDescriptor(kStore, descriptorWith({Ace::allowed(kAdminsSid, kControl)}));
    // The opposite of a group found without members: if the group itself is not found, the
    // Administrators SID stays in the token and grants.
    EXPECT_TRUE(check());
    // The 16 bytes of the SID, each written as a backslash and two hex digits; the fake accepts no
    // other form.
    const QString filter = "(objectSid=\\01\\02\\00\\00\\00\\00\\00\\05\\20\\00\\00\\00\\20\\02\\00\\00)";
    EXPECT_TRUE(log.has("IDirectorySearch::ExecuteSearch(" + filter + ") returned no rows"));
    EXPECT_TRUE(log.has("IDirectorySearch::GetColumn(distinguishedName) returned empty string"));
    EXPECT_TRUE(log.has("User IS member of builtin admins"));
}

TEST_F(RightsTest, CheckFailures)
{
    struct Case {
        const char* name;
        QString line;
        std::function<void(FakeDirectory&)> setUp;
        QString message;
    };
    // An empty line gets further here than in a grant: it is taken for a GUID without digits and
    // fails at the bind. The last case shows that a missing object GUID is a failure, even though
    // the DACL would grant both rights without it.
    const QList<Case> cases = {
        {"empty line", "", {}, "ADsGetObject(LDAP://<GUID=>,IID_IADS) failed"},
        {"unknown GUID", "00112233445566778899aabbccddeeff", {}, "GetTestObject() failed"},
        {"caller unknown", kStore, [](FakeDirectory& d) { d.callerKnown = false; }, "OpenProcessToken() failed"},
        {"no descriptor", kStore, [](FakeDirectory& d) { d.set(kStore, "nTSecurityDescriptor", {}); },
         "GetNamedSecurityInfo() failed"},
        {"Receive-As missing", kStore,
         [](FakeDirectory& d) { d.set("CN=Receive-As,CN=Extended-Rights," + kConfig, "rightsGUID", {}); },
         "GetExtendedRightsGuid(Receive-As) failed"},
        {"no object GUID", kStore, [](FakeDirectory& d) { d.set(kStore, "objectGUID", {}); }, "GetObjectGuid() failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDirectory domain;
        seedDomain(domain);
        // Gives the caller full control access, so without the failure each of the valid lines
        // would be granted and the test would notice.
        domain.setDescriptor(kStore, descriptorWith({Ace::allowed(kUser, kControl)}));
        if (c.setUp)
            c.setUp(domain);
        ScopedFakeDirectory installed(domain);
        LogCapture caseLog;
        CVeskRights caseRights;
        bool granted = true;
        // Failure codes are negative as signed numbers; the exact code is left open and the
        // message identifies the failure.
        EXPECT_LT(caseRights.CheckRights(CBstr(c.line), granted), 0);
        EXPECT_FALSE(granted);
        EXPECT_TRUE(caseLog.has(c.message)) << caseLog.messages().join("\n").toStdString();
    }
}

TEST_F(RightsTest, AKeptRunReadsOnlyWhatChangesAndLogsEveryLineAlike)
{
    // Builtin Administrators with members to walk, none of them the caller.
    dir.set(kAdmins, "member", {kDomainAdmins.toUtf8(), kUserObject.toUtf8()});
    // Gives the second member a SID that is not the caller's, so the walk reads both members and
    // finds no match.
    dir.set(kUserObject, "objectSid", {kOther.toBytes()});
    dir.setDescriptor(kStore, descriptorWith({grantFor(kUser, kSendAs), grantFor(kUser, kReceiveAs)}));
    const QString guidLine = guidToByteOrderHex(kStoreGuid);
    // The store by DN, by GUID and by DN again. The third line repeats the first, so a run that
    // keeps its reads should need nothing new for it.
    const QStringList lines = {kStore, guidLine, kStore};

    // Runs the three lines through one rights object and returns each line's messages with their
    // codes. Binds are counted on dir even when another backend sits in front of it, so the count
    // shows what really reached the directory.
    auto run = [&](DirectoryBackend& backend, int& linesBinds) {
        setDirectoryBackend(&backend);
        LogCapture runLog;
        CVeskRights runRights;
        QList<QStringList> perLine;
        for (const QString& line : lines) {
            const int before = dir.binds;
            // The log grows over the run; this position cuts out the part that belongs to the
            // current line.
            const qsizetype from = runLog.lines().size();
            bool granted = false;
            EXPECT_EQ(runRights.CheckRights(CBstr(line), granted), S_OK);
            EXPECT_TRUE(granted);
            QStringList messages;
            for (const vesktest::LogLine& l : runLog.lines().mid(from))
                messages << l.message + u' ' + l.code;
            perLine << messages;
            // Overwritten for each line, so after the loop it holds the count of the third.
            linesBinds = dir.binds - before;
        }
        return perLine;
    };

    int lastLineBinds = 0;
    const QList<QStringList> direct = run(dir, lastLineBinds);
    // Shows that a repeated line is costly without the cache; otherwise the zero further down
    // would prove nothing.
    EXPECT_GT(lastLineBinds, 5);
    const int directSearches = dir.searches;

    // Starts the counts again, so they cover the cached run alone.
    dir.binds = dir.searches = 0;
    RunCachedBackend kept(dir);
    const QList<QStringList> cached = run(kept, lastLineBinds);

    // The same lines, codes included, for every input line; the group, its members, the rights and the
    // store were read once.
    EXPECT_EQ(cached, direct);
    EXPECT_TRUE(cached.at(0).contains(QStringLiteral("IDirectorySearch::GetColumn(distinguishedName) returned ") + kAdmins +
                                      QStringLiteral(" 00000000")));
    EXPECT_EQ(lastLineBinds, 0);
    // One group search for three lines, against one per line, three in all, in the direct run.
    EXPECT_EQ(dir.searches, 1);
    EXPECT_EQ(directSearches, 3);

    // A write drops what was kept: the grant's own reads and the next check go to the directory.
    EXPECT_TRUE(grant());
    // Taken after the grant, so its own binds don't count towards the check's.
    const int beforeCheck = dir.binds;
    EXPECT_TRUE(check());
    EXPECT_GT(dir.binds, beforeCheck);
    // The cache is a local of this test and goes away before the fixture does. Pointing the
    // backend back at dir keeps the global pointer from outliving it.
    setDirectoryBackend(&dir);
}
