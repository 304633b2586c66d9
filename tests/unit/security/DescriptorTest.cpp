/*
 * Tests reading security descriptors from bytes, writing them back, and keeping their meaning
 * through edits. Two hex fixtures drive the work: one with a regular layout, and one with shared,
 * padded and leftover bytes. An unedited descriptor must come back byte for byte, whereas an
 * edited one keeps its layout if the change fits and is otherwise laid out again with equal
 * content. Malformed input and lists that cannot be written must fail with an error text instead
 * of a partial result. Several tests patch fixtures at fixed offsets, so changing a fixture's
 * layout means reworking those offsets too.
 */
#include "platform/security/SecurityDescriptor.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the fixtures are just
// grouping.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// A descriptor as a directory returns it: header, DACL, then owner and group.
const char* const directoryStyle =
    "01 00 04 84  80000000 90000000 00000000 14000000"   // rev, sbz1, control 0x8404, offsets
    // DACL: revision 4, size 0x6c, 3 entries
    "04 00 6c00 0300 0000"
    // allow-object, container-inherit, control access, object type Send-As, user ...-1104
    "05 02 3800 00010000 01000000 541a72ab2f1ed011981900aa0040529b"
    "01 05 000000000005 15000000 01000000 02000000 03000000 50040000"
    // allow Everyone read control | list | read property
    "00 00 1400 14000200 01 01 000000000001 00000000"
    // a callback entry, kept as bytes: mask, SID, application data
    "09 00 1800 00010000 01 01 000000000001 00000000 61727478"
    // owner S-1-5-32-544, group S-1-5-18
    "01 02 000000000005 20000000 20020000"
    "01 01 000000000005 12000000";

// Owner and group share bytes, a gap before the DACL, padding inside an entry and the list, and
// bytes after the last part.
const char* const unusualLayout =
    "01 00 14 80  14000000 14000000 24000000 30000000"
    "01 02 000000000005 20000000 20020000"               // owner = group
    "04 00 0800 0000 0000"                               // empty SACL
    "deadbeef"                                           // gap
    "02 00 2400 0100 0000"                               // DACL of 0x24 bytes
    "01 03 1800 00010000 01 01 000000000001 00000000 cafebabe"   // deny, 4 extra bytes
    "11223344"                                           // inside AclSize, after the entry
    "eeee";

const Guid sendAs = *Guid::fromString(u"ab721a54-1e2f-11d0-9819-00aa0040529b");

} // namespace

TEST(SecurityDescriptor, ReadsADirectoryDescriptor)
{
    const auto sd = SecurityDescriptor::parse(hex(directoryStyle));
    // Stops the test here on a failed parse, since the lines below dereference the result.
    ASSERT_TRUE(sd);
    EXPECT_EQ(sd->control, SdControl::SelfRelative | SdControl::DaclAutoInherited | SdControl::DaclPresent);
    EXPECT_EQ(sd->owner, wellknown::builtinAdministrators());
    EXPECT_EQ(sd->group, wellknown::localSystem());
    // The SACL offset in the header is 0, which reads as no SACL, unlike the empty but present one
    // in unusualLayout.
    EXPECT_FALSE(sd->sacl);
    ASSERT_TRUE(sd->dacl);
    EXPECT_FALSE(sd->daclAllowsEverything());
    const auto& aces = sd->dacl->aces;
    ASSERT_EQ(aces.size(), 3u);

    EXPECT_EQ(aces[0].type(), AceType::AccessAllowedObject);
    EXPECT_TRUE(aces[0].isAllow());
    EXPECT_TRUE(aces[0].isObjectAce());
    EXPECT_EQ(aces[0].flags(), AceFlag::ContainerInherit);
    EXPECT_EQ(aces[0].mask(), AccessRight::DsControlAccess);
    EXPECT_EQ(aces[0].objectType(), sendAs);
    // The entry's object flags are 1, so a single GUID is stored and the SID follows it directly.
    EXPECT_FALSE(aces[0].inheritedObjectType());
    EXPECT_EQ(aces[0].sid().toString(), "S-1-5-21-1-2-3-1104");

    EXPECT_EQ(aces[1].type(), AceType::AccessAllowed);
    EXPECT_EQ(aces[1].sid(), wellknown::everyone());
    EXPECT_EQ(aces[1].mask(), 0x00020014u);

    EXPECT_TRUE(aces[2].isOpaque());
    EXPECT_FALSE(aces[2].isAllow());
    EXPECT_EQ(aces[2].type(), AceType::AccessAllowedCallback);
    // The entry is 0x18 = 24 bytes long; without its 4-byte header 20 remain, covering mask, SID
    // and application data.
    EXPECT_EQ(aces[2].opaqueBody().size(), 20);
}

