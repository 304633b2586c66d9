#pragma once
// Directory settings that reach the running test domain (described by its env file).
#include "platform/directory/DirectorySettings.h"
#include "tests/integration/common/TestDomainEnv.h"

// Simple bind as the administrator over the given TLS form.
platform::DirectorySettings adminSettings(const mvxtest::TestDomainEnv& domain,
                                          platform::DirectoryTls tls = platform::DirectoryTls::StartTls);
