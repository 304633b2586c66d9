// The rights check and grant in this process, as test accounts of the test domain, on objects
// whose descriptors Samba's own tools wrote.
#include "VeskDomain.h"
#include "tests/unit/rightscheck/LogCapture.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "rightscheck/rights/VeskRights.h"

#include <gtest/gtest.h>

using namespace vesktest;

namespace {

// CheckFollowsTheDescriptor shows how these count: an entry with one GUID grants that right alone,
// and the check wants both, while a plain CR entry without a GUID covers the two at once.
const QString kSendAs = QStringLiteral("ab721a54-1e2f-11d0-9819-00aa0040529b");
const QString kReceiveAs = QStringLiteral("ab721a56-1e2f-11d0-9819-00aa0040529b");
// Every account may read the object and its descriptor.
const QString kReadable = QStringLiteral("(A;;RPLCLORC;;;AU)");

// The domain objects are built once and shared by all tests of the program, so they are removed
// here, after the last test, and not in a fixture's TearDown.
class Cleanup : public ::testing::Environment {
public:
    void TearDown() override { VeskDomain::tearDown(); }
};
// Initialising this variable registers the environment before the tests start. GoogleTest takes
// ownership of the object, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const g_cleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

class RightsOnDomain : public ::testing::Test {
protected:
    void SetUp() override
    {
        domain = &VeskDomain::get();
        ASSERT_TRUE(domain->error().isEmpty()) << domain->error().toStdString();
    }

    // The result and the flag are separate answers: a check that works but finds a right missing
    // gives S_OK with granted false, while a check that can't reach its object gives a negative
    // result.
    struct Outcome {
        bool granted = false;
        vesk::HRESULT result = 0;
        QStringList log;
    };

    // Runs one check or grant inside this process, bound to the directory as the given account.
    // The line may be a DN or a GUID in hex, as LinesByGuidAndByName shows.
    Outcome run(const Account& account, const QString& line, bool grant)
    {
        platform::Directory directory(domain->settingsFor(account));
        platform::setDirectory(&directory);
        Outcome out;
        {
            // The capture is declared before the rights object and so outlives it. Its messages
            // are copied out before the block ends.
            LogCapture log;
            vesk::CVeskRights rights;
            out.result = grant ? rights.GrantRights(vesk::CBstr(line), out.granted)
                               : rights.CheckRights(vesk::CBstr(line), out.granted);
            out.log = log.messages();
        }
        // The directory is a local of this function, so the global pointer must be cleared before
        // it goes out of scope.
        platform::setDirectory(nullptr);
        return out;
    }

    // Keeps only the flag, so a check that failed outright looks the same as a refusal. Use run()
    // where the difference matters.
    bool check(const Account& account, const QString& line) { return run(account, line, false).granted; }

    // GoogleTest's ASSERT macros work only in functions returning void, so failures are recorded
    // with EXPECT and the test goes on with whatever DN came back.
    QString store(const QString& name, const QString& sddl)
    {
        QString error;
        const QString dn = domain->createStore(name, &error);
        EXPECT_FALSE(dn.isEmpty()) << error.toStdString();
        EXPECT_TRUE(domain->setDescriptor(dn, sddl, &error)) << error.toStdString();
        return dn;
    }

    // The entries the object holds itself, not those it inherits.
    std::vector<platform::Ace> explicitAces(const QString& dn)
    {
        std::vector<platform::Ace> out;
        const auto sd = domain->descriptor(dn);
        EXPECT_TRUE(sd && sd->dacl);
        if (sd && sd->dacl) {
            for (const platform::Ace& ace : sd->dacl->aces) {
                // Samba stores inherited entries in the object's own list, marked by this flag.
                // Counting them would make the expected sizes depend on what the domain's parent
                // containers pass down.
                if (!(ace.flags() & platform::AceFlag::Inherited))
                    out.push_back(ace);
            }
        }
        return out;
    }

    // Builds the form that the grant test compares against: an allow entry for one right's GUID,
    // with the container-inherit flag. The SID text must be valid, as the parsed value is used
    // without a test.
    static platform::Ace objectAllow(const QString& sid, std::uint32_t mask, const QString& right)
    {
        return platform::Ace::allowedObject(*platform::Sid::fromString(sid), mask, platform::AceFlag::ContainerInherit,
                                            platform::Guid::fromString(right));
    }

    VeskDomain* domain = nullptr;
};

} // namespace