TEST(SecurityDescriptor, WritesBackTheBytesItRead)
{
    for (const char* fixture : {directoryStyle, unusualLayout}) {
        const QByteArray bytes = hex(fixture);
        const auto sd = SecurityDescriptor::parse(bytes);
        ASSERT_TRUE(sd);
        // Holds for unusualLayout too, so the gap, the padding and the trailing bytes have to
        // survive a parse.
        EXPECT_EQ(sd->toBytes(), bytes);
        // The compact form holds the same content.
        const QByteArray compact = sd->toCompactBytes();
        const auto again = SecurityDescriptor::parse(compact);
        ASSERT_TRUE(again);
        // Equality is about content: the compact form may place the parts elsewhere and still has
        // to compare equal.
        EXPECT_EQ(*again, *sd);
        EXPECT_EQ(again->toBytes(), compact);
    }
    const auto odd = SecurityDescriptor::parse(hex(unusualLayout));
    EXPECT_EQ(odd->owner, odd->group);
    // Guards the difference between a SACL with no entries and no SACL at all.
    EXPECT_TRUE(odd->sacl && odd->sacl->aces.empty());
    EXPECT_EQ(odd->dacl->revision, Acl::Revision);
    // The entry claims 0x18 = 24 bytes but header, mask and SID take 4 + 4 + 12 = 20, so the last
    // 4 are kept as extra bytes.
    EXPECT_EQ(odd->dacl->aces[0].extraBytes(), hex("cafebabe"));
}

TEST(SecurityDescriptor, ChangedPartsKeepTheLayoutWhenTheyFit)
{
    const QByteArray bytes = hex(directoryStyle);
    auto sd = *SecurityDescriptor::parse(bytes);
    // A new mask leaves the entry's size alone, so the change can be written in place.
    sd.dacl->aces[1].setMask(0x00020094);
    QByteArray expected = bytes;
    // Descriptor header 20, list header 8, first entry 56 and the second entry's own header 4 give
    // offset 88, the low byte of its little-endian mask. 0x14 becoming 0x94 is the one byte that
    // may differ.
    expected[0x14 + 8 + 0x38 + 4] = char(0x94);
    EXPECT_EQ(sd.toBytes(), expected);

    // A new entry no longer fits: the whole descriptor is laid out afresh and reads back the same.
    sd.dacl->aces.insert(sd.dacl->aces.begin(),
                         Ace::deniedObject(wellknown::everyone(), AccessRight::DsControlAccess, 0, sendAs));
    const auto grown = SecurityDescriptor::parse(sd.toBytes());
    ASSERT_TRUE(grown);
    EXPECT_EQ(*grown, sd);
    EXPECT_EQ(grown->dacl->aces.front().type(), AceType::AccessDeniedObject);

    // Shared bytes are never written over with different content.
    auto odd = *SecurityDescriptor::parse(hex(unusualLayout));
    // Owner and group both point at offset 0x14. The new group SID is 12 bytes and would fit the
    // 16 there, so size alone cannot decide: writing it in place would change the owner as well.
    odd.group = wellknown::localSystem();
    const auto rewritten = SecurityDescriptor::parse(odd.toBytes());
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->owner, wellknown::builtinAdministrators());
    EXPECT_EQ(rewritten->group, wellknown::localSystem());
}

