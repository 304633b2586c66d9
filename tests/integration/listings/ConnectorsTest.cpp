// The connector stand-ins list exactly the mail users that are not subscribers yet.
#include "ListingsDomain.h"

#include "platform/com/ComponentRegistry.h"
#include "servercomponents/connectors/DirectoryQel.h"
#include "tests/integration/common/TemporaryNames.h"

using listingtest::ListingsDomain;
using listingtest::setOf;
using listingtest::userId;
using platform::ComValue;
namespace qeltag = mvx::qeltag;

namespace {

// Every seeded person with a mail nickname and a home mailbox store (bulk users aside).
const QStringList kMailUsers = {
    "alindqvist", "bcastell",    "cmendes",  "dvolkov",    "enowak",    "farid",       "confroom1",   "ipetrov",
    "jgross",     "KMixed.Case", "star*nick", "starXYZnick", "paren(nick)", "back\\slash", "longnames",  "dup.alias",
    "pobrien",    "mres",        "nberg",     "oivanova",  "pkoch",     "qroy",        "rdiaz",       "sdefault",
    "stella.ops", "tparen",      "uback",     "vquote",    "wslash",    "xcomma",      "oaerlig",     "yoneill",
    "zhash"};

class Connectors : public ListingsDomain {
protected:
    void SetUp() override
    {
        ListingsDomain::SetUp();
        mvx::registerDirectoryConnectors();
    }
    // Aliases of the seeded users of a walk of the list; "dup.alias" stands twice. The walk covers
    // the whole domain, where the bulk users and the mail users other tests make meanwhile stand too.
    static QStringList aliases(mvx::IQelUsers& users, QList<std::shared_ptr<mvx::IQelUser>>* all = nullptr)
    {
        QStringList out;
        for (auto u = users.First(); u; u = users.Next()) {
            const QString alias = u->Get(qeltag::Alias).toString();
            if (!mvxtest::isSeededDirectoryId(u->Get(qeltag::DirectoryId).toString()))
                continue;
            out << alias;
            if (all)
                all->append(u);
        }
        return out;
    }
};

} // namespace

TEST_F(Connectors, ActiveDirectoryConnectorSkipsEverySubscriber)
{
    // One id in upper case: directory ids compare as the database compares them.
    addSubscribers({userId(3), userId(0x14).toUpper(), QStringLiteral("not-a-directory-id")});
    auto qel = platform::componentRegistry().create<mvx::IQel>(QString::fromLatin1(mvx::kQelADProgId));
    auto users = qel->GetNonImportedUsers();
    QList<std::shared_ptr<mvx::IQelUser>> walked;
    const QStringList listed = aliases(*users, &walked);

    QStringList expected = kMailUsers;
    expected.removeAll(QStringLiteral("cmendes"));
    expected.removeAll(QStringLiteral("nberg"));
    EXPECT_EQ(setOf(listed), setOf(expected));
    EXPECT_EQ(listed.size(), expected.size() + 1);  // dup.alias twice

    for (const auto& u : walked) {
        if (u->Get(qeltag::Alias).toString() != QStringLiteral("enowak"))
            continue;
        EXPECT_EQ(u->Get(qeltag::DisplayName), ComValue("Nowak"));
        EXPECT_TRUE(u->Get(qeltag::GivenName).isEmpty());
        EXPECT_EQ(u->Get(qeltag::Surname), ComValue("Nowak"));
        EXPECT_TRUE(u->Get(qeltag::Telephone).isEmpty());
        EXPECT_EQ(u->Get(qeltag::DirectoryId), ComValue(userId(5)));
        EXPECT_EQ(u->Get(qeltag::MailboxDN), ComValue("/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=enowak"));
        EXPECT_THROW(u->Get(0x12340008), platform::ComError);
    }
    // After the last user the list stays at its end.
    EXPECT_EQ(users->Next(), nullptr);
}

TEST_F(Connectors, Exchange55ConnectorListsTheUsersOfItsServer)
{
    addSubscribers({userId(0x18)});  // Rosa Diaz
    auto qel = platform::componentRegistry().create<mvx::IQel>(QString::fromLatin1(mvx::kQelEx55ProgId));
    qel->setDomainName(QString());
    const ComValue servers = qel->EnumerateExistingServers();
    ASSERT_TRUE(servers.isArray());
    QStringList names;
    for (const ComValue& s : servers.elements())
        names << s.toString();
    EXPECT_EQ(names, (QStringList{"MAILSRV1", "MAILSRV2"}));

    // The server is read when the list is walked, and compared without case.
    auto users = qel->GetNonImportedUsers();
    qel->setServerName(QStringLiteral("mailsrv2"));
    EXPECT_EQ(setOf(aliases(*users)), setOf({"dvolkov", "pkoch", "oaerlig"}));

    qel->setServerName(QString());
    EXPECT_TRUE(aliases(*qel->GetNonImportedUsers()).isEmpty());

    qel->setDomainName(QStringLiteral("movarex.test"));
    qel->setServerName(QStringLiteral("MAILSRV2"));
    EXPECT_EQ(setOf(aliases(*qel->GetNonImportedUsers())), setOf({"dvolkov", "pkoch", "oaerlig"}));
}

TEST_F(Connectors, AnUnreadableServerDatabaseFailsTheWalk)
{
    dropDatabase();
    auto qel = platform::componentRegistry().create<mvx::IQel>(QString::fromLatin1(mvx::kQelADProgId));
    auto users = qel->GetNonImportedUsers();
    EXPECT_THROW(users->First(), platform::ComError);
}
