// The directory side of the fixture.
#include "ListingsDomain.h"

#include "tests/integration/common/TestDomainEnv.h"

#include "platform/directory/Directory.h"
#include "server/state/ServerState.h"
#include "windows/picker/results/PickerResults.h"

namespace listingtest {

using mvxtest::TestDomainEnv;

// StartTLS begins on a plain connection, hence the plain LDAP and global catalog ports rather than
// the LDAPS pair.
platform::DirectorySettings domainSettings()
{
    const TestDomainEnv& d = TestDomainEnv::get();
    platform::DirectorySettings s;
    s.server = d.address;
    s.port = d.ldapPort;
    s.gcPort = d.gcPort;
    s.tls = platform::DirectoryTls::StartTls;
    s.caCertFile = d.caCert;
    s.bindMode = platform::DirectoryBindMode::Simple;
    s.bindUser = d.adminUpn;
    s.passwordFile = d.adminPasswordFile;
    s.timeoutSeconds = 20;
    return s;
}

void ListingsDomain::SetUp()
{
    ServerTest::SetUp();
    // A failure here ends SetUp, and the test body is skipped, but TearDown still runs.
    ASSERT_TRUE(domainLoaded()) << "no test domain: " << mvxtest::TestDomainEnv::get().error.toStdString();
    setUpDirectory();
    setUpDatabase();
    mvx::setListingStatusWindow(&status);
    mvx::strADSearchScope = QStringLiteral("subtree");
}

void ListingsDomain::TearDown()
{
    // The connector goes first, while the database and the directory are still in place.
    mvx::objQel().reset();
    // The window is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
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
    directory_ = std::make_shared<platform::Directory>(domainSettings());
    platform::setDirectory(directory_.get());
    mvx::openADConnection();
}

void ListingsDomain::tearDownDirectory()
{
    // The AD connection closes while its directory is still the one in force. The global pointer
    // is cleared next, and only then is the object released, so it never points to a dead
    // directory.
    mvx::closeADConnection();
    platform::setDirectory(nullptr);
    directory_.reset();
}

bool ListingsDomain::domainLoaded()
{
    return TestDomainEnv::get().loaded();
}

QString ListingsDomain::domainDn()
{
    return TestDomainEnv::get().baseDn;
}

// Every row gives one entry; a null value becomes an empty string.
QStringList strings(platform::Recordset rs, const QString& field)
{
    QStringList values;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        values << rs.value(field).toString();
    return values;
}

} // namespace listingtest
