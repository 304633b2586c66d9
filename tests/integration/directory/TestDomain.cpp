/*
 * Fills the settings for a simple bind to the test domain as its administrator, choosing ports by
 * TLS form.
 */
#include "TestDomain.h"

platform::DirectorySettings adminSettings(const mvxtest::TestDomainEnv& domain, platform::DirectoryTls tls)
{
    platform::DirectorySettings s;
    s.server = domain.address;
    s.tls = tls;
    // Ldaps takes the two ports of its own; any other form takes the plain pair.
    s.port = tls == platform::DirectoryTls::Ldaps ? domain.ldapsPort : domain.ldapPort;
    s.gcPort = tls == platform::DirectoryTls::Ldaps ? domain.gcsPort : domain.gcPort;
    s.caCertFile = domain.caCert;
    s.bindMode = platform::DirectoryBindMode::Simple;
    s.bindUser = domain.adminUpn;
    s.passwordFile = domain.adminPasswordFile;
    s.timeoutSeconds = 20;
    return s;
}
