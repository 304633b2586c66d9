#include "Printers.h"
#include "platform/directory/AdsPath.h"

#include <gtest/gtest.h>

using platform::AdsPath;

namespace {

// One input and what the accessors must return for it. An empty host means the path names no
// server, and port 0 means it names no port, so 0 is not a default filled in by the parser.
struct ParsedCase {
    const char* text;
    bool gc;
    const char* host;
    int port;
    const char* dn;
    bool rootDse;
    const char* guid;
};

TEST(AdsPath, ParsesEveryForm)
{
    // A rootDSE path sets its flag and leaves the DN empty. A GUID path fills two parts: dn()
    // keeps the whole "<GUID=...>" and guid() the digits inside, with dashes and letter case as
    // written.
    const ParsedCase cases[] = {
        {"LDAP://DC=corp,DC=example", false, "", 0, "DC=corp,DC=example", false, ""},
        {"ldap://dc1.corp.example/OU=Sales,DC=corp,DC=example", false, "dc1.corp.example", 0,
         "OU=Sales,DC=corp,DC=example", false, ""},
        {"LDAP://127.0.0.12:1389/CN=Users,DC=corp", false, "127.0.0.12", 1389, "CN=Users,DC=corp", false, ""},
        {"LDAP://[::1]:636/CN=x,DC=y", false, "::1", 636, "CN=x,DC=y", false, ""},
        {"GC://DC=corp,DC=example", true, "", 0, "DC=corp,DC=example", false, ""},
        {"GC://", true, "", 0, "", false, ""},
        {"GC://dc1:3269", true, "dc1", 3269, "", false, ""},
        {"LDAP://rootDSE", false, "", 0, "", true, ""},
        {"LDAP://dc1/RootDse", false, "dc1", 0, "", true, ""},
        {"LDAP://dc1", false, "dc1", 0, "", false, ""},
        {"LDAP://<GUID=00112233445566778899aabbccddeeff>", false, "", 0, "<GUID=00112233445566778899aabbccddeeff>", false,
         "00112233445566778899aabbccddeeff"},
        {"LDAP://dc1/<GUID=00112233-4455-6677-8899-AABBCCDDEEFF>", false, "dc1", 0,
         "<GUID=00112233-4455-6677-8899-AABBCCDDEEFF>", false, "00112233-4455-6677-8899-AABBCCDDEEFF"},
        // "\/" is the path's escape of '/'; DN escapes stay as they are.
        {"LDAP://CN=a\\/b,OU=x\\,y,DC=z", false, "", 0, "CN=a/b,OU=x\\,y,DC=z", false, ""},
        {"LDAP://dc1/CN=a\\/b,DC=z", false, "dc1", 0, "CN=a/b,DC=z", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<AdsPath> p = AdsPath::parse(QString::fromUtf8(c.text));
        // Must be fatal, because the lines below dereference the optional.
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->isGlobalCatalog(), c.gc);
        EXPECT_EQ(p->host(), QString::fromUtf8(c.host));
        EXPECT_EQ(p->port(), c.port);
        EXPECT_EQ(p->dn(), QString::fromUtf8(c.dn));
        EXPECT_EQ(p->isRootDse(), c.rootDse);
        EXPECT_EQ(p->guid(), QString::fromUtf8(c.guid));
    }
}

TEST(AdsPath, RefusesWhatIsNotAPath)
{
    // Ports have to be whole decimal numbers in range: 0, 70000, "12a" and an empty port after the
    // colon are refused instead of being read as "no port". A GUID needs its full count of hex
    // digits, so "0011" is too short and "zz" is no hex.
    const char* bad[] = {
        "",
        "DC=corp,DC=example",          // no provider
        "LDAP:",                       // namespace only
        "WinNT://host/user",
        "LDAP://CN=a/b,DC=x",          // unescaped '/' inside the DN: "CN=a" is no host
        "LDAP://host:0/DC=x",
        "LDAP://host:70000/DC=x",
        "LDAP://host:12a/DC=x",
        "LDAP://host:/DC=x",
        "LDAP://ho st/DC=x",
        "LDAP:///DC=x",                // empty host before '/'
        "LDAP://host/CN",              // an RDN without type
        "LDAP://host/CN=x,,DC=y",      // an empty RDN
        "LDAP://<GUID=0011>",
        "LDAP://<GUID=zz112233445566778899aabbccddeeff>",
        "LDAP://CN=x\\",               // dangling escape
        "LDAP://[::1/DC=x",
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AdsPath::parse(QString::fromUtf8(text)).has_value());
    }
}

TEST(AdsPath, FormatsBackToTheSameText)
{
    const char* texts[] = {
        "LDAP://DC=corp,DC=example",
        "LDAP://dc1.corp.example/OU=Sales,DC=corp,DC=example",
        "LDAP://127.0.0.12:1389/CN=Users,DC=corp",
        "LDAP://[::1]:636/CN=x,DC=y",
        "GC://DC=corp,DC=example",
        "GC://",
        "LDAP://rootDSE",
        "LDAP://dc1:389/rootDSE",
        "LDAP://dc1",
        "LDAP://<GUID=00112233445566778899aabbccddeeff>",
        "LDAP://CN=a\\/b,OU=x\\,y,DC=z",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::optional<AdsPath> p = AdsPath::parse(QString::fromUtf8(text));
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->toString(), QString::fromUtf8(text));
    }
}

TEST(AdsPath, ResultPathsKeepProviderHostAndPortAndEscapeSlashes)
{
    // withDn takes a DN as the server sends it, with bare slashes, and exchanges only the DN part
    // of the path. Provider, host and port are carried over from the base.
    const AdsPath base = *AdsPath::parse(QStringLiteral("GC://dc1:3268/DC=corp,DC=example"));
    EXPECT_EQ(base.withDn(QStringLiteral("CN=Smith/Jones,OU=A,DC=corp,DC=example")).toString(),
              QStringLiteral("GC://dc1:3268/CN=Smith\\/Jones,OU=A,DC=corp,DC=example"));
    const AdsPath serverless = *AdsPath::parse(QStringLiteral("LDAP://DC=corp"));
    // A base without a server gives results without one.
    EXPECT_EQ(serverless.withDn(QStringLiteral("CN=x,DC=corp")).toString(), QStringLiteral("LDAP://CN=x,DC=corp"));
    // A result path parses back to the server's DN.
    const AdsPath again = *AdsPath::parse(base.withDn(QStringLiteral("CN=a/b\\,c,DC=x")).toString());
    // The path text holds "CN=a\/b\,c": the slash gains its backslash on the way out and loses it
    // on parsing, while the DN's own "\," passes through both steps untouched.
    EXPECT_EQ(again.dn(), QStringLiteral("CN=a/b\\,c,DC=x"));
}

} // namespace