TEST(SecurityDescriptor, NullAbsentAndEmptyDaclsDiffer)
{
    SecurityDescriptor absent;
    absent.owner = wellknown::builtinAdministrators();
    absent.group = wellknown::localSystem();
    EXPECT_TRUE(absent.daclAllowsEverything());

    SecurityDescriptor null = absent;
    // Sets the Present bit without a list, which allows everything just as an absent DACL does but
    // must stay distinct when written and read back.
    null.setDacl(std::nullopt);
    EXPECT_TRUE(null.daclPresent());
    EXPECT_TRUE(null.daclAllowsEverything());

    SecurityDescriptor empty = absent;
    // A present list with no entries is the opposite case: it allows nothing.
    empty.setDacl(Acl{});
    EXPECT_FALSE(empty.daclAllowsEverything());

    for (const auto* sd : {&absent, &null, &empty}) {
        const auto back = SecurityDescriptor::parse(sd->toBytes());
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, *sd);
        EXPECT_EQ(back->daclAllowsEverything(), sd->daclAllowsEverything());
    }
}

TEST(SecurityDescriptor, MalformedBytesGiveAnError)
{
    const QByteArray good = hex(directoryStyle);
    // Overwrites as many bytes as it is given, so the length and all other offsets stay valid and
    // a case fails for its own defect alone.
    auto patched = [&good](qsizetype at, const char* bytes) {
        QByteArray b = good;
        const QByteArray p = hex(bytes);
        b.replace(at, p.size(), p);
        return b;
    };
    // The list starts at 0x14 and its first entry at 0x1c. The numbers sit close to the limits: a
    // list size of 0x89 ends at 0x9d, one byte past the 0x9c available, and an entry size of 0x70
    // ends at 0x8c, beyond the list's end at 0x80. In the first entry the SID starts at 4 + 4 + 4
    // + 16 = 28, hence the last two offsets.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"header cut short", good.left(19)},
        {"revision 2", patched(0, "02")},
        {"absolute form", patched(2, "0404")},
        {"owner offset inside the header", patched(4, "10000000")},
        {"owner offset at the end", patched(4, "9c000000")},
        {"owner offset far past the end", patched(4, "ffffffff")},
        {"group SID cut by the end", good.left(good.size() - 1)},
        {"DACL size past the end", patched(0x14 + 2, "8900")},
        {"DACL size below its header", patched(0x14 + 2, "0400")},
        {"DACL revision 3", patched(0x14, "03")},
        {"more entries than the list holds", patched(0x14 + 4, "0400")},
        {"entry shorter than its header", patched(0x1c + 2, "0200")},
        {"entry past the list", patched(0x1c + 2, "7000")},
        {"object entry too short for its GUIDs", patched(0x1c + 2, "1800")},
        {"entry SID with a bad revision", patched(0x1c + 28, "02")},
        {"entry SID claiming 15 sub-authorities", patched(0x1c + 29, "0f")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that a message from an earlier case cannot satisfy the check
        // for this one.
        QString error;
        EXPECT_FALSE(SecurityDescriptor::parse(c.bytes, &error));
        EXPECT_FALSE(error.isEmpty());
    }
    // No cut of the descriptor reads as valid.
    for (qsizetype n = 0; n < good.size(); ++n)
        EXPECT_FALSE(SecurityDescriptor::parse(good.left(n))) << n;
}

TEST(Acl, WritingRefusesAListTooLargeForItsSizeField)
{
    Acl acl;
    const Sid sid = *Sid::fromString(u"S-1-5-21-1-2-3-4-5");
    // Grows by one entry at a time and stops at the first size over the limit, so the boundary
    // itself is tested. An entry here takes 40 bytes: 4 for the header, 4 for the mask and 32 for
    // a SID with six sub-authorities.
    while (acl.byteSize() <= Acl::MaxSize)
        acl.aces.push_back(Ace::allowed(sid, 1));
    QString error;
    EXPECT_TRUE(acl.toBytes(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    SecurityDescriptor sd;
    sd.setDacl(acl);
    // The failure carries through to the descriptor, which yields no bytes at all instead of one
    // with a wrong list size.
    EXPECT_TRUE(sd.toBytes().isEmpty());
}
