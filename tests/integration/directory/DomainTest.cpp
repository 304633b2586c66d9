/*
 * Gives the directory tests one administrator connection and one organizational unit to work in,
 * both made on first use and shared by the whole program. Helpers add units and contacts below a
 * given parent and return their names. When all tests have run, the unit is removed with its
 * content, then the connection.
 */
#include "DomainTest.h"

#include "tests/integration/common/TemporaryNames.h"

#include <memory>

using namespace platform;

namespace {

std::unique_ptr<Directory> g_admin;
QString g_testOu;

class Cleanup : public ::testing::Environment {
public:
    void TearDown() override
    {
        // The removal needs the connection, so it comes before the reset.
        if (g_admin && !g_testOu.isEmpty())
            mvxtest::removeTree(*g_admin, g_testOu);
        g_admin.reset();
    }
};

// The variable exists to have the registration run before main. GoogleTest takes ownership of the
// object.
const auto* g_cleanup = ::testing::AddGlobalTestEnvironment(new Cleanup);

} // namespace

void DomainTest::SetUp()
{
    ASSERT_TRUE(domain().loaded()) << domain().error.toStdString();
}

Directory& DomainTest::admin()
{
    if (!g_admin)
        g_admin = std::make_unique<Directory>(adminSettings(domain()));
    return *g_admin;
}

QString DomainTest::testOu()
{
    if (g_testOu.isEmpty()) {
        const QString dn = QStringLiteral("OU=") + mvxtest::temporaryName(QStringLiteral("dirtest")) + u',' + domain().baseDn;
        // A left-over of an earlier run with the same pid goes first.
        mvxtest::removeTree(admin(), dn);
        const DirectoryStatus s = admin().addObject(
            ldapPath(dn), {{QStringLiteral("objectClass"), {"organizationalUnit"}}});
        EXPECT_TRUE(s.ok()) << s;
        g_testOu = dn;
    }
    return g_testOu;
}

QString DomainTest::addOu(const QString& parentDn, const QString& name)
{
    // Escaping keeps a name with a comma, such as "A,B", one single name part.
    const QString dn = QStringLiteral("OU=") + escapeDnValue(name) + QLatin1Char(',') + parentDn;
    const DirectoryStatus s = admin().addObject(ldapPath(dn), {{QStringLiteral("objectClass"), {"organizationalUnit"}}});
    EXPECT_TRUE(s.ok()) << s;
    return dn;
}

QString DomainTest::addContact(const QString& parentDn, const QString& cn, const QList<DirectoryAttribute>& extra)
{
    const QString dn = QStringLiteral("CN=") + escapeDnValue(cn) + QLatin1Char(',') + parentDn;
    QList<DirectoryAttribute> attributes = {{QStringLiteral("objectClass"), {"contact"}},
                                            {QStringLiteral("displayName"), {cn.toUtf8()}}};
    // Appended after the two attributes that each contact gets.
    attributes += extra;
    const DirectoryStatus s = admin().addObject(ldapPath(dn), attributes);
    EXPECT_TRUE(s.ok()) << s << " adding " << dn.toStdString();
    return dn;
}
