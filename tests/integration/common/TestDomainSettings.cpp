/*
 * Turns the test domain's description into the settings of a simple bind; adminSettings() picks
 * the administrator's name and password file and leaves the rest to accountSettings(), so ports,
 * CA and time-out are chosen in one place.
 */
#include "tests/integration/common/TestDomainSettings.h"

namespace mvxtest {

platform::DirectorySettings accountSettings(const TestDomainEnv& domain, const QString& upn,
                                            const QString& passwordFile, platform::DirectoryTls tls)
{
    const bool ldaps = tls == platform::DirectoryTls::Ldaps;
    platform::DirectorySettings s;
    s.server = domain.address;
    s.tls = tls;
    // Both ports follow the same choice: with the default numbers, 636 and 3269 for Ldaps, 389 and
    // 3268 otherwise.
    s.port = ldaps ? domain.ldapsPort : domain.ldapPort;
    s.gcPort = ldaps ? domain.gcsPort : domain.gcPort;
    s.caCertFile = domain.caCert;
    s.bindMode = platform::DirectoryBindMode::Simple;
    s.bindUser = upn;
    s.passwordFile = passwordFile;
    s.timeoutSeconds = 20;
    return s;
}

platform::DirectorySettings adminSettings(const TestDomainEnv& domain, platform::DirectoryTls tls)
{
    return accountSettings(domain, domain.adminUpn, domain.adminPasswordFile, tls);
}

} // namespace mvxtest
