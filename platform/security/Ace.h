#pragma once
// One access-control entry. Allow and deny entries and their object forms are decoded; every other
// type is kept as its bytes, so a descriptor read and written back loses nothing.
#include "platform/security/Guid.h"
#include "platform/security/Sid.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

namespace AceType {
constexpr std::uint8_t AccessAllowed = 0x00;
constexpr std::uint8_t AccessDenied = 0x01;
constexpr std::uint8_t SystemAudit = 0x02;
constexpr std::uint8_t SystemAlarm = 0x03;
constexpr std::uint8_t AccessAllowedCompound = 0x04;
constexpr std::uint8_t AccessAllowedObject = 0x05;
constexpr std::uint8_t AccessDeniedObject = 0x06;
constexpr std::uint8_t SystemAuditObject = 0x07;
constexpr std::uint8_t SystemAlarmObject = 0x08;
constexpr std::uint8_t AccessAllowedCallback = 0x09;
constexpr std::uint8_t AccessDeniedCallback = 0x0A;
constexpr std::uint8_t SystemMandatoryLabel = 0x11;
} // namespace AceType

namespace AceFlag {
constexpr std::uint8_t ObjectInherit = 0x01;
constexpr std::uint8_t ContainerInherit = 0x02;
constexpr std::uint8_t NoPropagateInherit = 0x04;
constexpr std::uint8_t InheritOnly = 0x08;
constexpr std::uint8_t Inherited = 0x10;
constexpr std::uint8_t SuccessfulAccess = 0x40;
constexpr std::uint8_t FailedAccess = 0x80;
} // namespace AceFlag

// Flags field of the object forms: which of the two GUIDs follow.
namespace ObjectAceFlag {
constexpr std::uint32_t ObjectTypePresent = 0x1;
constexpr std::uint32_t InheritedObjectTypePresent = 0x2;
} // namespace ObjectAceFlag

namespace AccessRight {
constexpr std::uint32_t DsCreateChild = 0x00000001;
constexpr std::uint32_t DsDeleteChild = 0x00000002;
constexpr std::uint32_t DsListContents = 0x00000004;
constexpr std::uint32_t DsSelf = 0x00000008;
constexpr std::uint32_t DsReadProperty = 0x00000010;
constexpr std::uint32_t DsWriteProperty = 0x00000020;
constexpr std::uint32_t DsDeleteTree = 0x00000040;
constexpr std::uint32_t DsListObject = 0x00000080;
constexpr std::uint32_t DsControlAccess = 0x00000100;
constexpr std::uint32_t Delete = 0x00010000;
constexpr std::uint32_t ReadControl = 0x00020000;
constexpr std::uint32_t WriteDac = 0x00040000;
constexpr std::uint32_t WriteOwner = 0x00080000;
constexpr std::uint32_t Synchronize = 0x00100000;
constexpr std::uint32_t AccessSystemSecurity = 0x01000000;
constexpr std::uint32_t MaximumAllowed = 0x02000000;
constexpr std::uint32_t GenericAll = 0x10000000;
constexpr std::uint32_t GenericExecute = 0x20000000;
constexpr std::uint32_t GenericWrite = 0x40000000;
constexpr std::uint32_t GenericRead = 0x80000000;
constexpr std::uint32_t GenericMask = 0xF0000000;
} // namespace AccessRight

class Ace {
public:
    static Ace allowed(const Sid& sid, std::uint32_t mask, std::uint8_t flags = 0);
    static Ace denied(const Sid& sid, std::uint32_t mask, std::uint8_t flags = 0);
    static Ace allowedObject(const Sid& sid, std::uint32_t mask, std::uint8_t flags, std::optional<Guid> objectType,
                             std::optional<Guid> inheritedObjectType = std::nullopt);
    static Ace deniedObject(const Sid& sid, std::uint32_t mask, std::uint8_t flags, std::optional<Guid> objectType,
                            std::optional<Guid> inheritedObjectType = std::nullopt);

    // Reads one entry at the start of the bytes (which may run on past it); `used` gets its AceSize.
    static std::optional<Ace> parse(QByteArrayView bytes, qsizetype* used = nullptr, QString* error = nullptr);

    std::uint8_t type() const { return m_type; }
    std::uint8_t flags() const { return m_flags; }
    void setFlags(std::uint8_t flags) { m_flags = flags; }
    bool isInheritOnly() const { return m_flags & AceFlag::InheritOnly; }

    // Types other than the four decoded ones; their body is only available as bytes.
    bool isOpaque() const { return m_opaque; }
    bool isObjectAce() const;
    bool isAllow() const;
    bool isDeny() const;

    std::uint32_t mask() const { return m_mask; }
    void setMask(std::uint32_t mask) { m_mask = mask; }
    const Sid& sid() const { return m_sid; }
    void setSid(const Sid& sid) { m_sid = sid; }

    // Object forms only: the flags word as stored and the GUIDs it announces.
    std::uint32_t objectFlags() const { return m_objectFlags; }
    const std::optional<Guid>& objectType() const { return m_objectType; }
    const std::optional<Guid>& inheritedObjectType() const { return m_inheritedObjectType; }
    void setObjectType(std::optional<Guid> guid);
    void setInheritedObjectType(std::optional<Guid> guid);

    // Everything after the 4-byte header, for an opaque entry.
    const QByteArray& opaqueBody() const { return m_body; }
    // Bytes past the SID that the entry's size still covers, kept as read.
    const QByteArray& extraBytes() const { return m_body; }

    int byteSize() const;
    void appendTo(QByteArray& out) const;
    QByteArray toBytes() const;

    bool operator==(const Ace& other) const = default;

private:
    Ace() = default;
    static Ace make(std::uint8_t type, const Sid& sid, std::uint32_t mask, std::uint8_t flags);

    std::uint8_t m_type = 0;
    std::uint8_t m_flags = 0;
    bool m_opaque = false;
    std::uint32_t m_mask = 0;
    Sid m_sid;
    std::uint32_t m_objectFlags = 0;
    std::optional<Guid> m_objectType;
    std::optional<Guid> m_inheritedObjectType;
    QByteArray m_body;   // opaque body, or the extra bytes of a decoded entry
};

} // namespace platform
