#include "platform/directory/Directory.h"
#include "tests/integration/common/TestDomainEnv.h"

#include <memory>

namespace bench {

// The domain's global catalog and LDAP ports, reached by a simple bind of its administrator over StartTLS.
void useDirectory(const mvxtest::TestDomainEnv& domain)
{
    platform::DirectorySettings s;
    s.server = domain.address;
    s.port = domain.ldapPort;
    s.gcPort = domain.gcPort;
    s.tls = platform::DirectoryTls::StartTls;
    s.caCertFile = domain.caCert;
    s.bindMode = platform::DirectoryBindMode::Simple;
    s.bindUser = domain.adminUpn;
    s.passwordFile = domain.adminPasswordFile;
    s.timeoutSeconds = 60;
    static std::unique_ptr<platform::Directory> directory;
    directory = std::make_unique<platform::Directory>(s);
    platform::setDirectory(directory.get());
}

} // namespace bench
