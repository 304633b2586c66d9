// The directory side of the fixture.
#include "ListingsDomain.h"

#include "TestDomain.h"

#include "platform/directory/Directory.h"
#include "server/state/ServerState.h"
#include "windows/picker/results/PickerResults.h"

namespace listingtest {

void ListingsDomain::SetUp()
{
    ServerTest::SetUp();
    ASSERT_TRUE(domainLoaded()) << "the test domain's env file (MVX_TESTDOMAIN_ENV) is missing";
    setUpDirectory();
    setUpDatabase();
    mvx::setListingStatusWindow(&status);
    mvx::strADSearchScope = QStringLiteral("subtree");
}

void ListingsDomain::TearDown()
{
    mvx::objQel().reset();
    mvx::setListingStatusWindow(nullptr);
    tearDownDatabase();
    tearDownDirectory();
    mvx::strNodeTag.clear();
    mvx::strServer.clear();
    mvx::strComboServerText.clear();
    mvx::strADSearchScope = QStringLiteral("subtree");
    ServerTest::TearDown();
}

void ListingsDomain::setUpDirectory()
{
    directory_ = std::make_shared<platform::Directory>(TestDomain::get().settings());
    platform::setDirectory(directory_.get());
    mvx::openADConnection();
}

void ListingsDomain::tearDownDirectory()
{
    mvx::closeADConnection();
    platform::setDirectory(nullptr);
    directory_.reset();
}

bool ListingsDomain::domainLoaded()
{
    return TestDomain::get().loaded();
}

QString ListingsDomain::domainDn()
{
    return TestDomain::get().domainDn;
}

QStringList strings(platform::Recordset rs, const QString& field)
{
    QStringList values;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        values << rs.value(field).toString();
    return values;
}

} // namespace listingtest
