/*
 * Checks how LDAP result codes become the 32-bit codes and texts that the directory layer reports.
 * A fixed table pins single mappings, a loop over a range of codes makes sure that no failure
 * passes for success or stays without a description, and the last test checks how a detail is
 * joined to the text.
 */
#include "Printers.h"
#include "platform/directory/DirectoryStatus.h"

#include <gtest/gtest.h>
#include <ldap.h>

using namespace platform;

namespace {

TEST(DirectoryCodes, LdapCodesMapToTheDocumentedCodes)
{
    // Several LDAP codes may share one result, as LDAP_SERVER_DOWN and LDAP_CONNECT_ERROR do, so
    // the mapping cannot be reversed. For unknown codes the sign decides: positive ones are
    // treated like LDAP_OTHER, negative ones, which the client library uses, get 0x80004005.
    const struct {
        int ldap;
        quint32 code;
    } cases[] = {
        {LDAP_SUCCESS, 0},
        {LDAP_SIZELIMIT_EXCEEDED, 0x80072023},
        {LDAP_TIMELIMIT_EXCEEDED, 0x80072022},
        {LDAP_REFERRAL, 0x8007202B},
        {LDAP_PARTIAL_RESULTS, 0x800700EA},
        {LDAP_NO_SUCH_OBJECT, 0x80072030},
        {LDAP_INVALID_CREDENTIALS, 0x8007052E},
        {LDAP_INSUFFICIENT_ACCESS, 0x80070005},
        {LDAP_ALREADY_EXISTS, 0x80071392},
        {LDAP_NO_SUCH_ATTRIBUTE, 0x8007200A},
        {LDAP_UNWILLING_TO_PERFORM, 0x80072035},
        {LDAP_STRONG_AUTH_REQUIRED, 0x80072028},
        {LDAP_INVALID_DN_SYNTAX, 0x80072032},
        {LDAP_SERVER_DOWN, 0x8007203A},
        {LDAP_CONNECT_ERROR, 0x8007203A},
        {LDAP_TIMEOUT, 0x800705B4},
        {LDAP_FILTER_ERROR, 0x8007203E},
        {LDAP_NO_MEMORY, 0x8007000E},
        {LDAP_OTHER, 0x80072095},
        {4711, 0x80072095},  // a server code nobody knows
        {-4711, 0x80004005}, // a client error nobody knows
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ldap);
        // Compared as unsigned because the expected values have the top bit set and would be
        // negative as signed numbers.
        EXPECT_EQ(quint32(directoryCodeFromLdap(c.ldap)), c.code);
    }
}

TEST(DirectoryCodes, EveryFailureIsNegativeAndDescribed)
{
    // Starts among the negative client-library codes and runs on through the server's positive
    // ones. Gaps in the numbering are included, so numbers without a constant need a description
    // too.
    for (int ldap = LDAP_REFERRAL_LIMIT_EXCEEDED; ldap <= 125; ++ldap) {
        if (ldap == LDAP_SUCCESS)
            continue;
        SCOPED_TRACE(ldap);
        const DirectoryStatus s = DirectoryStatus::fromLdap(ldap);
        EXPECT_FALSE(s.ok());
        // Callers can tell a failure by its sign alone, as with an HRESULT.
        EXPECT_LT(s.code, 0);
        EXPECT_FALSE(s.text.isEmpty());
        EXPECT_NE(s.text, QStringLiteral("Unspecified error")) << "code " << std::hex << quint32(s.code);
    }
}

TEST(DirectoryCodes, MessageAddsTheDetail)
{
    const DirectoryStatus s = DirectoryStatus::failure(dircode::NoSuchObject, QStringLiteral("CN=x"));
    // The detail follows the fixed text in parentheses.
    EXPECT_EQ(s.message(), QStringLiteral("There is no such object on the server. (CN=x)"));
    EXPECT_TRUE(DirectoryStatus::success().ok());
}

} // namespace
