// What Vesk keeps for a whole run instead of asking the directory for every line: the caller's
// token (as a logon token, it changes only with a new connection) and the server's root entry.
#include "VeskDomain.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/security/Sid.h"
#include "rightscheck/adsi/Adsi.h"
#include "rightscheck/comvalues/CVariant.h"

#include <gtest/gtest.h>

using namespace vesktest;

namespace {

// Checks what a directory connection keeps and how it hands values on, connecting in every test as
// the account domain->plain. Changes to the domain go through the separate admin connection, so
// the connection under test learns of them only by its own reads. Where the vesk calls are tested,
// the test first registers its local Directory with setDirectory, which those calls then work
// through, and clears it at the end. The VeskDomain is shared, so what a test changes there
// outlasts it unless undone.
class BoundState : public ::testing::Test {
protected:
    void SetUp() override
    {
        domain = &VeskDomain::get();
        // A fatal failure here makes gtest skip the test body, so the tests can rely on a usable
        // domain.
        ASSERT_TRUE(domain->error().isEmpty()) << domain->error().toStdString();
    }

    // Asks the given connection for its token on every call, so the answer shows what that
    // connection currently holds. The token carries binary SIDs and groupSid is text; both become
    // Sid before they are compared.
    bool holdsGroup(platform::Directory& directory, const QString& groupSid)
    {
        platform::DirectoryResult<platform::BoundToken> token = directory.boundToken();
        EXPECT_TRUE(token.ok()) << token.status.message().toStdString();
        for (const QByteArray& sid : token.value.groupSids) {
            if (platform::Sid::fromBytes(sid) == platform::Sid::fromString(groupSid))
                return true;
        }
        return false;
    }

    // Add and Delete touch only this one member value and leave the group's other members alone;
    // Replace would make the account the sole member.
    platform::DirectoryStatus changeMembership(platform::LdapModification::Op op, const Account& account)
    {
        return domain->admin().modify(platform::AdsPath::ldap(domain->group).toString(),
                                      {{op, QStringLiteral("member"), {account.dn.toUtf8()}}});
    }

    VeskDomain* domain = nullptr;
};

} // namespace

TEST_F(BoundState, CallerTokenKeepsItsGroupsUntilTheNextConnection)
{
    const Account& user = domain->plain;
    platform::Directory directory(domain->settingsFor(user));
    platform::DirectoryResult<platform::BoundToken> token = directory.boundToken();
    ASSERT_TRUE(token.ok()) << token.status.message().toStdString();
    EXPECT_EQ(platform::Sid::fromBytes(token.value.identity.sid), platform::Sid::fromString(user.sid));
    // The account must start outside the group, or the steps below could not tell an old token
    // from a new one.
    EXPECT_FALSE(holdsGroup(directory, domain->groupSid));

    ASSERT_TRUE(changeMembership(platform::LdapModification::Op::Add, user).ok());
    // Negated: true means the group is still absent from the token although the directory already
    // lists the member.
    const bool keptBeforeReconnect = !holdsGroup(directory, domain->groupSid);
    directory.disconnect();
    const bool seenAfterReconnect = holdsGroup(directory, domain->groupSid);
    // Restores the shared group before the results are judged; a leftover membership would break
    // the starting condition of the next run.
    ASSERT_TRUE(changeMembership(platform::LdapModification::Op::Delete, user).ok());

    EXPECT_TRUE(keptBeforeReconnect);
    EXPECT_TRUE(seenAfterReconnect);
}

