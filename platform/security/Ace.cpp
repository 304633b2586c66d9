/*
 * Converts one access-control entry between its wire bytes and an object whose mask, trustee and
 * GUIDs can be read and changed. parse takes the 4-byte header first and confines all further
 * reads to the size stated there. Plain and object forms of allow and deny are split into fields,
 * while another type becomes an opaque entry that holds its raw body. m_body serves both cases,
 * since a decoded entry keeps there what follows its SID. byteSize and appendTo must agree on what
 * is written, because appendTo puts the result of byteSize into the header.
 */
#include "platform/security/Ace.h"

#include "platform/security/ByteReader.h"

namespace platform {

namespace {

// Selects the field-by-field path in parse. A type added here is read as mask plus SID unless
// parse, byteSize and appendTo also learn its layout.
bool decodedType(std::uint8_t type)
{
    return type == AceType::AccessAllowed || type == AceType::AccessDenied || type == AceType::AccessAllowedObject
           || type == AceType::AccessDeniedObject;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// Leaves m_opaque false, so the type must be one that decodedType accepts; byteSize and appendTo
// will treat the entry as mask plus SID.
Ace Ace::make(std::uint8_t type, const Sid& sid, std::uint32_t mask, std::uint8_t flags)
{
    Ace ace;
    ace.m_type = type;
    ace.m_flags = flags;
    ace.m_mask = mask;
    ace.m_sid = sid;
    return ace;
}

Ace Ace::allowed(const Sid& sid, std::uint32_t mask, std::uint8_t flags)
{
    return make(AceType::AccessAllowed, sid, mask, flags);
}

Ace Ace::denied(const Sid& sid, std::uint32_t mask, std::uint8_t flags)
{
    return make(AceType::AccessDenied, sid, mask, flags);
}

Ace Ace::allowedObject(const Sid& sid, std::uint32_t mask, std::uint8_t flags, std::optional<Guid> objectType,
                       std::optional<Guid> inheritedObjectType)
{
    // make leaves the object flags at zero. The two setters then raise a presence bit for each
    // GUID given, so callers never pass the flags word themselves.
    Ace ace = make(AceType::AccessAllowedObject, sid, mask, flags);
    ace.setObjectType(objectType);
    ace.setInheritedObjectType(inheritedObjectType);
    return ace;
}

Ace Ace::deniedObject(const Sid& sid, std::uint32_t mask, std::uint8_t flags, std::optional<Guid> objectType,
                      std::optional<Guid> inheritedObjectType)
{
    Ace ace = make(AceType::AccessDeniedObject, sid, mask, flags);
    ace.setObjectType(objectType);
    ace.setInheritedObjectType(inheritedObjectType);
    return ace;
}

std::optional<Ace> Ace::parse(QByteArrayView bytes, qsizetype* used, QString* error)
{
    detail::ByteReader header(bytes);
    std::uint8_t type = 0;
    std::uint8_t flags = 0;
    std::uint16_t size = 0;
    if (!header.u8(type) || !header.u8(flags) || !header.u16(size)) {
        setError(error, QStringLiteral("ACE shorter than its 4-byte header"));
        return std::nullopt;
    }
    // The size counts the header too, so a value below 4 would give the slice further down a
    // negative length.
    if (size < 4) {
        setError(error, QStringLiteral("ACE size %1 is smaller than its header").arg(size));
        return std::nullopt;
    }
    if (size > bytes.size()) {
        setError(error, QStringLiteral("ACE size %1 runs past the %2 bytes left").arg(size).arg(bytes.size()));
        return std::nullopt;
    }
    Ace ace;
    ace.m_type = type;
    ace.m_flags = flags;
    // Fields are read from this slice, so none can run into the next entry when the input goes on.
    // A size of 36 leaves a 32-byte body: 4 for the mask and, in a plain entry, 28 for the SID and
    // any extra bytes.
    const QByteArrayView body = bytes.sliced(4, size - 4);
    if (!decodedType(type)) {
        ace.m_opaque = true;
        ace.m_body = body.toByteArray();
    } else {
        detail::ByteReader in(body);
        if (!in.u32(ace.m_mask)) {
            setError(error, QStringLiteral("ACE of type %1 too short for its access mask").arg(type));
            return std::nullopt;
        }
        if (type == AceType::AccessAllowedObject || type == AceType::AccessDeniedObject) {
            if (!in.u32(ace.m_objectFlags)) {
                setError(error, QStringLiteral("object ACE too short for its flags"));
                return std::nullopt;
            }
            QByteArrayView guid;
            // An absent GUID takes no space. With only the inherited bit set, its 16 bytes
            // directly follow the flags word.
            if (ace.m_objectFlags & ObjectAceFlag::ObjectTypePresent) {
                if (!in.take(16, guid)) {
                    setError(error, QStringLiteral("object ACE too short for its object type"));
                    return std::nullopt;
                }
                ace.m_objectType = Guid::fromBytes(guid);
            }
            if (ace.m_objectFlags & ObjectAceFlag::InheritedObjectTypePresent) {
                if (!in.take(16, guid)) {
                    setError(error, QStringLiteral("object ACE too short for its inherited object type"));
                    return std::nullopt;
                }
                ace.m_inheritedObjectType = Guid::fromBytes(guid);
            }
        }
        qsizetype sidLength = 0;
        QString sidError;
        const auto sid = Sid::fromBytes(in.rest(), &sidLength, &sidError);
        if (!sid) {
            setError(error, QStringLiteral("ACE trustee: ") + sidError);
            return std::nullopt;
        }
        ace.m_sid = *sid;
        // rest() does not advance the reader, so it still begins at the SID and the SID's length
        // has to be skipped here.
        ace.m_body = in.rest().sliced(sidLength).toByteArray();
    }
    if (used)
        *used = size;
    return ace;
}

bool Ace::isObjectAce() const
{
    return !m_opaque && (m_type == AceType::AccessAllowedObject || m_type == AceType::AccessDeniedObject);
}

bool Ace::isAllow() const
{
    // Opaque entries answer false both here and in isDeny, so a false from one does not mean the
    // other is true.
    return !m_opaque && (m_type == AceType::AccessAllowed || m_type == AceType::AccessAllowedObject);
}

bool Ace::isDeny() const
{
    return !m_opaque && (m_type == AceType::AccessDenied || m_type == AceType::AccessDeniedObject);
}

void Ace::setObjectType(std::optional<Guid> guid)
{
    // The GUID and its flag bit must change together: appendTo writes the flags word as stored but
    // picks the GUIDs by their optionals. Other bits of the word are left alone.
    m_objectType = guid;
    if (guid)
        m_objectFlags |= ObjectAceFlag::ObjectTypePresent;
    else
        m_objectFlags &= ~ObjectAceFlag::ObjectTypePresent;
}

void Ace::setInheritedObjectType(std::optional<Guid> guid)
{
    m_inheritedObjectType = guid;
    if (guid)
        m_objectFlags |= ObjectAceFlag::InheritedObjectTypePresent;
    else
        m_objectFlags &= ~ObjectAceFlag::InheritedObjectTypePresent;
}

int Ace::byteSize() const
{
    if (m_opaque)
        return 4 + int(m_body.size());
    // With a 28-byte SID and no extra bytes a plain entry takes 4 + 4 + 28 = 36 bytes; an object
    // entry with one GUID adds 4 + 16 and takes 56.
    int size = 4 + 4 + m_sid.byteLength() + int(m_body.size());
    if (isObjectAce())
        size += 4 + (m_objectType ? 16 : 0) + (m_inheritedObjectType ? 16 : 0);
    return size;
}

void Ace::appendTo(QByteArray& out) const
{
    out.append(char(m_type));
    out.append(char(m_flags));
    // The entry must fit a 16-bit size. Acl::toBytes checks its whole list against that limit
    // before it calls this.
    detail::appendU16(out, std::uint16_t(byteSize()));
    if (m_opaque) {
        out.append(m_body);
        return;
    }
    detail::appendU32(out, m_mask);
    if (isObjectAce()) {
        detail::appendU32(out, m_objectFlags);
        if (m_objectType)
            out.append(m_objectType->toByteArray());
        if (m_inheritedObjectType)
            out.append(m_inheritedObjectType->toByteArray());
    }
    m_sid.appendTo(out);
    out.append(m_body);
}

QByteArray Ace::toBytes() const
{
    QByteArray out;
    appendTo(out);
    return out;
}

} // namespace platform
