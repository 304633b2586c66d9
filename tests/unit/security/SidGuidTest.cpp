/*
 * Checks that SIDs and GUIDs convert between text and bytes in both directions, and that malformed
 * input gives no value instead of a partly read one. Byte input is written as hex text, which one
 * helper decodes, and the longer case lists are tables walked in a loop whose trace names the
 * failing entry. The tests share no state, so their order does not matter.
 */
#include "platform/security/Guid.h"
#include "platform/security/Sid.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// fromHex skips characters that are not hex digits, so spaces can set off the fields. A mistyped
// letter is skipped too, which shortens the bytes without any complaint.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

} // namespace

TEST(Sid, TextAndBytesAgree)
{
    // The bytes are a revision, a count of sub-authorities, a six-byte big-endian authority, then
    // four little-endian bytes per sub-authority: 544 is 0x220, so it is stored as 20020000. An
    // authority too large for 32 bits is written in hex, and a SID with no sub-authorities is just
    // the 8-byte header.
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"S-1-1-0", "01 01 000000000001 00000000"},
        {"S-1-5-11", "01 01 000000000005 0b000000"},
        {"S-1-5-32-544", "01 02 000000000005 20000000 20020000"},
        {"S-1-5-21-1004336348-1177238915-682003330-512",
         "01 05 000000000005 15000000 dcf4dc3b 833d2b46 828ba628 00020000"},
        {"S-1-0x123456789ABC-7", "01 01 123456789abc 07000000"},
        {"S-1-5", "01 00 000000000005"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fromText = Sid::fromString(QString::fromLatin1(c.text));
        // Stops before an empty result is dereferenced; it also leaves the whole test, so later
        // cases are not tried.
        ASSERT_TRUE(fromText);
        EXPECT_EQ(fromText->toBytes(), hex(c.bytes));
        EXPECT_EQ(fromText->byteLength(), hex(c.bytes).size());
        const auto fromBytes = Sid::fromBytes(hex(c.bytes));
        ASSERT_TRUE(fromBytes);
        EXPECT_EQ(fromBytes->toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(*fromBytes, *fromText);
    }
    EXPECT_EQ(wellknown::builtinAdministrators().toString(), "S-1-5-32-544");
    EXPECT_EQ(wellknown::everyone().toString(), "S-1-1-0");
    EXPECT_EQ(wellknown::authenticatedUsers().toString(), "S-1-5-11");
    EXPECT_EQ(Sid::fromString(u"s-1-5-18"), wellknown::localSystem());
    EXPECT_NE(wellknown::builtinAdministrators(), wellknown::builtinUsers());
}

TEST(Sid, MalformedTextIsRefused)
{
    // The numeric cases sit one past each limit: 4294967296 is 2^32, 281474976710656 is 2^48, and
    // the last text has 16 sub-authorities. Hex, accepted for a large authority, is refused for a
    // sub-authority.
    for (const char* text : {"", "S-1", "S-2-5-32", "X-1-5", "S-1-5-", "S-1--5", "S-1-5-x", " S-1-5-1", "S-1-5-+1",
                             "S-1-5-4294967296", "S-1-281474976710656", "S-1-5-0x20",
                             "S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Sid::fromString(QString::fromLatin1(text)));
    }
    // The largest values that fit: a sub-authority of 2^32 - 1, and 15 sub-authorities.
    EXPECT_TRUE(Sid::fromString(u"S-1-5-4294967295"));
    EXPECT_TRUE(Sid::fromString(u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15"));
}

TEST(Sid, MalformedBytesGiveAnError)
{
    // In order: nothing, a header cut to 7 bytes, revision 2, a count of 16, and a second
    // sub-authority that is one byte short.
    for (const char* bytes : {"", "01 01 0000000000", "02 01 000000000005 0b000000", "01 10 000000000005",
                              "01 02 000000000005 20000000 200200"}) {
        SCOPED_TRACE(bytes);
        QString error;
        EXPECT_FALSE(Sid::fromBytes(hex(bytes), nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // A SID read from the front of longer bytes reports how much it took.
    qsizetype used = 0;
    EXPECT_TRUE(Sid::fromBytes(hex("01 01 000000000001 00000000 ffff"), &used));
    // 8 header bytes plus 4 for the single sub-authority; the trailing ffff is left unread.
    EXPECT_EQ(used, 12);
}

TEST(Sid, RidAppendsWithinTheLimit)
{
    const auto domain = *Sid::fromString(u"S-1-5-21-1-2-3");
    EXPECT_EQ(domain.withRid(500)->toString(), "S-1-5-21-1-2-3-500");
    // Already at 15 sub-authorities, so one more must give an empty result.
    auto full = *Sid::fromString(u"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15");
    EXPECT_FALSE(full.withRid(1));
}

TEST(Guid, WireLayoutAndText)
{
    // The first three fields are little-endian, so 40fc296b reads as 6B29FC40 and 47ca as CA47;
    // the last eight bytes keep their order.
    const QByteArray bytes = hex("40fc296b47ca6710b31d00dd010662da");
    const auto guid = Guid::fromBytes(bytes);
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->toString(), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(guid->toUuidString(), "6b29fc40-ca47-1067-b31d-00dd010662da");
    EXPECT_EQ(guid->data1(), 0x6B29FC40u);
    EXPECT_EQ(guid->data2(), 0xCA47u);
    EXPECT_EQ(guid->data3(), 0x1067u);
    EXPECT_EQ(guid->toByteArray(), bytes);
    EXPECT_EQ(Guid::fromString(u"{6b29fc40-CA47-1067-b31d-00dd010662da}"), guid);
    EXPECT_EQ(Guid::fromString(u"6B29FC40-CA47-1067-B31D-00DD010662DA"), guid);
    // Byte order text does not swap the first three fields.
    EXPECT_EQ(guidToByteOrderHex(*guid), "40fc296b47ca6710b31d00dd010662da");
    EXPECT_EQ(guidFromByteOrderHex(u"40FC296B47CA6710B31D00DD010662DA"), guid);
    EXPECT_TRUE(Guid().isNull());
    EXPECT_FALSE(guid->isNull());
}

TEST(Guid, MalformedInputIsRefused)
{
    // 15 and then 17 bytes: unlike a SID, a GUID must have exactly 16, and extra bytes are not
    // tolerated.
    EXPECT_FALSE(Guid::fromBytes(hex("40fc296b47ca6710b31d00dd010662")));
    EXPECT_FALSE(Guid::fromBytes(hex("40fc296b47ca6710b31d00dd010662daff")));
    // The last text has the right length and digits but a hyphen two places late, so a length
    // check alone would let it through.
    for (const char* text : {"", "{6B29FC40-CA47-1067-B31D-00DD010662DA", "6B29FC40-CA47-1067-B31D-00DD010662DA}",
                             "(6B29FC40-CA47-1067-B31D-00DD010662DA)", "6B29FC40CA47-1067-B31D-00DD010662DAXX",
                             "6B29FC40-CA47-1067-B31D-00DD010662DG", "{6B29FC40-CA47-1067-B31D00-DD010662DA}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Guid::fromString(QString::fromLatin1(text)));
    }
    for (const char* text : {"", "40fc296b47ca6710b31d00dd010662d", "40fc296b47ca6710b31d00dd010662da0",
                             "40fc296b47ca6710b31d00dd010662dz", "{40fc296b47ca6710b31d00dd010662da}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(guidFromByteOrderHex(QString::fromLatin1(text)));
    }
}