TEST_F(RightsOnDomain, CheckFollowsTheDescriptor)
{
    const Account& user = domain->plain;
    const QString dn = store(QStringLiteral("Check Store"), QStringLiteral("O:DAG:DUD:") + kReadable);
    // An entry naming the store's own GUID must count like one without a GUID. The GUID is new
    // with each created object, so that case has to be put together at run time.
    const QString own = domain->guidText(dn);
    ASSERT_FALSE(own.isEmpty());
    const QString u = user.sid;
    struct Case {
        const char* name;
        QString dacl;
        const Account* account;
        bool granted;
    };
    // Each text is placed after kReadable, and the order inside it matters: in "denied first" the
    // D entry is met before the A entry, so the right is refused although it is also allowed. The
    // nested administrator matches BA only through nestedGroup, so the check has to follow groups
    // within groups.
    const QList<Case> cases = {
        {"nothing granted", "", &user, false},
        {"control access on the object", "(A;;CR;;;" + u + ")", &user, true},
        {"denied first", "(D;;CR;;;" + u + ")(A;;CR;;;" + u + ")", &user, false},
        {"Send-As only", "(OA;;CR;" + kSendAs + ";;" + u + ")", &user, false},
        {"both rights", "(OA;;CR;" + kSendAs + ";;" + u + ")(OA;;CR;" + kReceiveAs + ";;" + u + ")", &user, true},
        {"the object's own GUID", "(OA;;CR;" + own + ";;" + u + ")", &user, true},
        {"inherit-only entries",
         "(OA;CIIO;CR;" + kSendAs + ";;" + u + ")(OA;CIIO;CR;" + kReceiveAs + ";;" + u + ")", &user, false},
        {"another account's rights", "(A;;CR;;;" + domain->member.sid + ")", &user, false},
        {"a group of the token",
         "(OA;;CR;" + kSendAs + ";;" + domain->groupSid + ")(OA;;CR;" + kReceiveAs + ";;" + domain->groupSid + ")",
         &domain->member, true},
        {"a group's deny before the user's allow",
         "(OD;;CR;" + kReceiveAs + ";;" + domain->groupSid + ")(A;;CR;;;" + domain->member.sid + ")", &domain->member,
         false},
        {"Administrators, for a member", "(A;;CR;;;BA)", &domain->builtinAdmin, true},
        {"Administrators, for a member through a group", "(A;;CR;;;BA)", &domain->nestedAdmin, true},
        {"Administrators, for someone else", "(A;;CR;;;BA)", &user, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The whole descriptor is replaced for each case, so no entry of an earlier case survives.
        // An ASSERT failure here ends the loop.
        ASSERT_TRUE(domain->setDescriptor(dn, "O:DAG:DUD:" + kReadable + c.dacl, &error)) << error.toStdString();
        const Outcome out = run(*c.account, dn, false);
        // Refused cases must also end in S_OK; a lookup that failed would otherwise pass for a
        // correct refusal.
        EXPECT_EQ(out.result, vesk::S_OK) << out.log.join(u'\n').toStdString();
        EXPECT_EQ(out.granted, c.granted) << out.log.join(u'\n').toStdString();
    }
}

TEST_F(RightsOnDomain, EntriesAddedBySambaTool)
{
    const QString dn = store(QStringLiteral("Tool Store"), QStringLiteral("O:DAG:DUD:") + kReadable);
    EXPECT_FALSE(check(domain->member, dn));
    QString error;
    // Unlike setDescriptor, this adds to the list. The Send-As entry is still there when
    // Receive-As follows, so the group's member goes from refused, through still refused, to
    // granted, while the plain account outside the group gains nothing.
    ASSERT_TRUE(domain->addAces(dn, "(OA;;CR;" + kSendAs + ";;" + domain->groupSid + ")", &error)) << error.toStdString();
    EXPECT_FALSE(check(domain->member, dn));
    ASSERT_TRUE(domain->addAces(dn, "(OA;;CR;" + kReceiveAs + ";;" + domain->groupSid + ")", &error)) << error.toStdString();
    EXPECT_TRUE(check(domain->member, dn));
    EXPECT_FALSE(check(domain->plain, dn));
}

TEST_F(RightsOnDomain, EmptyDaclGrantsNothing)
{
    // Protected, so Samba adds no inherited entries: the list is empty. (Samba does not keep a
    // NULL DACL at all; it stores the inherited entries in its place.)
    const QString dn = store(QStringLiteral("Dacl Store"), QStringLiteral("O:DAG:DUD:P"));
    const auto closed = domain->descriptor(dn);
    // The list must be present and empty, which is not the same as having none: an empty DACL
    // allows nothing, whereas a missing one allows everything.
    ASSERT_TRUE(closed && closed->dacl && closed->daclPresent());
    EXPECT_TRUE(closed->dacl->aces.empty());
    // This descriptor lacks the kReadable entry too, so the account is not given even read access.
    // The result code is therefore left unchecked, and only the refusal and the missing success
    // line count.
    const Outcome out = run(domain->plain, dn, false);
    EXPECT_FALSE(out.granted);
    EXPECT_FALSE(out.log.contains("Send-As and Receive-As rights are granted on " + dn));
}

TEST_F(RightsOnDomain, LinesByGuidAndByName)
{
    const QString dn = store(QStringLiteral("Guid Store"), "O:DAG:DUD:" + kReadable + "(A;;CR;;;" + domain->plain.sid + ")");
    const Outcome byGuid = run(domain->plain, domain->guidHex(dn), false);
    EXPECT_TRUE(byGuid.granted);
    // The line held only the GUID, so the DN in the message shows that the object was really
    // looked up.
    EXPECT_TRUE(byGuid.log.contains("Send-As and Receive-As rights are granted on " + dn))
        << byGuid.log.join(u'\n').toStdString();

    const Outcome missing = run(domain->plain, QStringLiteral("CN=No Such Store,") + domain->container, false);
    EXPECT_FALSE(missing.granted);
    // A failing HRESULT has its top bit set and so is negative. This tells a missing object from a
    // store that merely refuses.
    EXPECT_LT(missing.result, 0);
    EXPECT_TRUE(missing.log.contains("GetTestObject() failed"));
}

TEST_F(RightsOnDomain, GrantAddsBothRightsOnceAndMerges)
{
    const Account& g = domain->granter;
    const QString otherEntry = "(OA;;CR;" + kSendAs + ";;" + domain->plain.sid + ")";
    // Four explicit entries: read access for everyone, the granter's WD, which lets it rewrite the
    // DACL, another account's Send-As, and the granter's own read-property entry on the Send-As
    // GUID, which the grant has to merge.
    const QString dn = store(QStringLiteral("Grant Store"), "O:DAG:DUD:" + kReadable + "(A;;RPLCLORCWD;;;" + g.sid + ")" +
                                                               otherEntry + "(OA;CI;RP;" + kSendAs + ";;" + g.sid + ")");
    const auto before = domain->descriptor(dn);
    ASSERT_TRUE(before);
    const std::vector<platform::Ace> explicitBefore = explicitAces(dn);
    ASSERT_EQ(explicitBefore.size(), 4u);
    // The granter must lack the rights at first, or the check after the grant would prove nothing.
    EXPECT_FALSE(check(g, dn));

    const Outcome first = run(g, dn, true);
    ASSERT_TRUE(first.granted) << first.log.join(u'\n').toStdString();
    EXPECT_EQ(first.result, vesk::S_OK);

    const auto after = domain->descriptor(dn);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->owner, before->owner);
    EXPECT_EQ(after->group, before->group);
    // The old Send-As entry of the granter is merged into the new one; the other entries stay.
    const std::vector<platform::Ace> granted = explicitAces(dn);
    std::vector<platform::Ace> expected;
    for (const platform::Ace& ace : explicitBefore) {
        // Takes out the granter's old entry with mask 0x10, leaving three of four. The merged
        // entry, 0x100 | 0x10 = 0x110 for Send-As, and a new one of 0x100 for Receive-As then
        // bring the expected list to five.
        if (!(ace == objectAllow(g.sid, 0x10, kSendAs)))
            expected.push_back(ace);
    }
    ASSERT_EQ(expected.size(), 3u) << "the granter's Send-As entry was not read back as written";
    expected.push_back(objectAllow(g.sid, 0x100 | 0x10, kSendAs));
    expected.push_back(objectAllow(g.sid, 0x100, kReceiveAs));
    // Sorting by bytes compares the lists without regard to order, so the place where the grant
    // inserts its entries is not tested.
    auto sorted = [](std::vector<platform::Ace> aces) {
        std::sort(aces.begin(), aces.end(), [](const auto& a, const auto& b) { return a.toBytes() < b.toBytes(); });
        return aces;
    };
    EXPECT_EQ(sorted(granted), sorted(expected));
    EXPECT_TRUE(check(g, dn));

    // A second grant finds its own entries and adds nothing.
    const Outcome second = run(g, dn, true);
    EXPECT_TRUE(second.granted) << second.log.join(u'\n').toStdString();
    EXPECT_EQ(sorted(explicitAces(dn)), sorted(granted));
}

TEST_F(RightsOnDomain, GrantRefusesWhatIsNoMailboxStore)
{
    QString error;
    // The object is a plain container, but the granter gets WD on it below, so the refusal must
    // come from the object's class and not from lacking access.
    const QString dn = domain->createObject(QStringLiteral("CN=Not A Store"), {QStringLiteral("container")}, &error);
    ASSERT_FALSE(dn.isEmpty()) << error.toStdString();
    ASSERT_TRUE(domain->setDescriptor(dn, "O:DAG:DUD:" + kReadable + "(A;;RPLCLORCWD;;;" + domain->granter.sid + ")",
                                      &error))
        << error.toStdString();
    const auto before = explicitAces(dn);
    const Outcome out = run(domain->granter, dn, true);
    EXPECT_FALSE(out.granted);
    EXPECT_TRUE(out.log.contains("Object doesn't look like a mailstore"));
    // Compared unsorted: after a refusal the entries must be the same and in the same order.
    EXPECT_EQ(explicitAces(dn), before);
}
