/*
 * Fills an OU of the test domain with contacts on the first call of manyEntriesOu and returns its
 * DN; later calls return the kept DN without touching the directory. The connection and the DN
 * live in namespace variables because a GoogleTest environment, registered before main runs, needs
 * both to delete the tree after the last test.
 */
#include "ManyEntries.h"

#include "ListingsDomain.h"
#include "tests/integration/common/TemporaryNames.h"
#include "tests/integration/common/TestDomainSettings.h"

#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"

#include <gtest/gtest.h>
#include <memory>

namespace listingtest {

namespace {

std::unique_ptr<platform::Directory> g_admin;
QString g_ou;

class Cleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Both are unset if no test asked for the OU, and then there is nothing to remove.
        if (g_admin && !g_ou.isEmpty())
            mvxtest::removeTree(*g_admin, g_ou);
        g_admin.reset();
    }
};

// GoogleTest takes ownership of the environment and deletes it; the variable exists only so that
// the registration runs during static initialisation.
const auto* g_cleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

} // namespace

QString manyEntriesOu()
{
    if (!g_ou.isEmpty())
        return g_ou;
    const mvxtest::TestDomainEnv& domain = mvxtest::TestDomainEnv::get();
    g_admin = std::make_unique<platform::Directory>(mvxtest::adminSettings(domain));
    platform::Directory& dir = *g_admin;

    // The store of a seeded mailbox: DN-valued attributes must name objects that exist.
    auto ada = dir.readObject(
        platform::AdsPath::ldap(QStringLiteral("CN=Ada Lindqvist,OU=Head Office,") + domain.baseDn).toString(),
        {QStringLiteral("homeMDB"), QStringLiteral("msExchHomeServerName")});
    // The ASSERT macros need a function returning void, so failures here are recorded and the
    // function goes on.
    EXPECT_TRUE(ada.ok()) << ada.status.message().toStdString();
    const QByteArray store = ada.value.firstValue(QStringLiteral("homeMDB"));
    const QByteArray server = ada.value.firstValue(QStringLiteral("msExchHomeServerName"));

    const QString ou = QStringLiteral("OU=") + mvxtest::temporaryName(QStringLiteral("listtest")) + u',' + domain.baseDn;
    mvxtest::removeTree(dir, ou);  // a left-over of an earlier run
    platform::DirectoryStatus s =
        dir.addObject(platform::AdsPath::ldap(ou).toString(), {{QStringLiteral("objectClass"), {"organizationalUnit"}}});
    EXPECT_TRUE(s.ok()) << s.message().toStdString();
    // Kept before the entries are added, so that TearDown removes the OU even when the loop below
    // stops early.
    g_ou = ou;

    for (int i = 1; i <= kManyEntries; ++i) {
        // Padded to four digits: 7 becomes "0007".
        const QString n = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        QList<platform::DirectoryAttribute> attributes = {
            {QStringLiteral("objectClass"), {"contact"}},
            {QStringLiteral("givenName"), {"Many"}},
            {QStringLiteral("sn"), {utf8(QStringLiteral("Entry ") + n)}},
            {QStringLiteral("displayName"), {utf8(QStringLiteral("Many Entry ") + n)}},
            {QStringLiteral("mailNickname"), {utf8(QStringLiteral("many.") + n)}},
            {QStringLiteral("homeMDB"), {store}},
            {QStringLiteral("msExchHomeServerName"), {server}},
        };
        // True for 10, 20 and so on up to 1050, which makes 105 entries with a location and 945
        // without.
        if (i % 10 == 0)
            attributes.append({QStringLiteral("brantelDweloUMLocationObjectId"), {"4d565820-0000-4000-8000-000000000001"}});
        const QString dn = QStringLiteral("CN=Many Entry ") + n + u',' + ou;
        s = dir.addObject(platform::AdsPath::ldap(dn).toString(), attributes);
        if (!s.ok()) {
            ADD_FAILURE() << "adding " << dn.toStdString() << ": " << s.message().toStdString();
            break;
        }
    }
    return g_ou;
}

} // namespace listingtest
