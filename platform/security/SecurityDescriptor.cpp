/*
 * Parses a self-relative security descriptor into owner, group and two access lists, and writes it
 * back with as little movement as possible. parse records where each part lay and keeps a copy of
 * the input. toBytes patches the parts into that copy when each still fits its old place, and
 * otherwise hands over to toCompactBytes, which lays out everything anew. A descriptor that was
 * never parsed has no copy and goes straight to the compact form.
 */
#include "platform/security/SecurityDescriptor.h"

#include "platform/security/ByteReader.h"

#include <array>

namespace platform {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

struct Encoded {
    bool present = false;
    QByteArray bytes;
};

// Treats the parts as half-open ranges, so 20..48 and 48..60 only touch and do not overlap. Offset
// 0 marks an absent part, which overlaps nothing.
bool overlap(qsizetype aOffset, qsizetype aSize, qsizetype bOffset, qsizetype bSize)
{
    return aOffset && bOffset && aOffset < bOffset + bSize && bOffset < aOffset + aSize;
}

} // namespace

std::optional<SecurityDescriptor> SecurityDescriptor::parse(QByteArrayView bytes, QString* error)
{
    detail::ByteReader in(bytes);
    SecurityDescriptor sd;
    std::uint8_t revision = 0;
    std::uint32_t ownerOffset = 0, groupOffset = 0, saclOffset = 0, daclOffset = 0;
    if (!in.u8(revision) || !in.u8(sd.resourceManagerControl) || !in.u16(sd.control) || !in.u32(ownerOffset)
        || !in.u32(groupOffset) || !in.u32(saclOffset) || !in.u32(daclOffset)) {
        setError(error, QStringLiteral("descriptor of %1 bytes is shorter than its 20-byte header").arg(bytes.size()));
        return std::nullopt;
    }
    if (revision != 1) {
        setError(error, QStringLiteral("descriptor revision %1 is not 1").arg(revision));
        return std::nullopt;
    }
    if (!(sd.control & SdControl::SelfRelative)) {
        setError(error, QStringLiteral("descriptor is not in self-relative form"));
        return std::nullopt;
    }

    auto locate = [&](const char* what, std::uint32_t offset, QByteArrayView& part) {
        // An offset equal to the input size is refused as well, since no byte of the part would be
        // there. The lower bound keeps a part from being read out of the header.
        if (offset < std::uint32_t(HeaderSize) || offset >= std::uint64_t(bytes.size())) {
            setError(error, QStringLiteral("%1 offset %2 lies outside the %3 bytes past the header")
                                .arg(QLatin1String(what)).arg(offset).arg(bytes.size()));
            return false;
        }
        // The slice runs to the end of the input because the header gives no part sizes; the SID
        // or ACL parser reports how much it used.
        part = bytes.sliced(offset);
        return true;
    };
    auto readSid = [&](const char* what, std::uint32_t offset, std::optional<Sid>& out, Placement& at) {
        if (!offset)
            return true;
        QByteArrayView part;
        if (!locate(what, offset, part))
            return false;
        QString sidError;
        out = Sid::fromBytes(part, &at.size, &sidError);
        if (!out) {
            setError(error, QLatin1String(what) + QStringLiteral(": ") + sidError);
            return false;
        }
        // Set only once the part has been read, so a nonzero offset and a filled optional go
        // together. toBytes relies on this to notice parts added or removed later.
        at.offset = offset;
        return true;
    };
    auto readAcl = [&](const char* what, std::uint32_t offset, std::optional<Acl>& out, Placement& at) {
        // A zero offset means no list, whatever the control bits say. The Present bit is not
        // consulted here.
        if (!offset)
            return true;
        QByteArrayView part;
        if (!locate(what, offset, part))
            return false;
        QString aclError;
        out = Acl::parse(part, &at.size, &aclError);
        if (!out) {
            setError(error, QLatin1String(what) + QStringLiteral(": ") + aclError);
            return false;
        }
        at.offset = offset;
        return true;
    };
    if (!readSid("owner", ownerOffset, sd.owner, sd.m_ownerAt) || !readSid("group", groupOffset, sd.group, sd.m_groupAt)
        || !readAcl("SACL", saclOffset, sd.sacl, sd.m_saclAt) || !readAcl("DACL", daclOffset, sd.dacl, sd.m_daclAt))
        return std::nullopt;

    // Compares each pair once. Owner and group may both point at the same SID, for example, and
    // that is accepted but remembered for writing.
    const std::array<const Placement*, 4> parts{&sd.m_ownerAt, &sd.m_groupAt, &sd.m_saclAt, &sd.m_daclAt};
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j)
            if (overlap(parts[i]->offset, parts[i]->size, parts[j]->offset, parts[j]->size))
                sd.m_overlapping = true;
    sd.m_original = bytes.toByteArray();
    return sd;
}

