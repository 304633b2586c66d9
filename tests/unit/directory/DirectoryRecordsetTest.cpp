/*
 * Follows a directory entry from its raw attribute values to the rows callers read. A sample entry
 * is built by hand, checked for the values computed from its DN and attributes, and then passed
 * through toRecordset to check column order and value types. A separate test checks the encoded
 * bytes of the security-descriptor flags control.
 */
#include "Printers.h"
#include "platform/directory/DirectoryRecordset.h"
#include "platform/directory/LdapConnection.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The entry's path is derived from the search base by withDn, so it keeps the GC provider and the
// host dc1. The DN has an escaped comma in its first part, which catches code that splits at plain
// commas.
DirectoryEntry smith()
{
    const QString dn = QStringLiteral("CN=Smith\\, John,OU=Sales,DC=corp,DC=example");
    DirectoryEntry e(dn, AdsPath::parse(QStringLiteral("GC://dc1/DC=corp,DC=example"))->withDn(dn));
    e.addValues(QStringLiteral("mailNickname"), {"jsmith"});
    // Stored as raw bytes: guid() turns them into hex text, whereas the recordset hands them out
    // as they are.
    e.addValues(QStringLiteral("objectGUID"), {QByteArray::fromHex("00112233445566778899aabbccddeeff")});
    // Ordered from the general class to the specific one; className() is expected to give the
    // last, "user".
    e.addValues(QStringLiteral("objectClass"), {"top", "person", "organizationalPerson", "user"});
    e.addValues(QStringLiteral("canonicalName"), {"corp.example/Sales/Smith, John"});
    return e;
}

TEST(DirectoryEntry, BuildsTheComputedValues)
{
    const DirectoryEntry e = smith();
    EXPECT_EQ(e.adsPath(), QStringLiteral("GC://dc1/CN=Smith\\, John,OU=Sales,DC=corp,DC=example"));
    EXPECT_EQ(e.name(), QStringLiteral("CN=Smith\\, John"));
    // The parent begins after the first unescaped comma, so "\, John" stays with the name above.
    EXPECT_EQ(e.parentPath(), QStringLiteral("GC://dc1/OU=Sales,DC=corp,DC=example"));
    EXPECT_EQ(e.className(), QStringLiteral("user"));
    EXPECT_EQ(e.guid(), QStringLiteral("00112233445566778899aabbccddeeff"));
    // Attribute names are found regardless of case: stored as mailNickname, asked for in capitals.
    EXPECT_EQ(e.firstString(QStringLiteral("MAILNICKNAME")), QStringLiteral("jsmith"));
}

TEST(DirectoryRecordset, ColumnsInOrderWithTypedValues)
{
    const QStringList columns = {QStringLiteral("AdsPath"), QStringLiteral("mailNickname"), QStringLiteral("givenName"),
                                 QStringLiteral("objectGUID"), QStringLiteral("canonicalName")};
    Recordset rs = toRecordset({smith()}, columns);
    ASSERT_EQ(rs.recordCount(), 1);
    // The requested columns decide names and order, including givenName, which the entry does not
    // have.
    EXPECT_EQ(rs.fieldNames(), columns);
    EXPECT_EQ(rs.value(0).toString(), QStringLiteral("GC://dc1/CN=Smith\\, John,OU=Sales,DC=corp,DC=example"));
    EXPECT_EQ(rs.value(1).toString(), QStringLiteral("jsmith"));
    EXPECT_TRUE(rs.value(2).isNull());  // absent attribute
    EXPECT_EQ(rs.value(3).typeId(), QMetaType::QByteArray);
    EXPECT_EQ(rs.value(3).toByteArray(), QByteArray::fromHex("00112233445566778899aabbccddeeff"));
    // Multi-valued in the schema: a list even with one value.
    ASSERT_EQ(rs.value(4).typeId(), QMetaType::QVariantList);
    EXPECT_EQ(rs.value(4).toList().first().toString(), QStringLiteral("corp.example/Sales/Smith, John"));
}

TEST(SdFlagsControl, EncodesTheFlagsAsABerSequence)
{
    const LdapControl c = sdFlagsControl(sdflags::Dacl);
    EXPECT_EQ(c.oid, QByteArray("1.2.840.113556.1.4.801"));
    // An LDAP server that does not support a critical control must refuse the request instead of
    // ignoring the control.
    EXPECT_TRUE(c.critical);
    // BER reads as 30 03, a sequence of three bytes, then 02 01 04, a one-byte integer holding the
    // flags. Combined flags are or-ed into the same integer, so only the last byte changes, from
    // 04 to 07 below.
    EXPECT_EQ(c.value, QByteArray::fromHex("3003020104"));
    EXPECT_EQ(sdFlagsControl(sdflags::Owner | sdflags::Group | sdflags::Dacl).value, QByteArray::fromHex("3003020107"));
}

} // namespace
