#include "Printers.h"
#include "platform/directory/DirectoryText.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(FilterEscaping, SpecialCharactersCannotChangeTheFilter)
{
    const struct {
        QString value;
        QString escaped;
    } cases[] = {
        {QStringLiteral("smith"), QStringLiteral("smith")},
        {QStringLiteral("*"), QStringLiteral("\\2a")},
        {QStringLiteral("a*)(objectClass=*"), QStringLiteral("a\\2a\\29\\28objectClass=\\2a")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\5cslash")},
        {QString(QChar(0)) + QStringLiteral("x"), QStringLiteral("\\00x")},
        {QStringLiteral("Müller & Söhne"), QStringLiteral("Müller & Söhne")},
        {QString(), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(escapeFilterValue(c.value), c.escaped);
    }
}

TEST(FilterEscaping, BytesBecomeUpperCaseHexPairs)
{
    // S-1-5-32-544, the form a SID search uses.
    const QByteArray sid = QByteArray::fromHex("01020000000000052000000020020000");
    EXPECT_EQ(escapeFilterBytes(sid), QStringLiteral("\\01\\02\\00\\00\\00\\00\\00\\05\\20\\00\\00\\00\\20\\02\\00\\00"));
    EXPECT_EQ(escapeFilterBytes(QByteArray::fromHex("ff2a")), QStringLiteral("\\FF\\2A"));
}

TEST(DnEscaping, ValuesRoundTrip)
{
    const struct {
        QString value;
        QString escaped;
    } cases[] = {
        {QStringLiteral("John Smith"), QStringLiteral("John Smith")},
        {QStringLiteral("Smith, John"), QStringLiteral("Smith\\, John")},
        {QStringLiteral("a+b=c"), QStringLiteral("a\\+b\\=c")},
        {QStringLiteral("\"q\" <x>; y\\"), QStringLiteral("\\\"q\\\" \\<x\\>\\; y\\\\")},
        {QStringLiteral("#lead"), QStringLiteral("\\#lead")},
        {QStringLiteral("mid#dle"), QStringLiteral("mid#dle")},
        {QStringLiteral(" both "), QStringLiteral("\\ both\\ ")},
        {QStringLiteral("a/b"), QStringLiteral("a/b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(escapeDnValue(c.value), c.escaped);
        EXPECT_EQ(unescapeDnValue(c.escaped), c.value);
        // An escaped value is one RDN, whatever it holds.
        const QStringList rdns = splitDn(QStringLiteral("CN=") + c.escaped + QStringLiteral(" , DC=x"));
        ASSERT_EQ(rdns.size(), 2);
        EXPECT_EQ(rdnValue(rdns.first()), c.value);
    }
}

TEST(DnEscaping, HexEscapesAreUtf8)
{
    EXPECT_EQ(unescapeDnValue(QStringLiteral("M\\C3\\BCller\\2C Hans")), QStringLiteral("Müller, Hans"));
}

TEST(DnParts, SplitFirstParentAndDomain)
{
    const QString dn = QStringLiteral("CN=Smith\\, John,OU=Sales \\+ Ops, DC=corp,DC=example");
    EXPECT_EQ(splitDn(dn), QStringList({QStringLiteral("CN=Smith\\, John"), QStringLiteral("OU=Sales \\+ Ops"),
                                        QStringLiteral("DC=corp"), QStringLiteral("DC=example")}));
    EXPECT_EQ(firstRdn(dn), QStringLiteral("CN=Smith\\, John"));
    EXPECT_EQ(rdnValue(firstRdn(dn)), QStringLiteral("Smith, John"));
    EXPECT_EQ(parentDn(dn), QStringLiteral("OU=Sales \\+ Ops,DC=corp,DC=example"));
    EXPECT_EQ(parentDn(QStringLiteral("DC=example")), QString());
    EXPECT_EQ(domainDnOf(dn), QStringLiteral("DC=corp,DC=example"));
    EXPECT_EQ(dnsNameOfDomainDn(domainDnOf(dn)), QStringLiteral("corp.example"));
    EXPECT_TRUE(splitDn(QString()).isEmpty());
    EXPECT_EQ(firstRdn(QString()), QString());
    // A DC= component above a non-DC one is not part of the domain.
    EXPECT_EQ(domainDnOf(QStringLiteral("CN=x,DC=a,OU=b,DC=c")), QStringLiteral("DC=c"));
}

} // namespace
