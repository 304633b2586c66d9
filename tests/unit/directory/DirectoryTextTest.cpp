/*
 * Exercises the text functions that put values into LDAP filters and DNs and take DNs apart again.
 * Escaping is checked against exact strings, then reversed and fed to the splitter, since an
 * escaped value is only right if the parser sees one component. The last test compares whole DNs,
 * where different spellings of the same entry have to match. The functions are called with text
 * alone and need no server.
 */
#include "Printers.h"
#include "platform/directory/DirectoryText.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TEST(FilterEscaping, SpecialCharactersCannotChangeTheFilter)
{
    // A filter's special characters become a backslash and two lower-case hex digits, so "a*)("
    // turns into "a\2a\29\28" and can neither close the term nor act as a wildcard. '=' and
    // non-ASCII letters stay as they are, and an empty value stays empty.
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
    // Every byte is written as hex, even one that would be printable: 20 is a blank and still
    // becomes "\20". The digits are upper case here, unlike those of the text form above.
    EXPECT_EQ(escapeFilterBytes(sid), QStringLiteral("\\01\\02\\00\\00\\00\\00\\00\\05\\20\\00\\00\\00\\20\\02\\00\\00"));
    EXPECT_EQ(escapeFilterBytes(QByteArray::fromHex("ff2a")), QStringLiteral("\\FF\\2A"));
}

TEST(DnEscaping, ValuesRoundTrip)
{
    // Position matters for two characters: '#' is escaped only in front, and blanks only at the
    // ends, so "mid#dle" and "John Smith" are unchanged. '/' is left alone because it has no
    // meaning in a DN; AdsPath escapes it for paths.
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
        // The blanks before and after the comma are padding and must go, while the escaped blank
        // that ends " both " belongs to the value and must stay.
        ASSERT_EQ(rdns.size(), 2);
        EXPECT_EQ(rdnValue(rdns.first()), c.value);
    }
}

TEST(DnEscaping, HexEscapesAreUtf8)
{
    // "\C3\BC" is one letter in two bytes, so neighbouring hex escapes have to be collected before
    // they are decoded; one at a time they would give two wrong characters. "\2C" is the comma.
    EXPECT_EQ(unescapeDnValue(QStringLiteral("M\\C3\\BCller\\2C Hans")), QStringLiteral("Müller, Hans"));
}

TEST(DnParts, SplitFirstParentAndDomain)
{
    const QString dn = QStringLiteral("CN=Smith\\, John,OU=Sales \\+ Ops, DC=corp,DC=example");
    // The parts keep their escapes, so they can be joined again; only the blank after the
    // separator is dropped. rdnValue is the step that unescapes.
    EXPECT_EQ(splitDn(dn), QStringList({QStringLiteral("CN=Smith\\, John"), QStringLiteral("OU=Sales \\+ Ops"),
                                        QStringLiteral("DC=corp"), QStringLiteral("DC=example")}));
    EXPECT_EQ(firstRdn(dn), QStringLiteral("CN=Smith\\, John"));
    EXPECT_EQ(rdnValue(firstRdn(dn)), QStringLiteral("Smith, John"));
    // Joined with plain commas: the blank before DC=corp in the input does not come back.
    EXPECT_EQ(parentDn(dn), QStringLiteral("OU=Sales \\+ Ops,DC=corp,DC=example"));
    // The topmost component has no parent, which is reported as an empty string.
    EXPECT_EQ(parentDn(QStringLiteral("DC=example")), QString());
    EXPECT_EQ(domainDnOf(dn), QStringLiteral("DC=corp,DC=example"));
    EXPECT_EQ(dnsNameOfDomainDn(domainDnOf(dn)), QStringLiteral("corp.example"));
    EXPECT_TRUE(splitDn(QString()).isEmpty());
    EXPECT_EQ(firstRdn(QString()), QString());
    // A DC= component above a non-DC one is not part of the domain.
    EXPECT_EQ(domainDnOf(QStringLiteral("CN=x,DC=a,OU=b,DC=c")), QStringLiteral("DC=c"));
}

TEST(DnComparison, SameEntryWithinAndChild)
{
    // The base holds an escaped semicolon, which can also be written "\3B" or "\3b". Comparing raw
    // text would therefore miss entries that are equal.
    const QString base = QStringLiteral("OU=Semi\\;Colon,DC=corp,DC=example");
    // The three answers depend on each other: the same entry counts as within but not as a child,
    // a direct child is within as well, and a grandchild is within only. An entry sharing just the
    // tail of the text is none of these.
    const struct {
        const char* why;
        QString dn;
        bool same, within, child;
    } cases[] = {
        {"the base as written", base, true, true, false},
        {"other case, hex escape, blanks", QStringLiteral("ou=semi\\3Bcolon , dc=CORP,DC=example"), true, true, false},
        {"a child", QStringLiteral("CN=Smith\\, John,") + base, false, true, true},
        {"a child in the server's escaping", QStringLiteral("CN=Smith\\2C John,ou=SEMI\\3bCOLON,DC=corp,DC=example"), false,
         true, true},
        {"a grandchild", QStringLiteral("CN=x,OU=y,") + base, false, true, false},
        {"the parent", QStringLiteral("DC=corp,DC=example"), false, false, false},
        {"a sibling whose name the base's ends with", QStringLiteral("CN=a,OU=Colon,DC=corp,DC=example"), false, false,
         false},
        {"an escaped comma is no separator", QStringLiteral("CN=a\\,OU=Semi\\;Colon,DC=corp,DC=example"), false, false,
         false},
        {"non-ASCII in either form", QStringLiteral("CN=M\\C3\\BCller,") + base, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // The base is the second argument in these calls; dnWithin and dnIsChildOf would answer
        // differently with the two exchanged.
        EXPECT_EQ(sameDn(c.dn, base), c.same);
        EXPECT_EQ(dnWithin(c.dn, base), c.within);
        EXPECT_EQ(dnIsChildOf(c.dn, base), c.child);
    }
    // Case is ignored beyond ASCII too: the escaped "ü" has to match "Ü".
    EXPECT_TRUE(sameDn(QStringLiteral("CN=M\\C3\\BCller,DC=x"), QString::fromUtf8("cn=MÜLLER,dc=X")));
    // A multi-valued RDN compares without regard to the order of its parts, and an escaped '+' is no separator.
    EXPECT_TRUE(sameDn(QStringLiteral("CN=a+UID=b,DC=x"), QStringLiteral("uid=B+cn=A,DC=x")));
    // With the plus escaped, the left side is one CN whose value is "a+UID=b"; the right side has
    // two parts, CN and UID.
    EXPECT_FALSE(sameDn(QStringLiteral("CN=a\\+UID=b,DC=x"), QStringLiteral("CN=a+UID=b,DC=x")));
}

} // namespace