TEST_F(BoundState, RootEntryBindsWithoutBeingChangeable)
{
    platform::Directory directory(domain->settingsFor(domain->plain));
    platform::setDirectory(&directory);
    // The second pass binds again after the first one's refused write, and must get the same
    // answers.
    for (int bind = 0; bind < 2; ++bind) {
        SCOPED_TRACE(bind);
        vesk::CInterfacePtr<vesk::IADs> root;
        ASSERT_EQ(vesk::ADsGetObject(vesk::CBstr(u"LDAP://rootDSE"), root), vesk::S_OK);
        vesk::CVariant value;
        ASSERT_EQ(root->Get(vesk::CBstr(u"defaultNamingContext"), *value.Out()), vesk::S_OK);
        EXPECT_EQ(vesk::CBstr(value.Get()).Value(), domain->env().baseDn);
        ASSERT_EQ(root->Get(vesk::CBstr(u"configurationNamingContext"), *value.Out()), vesk::S_OK);
        EXPECT_EQ(vesk::CBstr(value.Get()).Value(), domain->env().configDn);
        // Asked of the server, which has no such value.
        EXPECT_EQ(root->Get(vesk::CBstr(u"madeUpAttribute"), *value.Out()), vesk::E_ADS_PROPERTY_NOT_FOUND);

        vesk::CInterfacePtr<vesk::IADsGroup> group;
        EXPECT_TRUE(vesk::FAILED(vesk::ADsGetObject(vesk::CBstr(u"LDAP://rootDSE"), group)));
        // As in ADSI, Put only stages the value and SetInfo sends it, so the refusal shows at
        // SetInfo.
        EXPECT_EQ(root->Put(vesk::CBstr(u"description"), vesk::Variant::fromString(QStringLiteral("x"))), vesk::S_OK);
        EXPECT_TRUE(vesk::FAILED(root->SetInfo()));
    }
    platform::setDirectory(nullptr);
}

TEST_F(BoundState, ValuesComeTypedAsTheDirectoryAnswered)
{
    // description may hold several values; one is given as one text, several as an array.
    QString error;
    const QString one = domain->createObject(QStringLiteral("CN=Typed One Zieliński"), {QStringLiteral("container")}, &error);
    const QString two = domain->createObject(QStringLiteral("CN=Typed Two Łukasik"), {QStringLiteral("container")}, &error);
    ASSERT_FALSE(one.isEmpty() || two.isEmpty()) << error.toStdString();
    // Replace sets the value whatever the entry held before. This one is a single character but
    // several bytes in UTF-8, so a wrong decoding would show.
    ASSERT_TRUE(domain->admin().modify(platform::AdsPath::ldap(one).toString(),
                                       {{platform::LdapModification::Op::Replace, QStringLiteral("description"), {"新"}}})
                    .ok());
    ASSERT_TRUE(domain->admin().modify(platform::AdsPath::ldap(two).toString(),
                                       {{platform::LdapModification::Op::Replace, QStringLiteral("description"),
                                         {"first", "second"}}})
                    .ok());

    platform::Directory directory(domain->settingsFor(domain->plain));
    platform::setDirectory(&directory);
    auto read = [](const QString& dn, const char16_t* attribute, vesk::CVariant& value) {
        vesk::CInterfacePtr<vesk::IADs> object;
        const vesk::HRESULT hr = vesk::ADsGetObject(vesk::CBstr(platform::AdsPath::ldap(dn).toString()), object);
        // A failed bind returns its own code, so the caller's check against S_OK covers both
        // steps.
        return vesk::SUCCEEDED(hr) ? object->Get(vesk::CBstr(attribute), *value.Out()) : hr;
    };
    vesk::CVariant value;
    ASSERT_EQ(read(one, u"description", value), vesk::S_OK);
    EXPECT_EQ(value.vt(), vesk::VT_BSTR);
    EXPECT_EQ(vesk::CBstr(value.Get()).Value(), QStringLiteral("新"));
    ASSERT_EQ(read(two, u"description", value), vesk::S_OK);
    EXPECT_EQ(value.vt(), vesk::VT_ARRAY | vesk::VT_VARIANT);
    // An entry made as a container also carries the class top, so objectClass has at least two
    // values and comes as an array.
    ASSERT_EQ(read(two, u"objectClass", value), vesk::S_OK);
    EXPECT_EQ(value.vt(), vesk::VT_ARRAY | vesk::VT_VARIANT);
    platform::setDirectory(nullptr);
}