QByteArray SecurityDescriptor::toBytes(QString* error) const
{
    if (m_original.isEmpty())
        return toCompactBytes(error);

    // The parts in header order, each with where it was read.
    Encoded owner{bool(this->owner), this->owner ? this->owner->toBytes() : QByteArray()};
    Encoded group{bool(this->group), this->group ? this->group->toBytes() : QByteArray()};
    Encoded sacl{bool(this->sacl), {}};
    Encoded dacl{bool(this->dacl), {}};
    // A written ACL has at least its 8-byte header, so an empty result means failure, and
    // Acl::toBytes has already filled in the error.
    if (this->sacl && (sacl.bytes = this->sacl->toBytes(error)).isEmpty())
        return {};
    if (this->dacl && (dacl.bytes = this->dacl->toBytes(error)).isEmpty())
        return {};
    const std::array<std::pair<const Encoded*, const Placement*>, 4> parts{
        std::pair{&owner, &m_ownerAt}, {&group, &m_groupAt}, {&sacl, &m_saclAt}, {&dacl, &m_daclAt}};

    // Write into the old layout when every part still fills exactly the place it had. Parts that
    // share bytes may only be written back unchanged.
    for (const auto& [part, at] : parts) {
        // Presence and size must both match the old layout. A 64-byte DACL that gains a 36-byte
        // entry becomes 100 bytes and forces the compact form, while a changed mask keeps the size
        // and is patched in place.
        if (part->present != (at->offset != 0) || (part->present && part->bytes.size() != at->size))
            return toCompactBytes(error);
        if (m_overlapping && part->present && part->bytes != QByteArrayView(m_original).sliced(at->offset, at->size))
            return toCompactBytes(error);
    }
    // Starting from the copy keeps the header offsets as well as any bytes between or after the
    // parts.
    QByteArray out = m_original;
    out[0] = char(1);
    out[1] = char(resourceManagerControl);
    // control is a public field, so the bit is forced on here; parse would refuse the output
    // without it.
    detail::putU16(out, 2, control | SdControl::SelfRelative);
    for (const auto& [part, at] : parts)
        if (part->present)
            out.replace(at->offset, at->size, part->bytes);
    return out;
}

QByteArray SecurityDescriptor::toCompactBytes(QString* error) const
{
    QByteArray saclBytes, daclBytes;
    if (sacl && (saclBytes = sacl->toBytes(error)).isEmpty())
        return {};
    if (dacl && (daclBytes = dacl->toBytes(error)).isEmpty())
        return {};
    // Zero-filled so that the offset field of an absent part stays 0, which parse reads as not
    // there.
    QByteArray out(HeaderSize, '\0');
    out[0] = char(1);
    out[1] = char(resourceManagerControl);
    detail::putU16(out, 2, control | SdControl::SelfRelative);
    auto place = [&](qsizetype headerField, bool present, const QByteArray& bytes) {
        if (!present)
            return;
        // The offset has to be taken before the append, while the array's size is still the start
        // of the new part.
        detail::putU32(out, headerField, std::uint32_t(out.size()));
        out.append(bytes);
    };
    // The first argument is the header field that receives the offset. With no SACL, a 64-byte
    // DACL and a 28-byte owner, the DACL lands at 20, the owner at 84 and the group at 112.
    place(12, bool(sacl), saclBytes);
    place(16, bool(dacl), daclBytes);
    place(4, bool(owner), owner ? owner->toBytes() : QByteArray());
    place(8, bool(group), group ? group->toBytes() : QByteArray());
    return out;
}

void SecurityDescriptor::setDacl(std::optional<Acl> list)
{
    // Passing no value makes daclAllowsEverything() true. An Acl without entries is different: it
    // counts as a list and makes that false.
    dacl = std::move(list);
    control |= SdControl::DaclPresent;
}

bool SecurityDescriptor::operator==(const SecurityDescriptor& other) const
{
    // SelfRelative is masked in on both sides because writing forces it anyway. The saved input
    // and placements are left out, so a parsed descriptor can equal one built by hand.
    return resourceManagerControl == other.resourceManagerControl
           && (control | SdControl::SelfRelative) == (other.control | SdControl::SelfRelative) && owner == other.owner
           && group == other.group && sacl == other.sacl && dacl == other.dacl;
}

} // namespace platform
