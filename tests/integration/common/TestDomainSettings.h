#pragma once
// Directory settings that reach the running test domain as the programs reach a directory: a simple
// bind over TLS as one of its accounts, its CA trusted, its LDAP and global catalog ports.
#include "platform/directory/DirectorySettings.h"
#include "tests/integration/common/TestDomainEnv.h"

namespace mvxtest {

// As the account with that user principal name and password file; the ports are those of the TLS
// form (LDAPS and its global catalog port for Ldaps, the plain ports otherwise).
platform::DirectorySettings accountSettings(const TestDomainEnv& domain, const QString& upn,
                                            const QString& passwordFile,
                                            platform::DirectoryTls tls = platform::DirectoryTls::StartTls);
// As the domain's administrator.
platform::DirectorySettings adminSettings(const TestDomainEnv& domain,
                                          platform::DirectoryTls tls = platform::DirectoryTls::StartTls);

} // namespace mvxtest
