#pragma once
// A security descriptor in its self-relative binary form: header, control bits, owner, group and
// the two access lists. Reading checks every offset and size against the bytes; writing back a
// descriptor that was read, changed or not, keeps its layout wherever the parts still fit.
#include "platform/security/Acl.h"
#include "platform/security/Sid.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

// Which parts of a descriptor a read or a write concerns.
namespace SecurityInformation {
constexpr std::uint32_t Owner = 0x1;
constexpr std::uint32_t Group = 0x2;
constexpr std::uint32_t Dacl = 0x4;
constexpr std::uint32_t Sacl = 0x8;
} // namespace SecurityInformation

namespace SdControl {
constexpr std::uint16_t OwnerDefaulted = 0x0001;
constexpr std::uint16_t GroupDefaulted = 0x0002;
constexpr std::uint16_t DaclPresent = 0x0004;
constexpr std::uint16_t DaclDefaulted = 0x0008;
constexpr std::uint16_t SaclPresent = 0x0010;
constexpr std::uint16_t SaclDefaulted = 0x0020;
constexpr std::uint16_t DaclAutoInheritRequired = 0x0100;
constexpr std::uint16_t SaclAutoInheritRequired = 0x0200;
constexpr std::uint16_t DaclAutoInherited = 0x0400;
constexpr std::uint16_t SaclAutoInherited = 0x0800;
constexpr std::uint16_t DaclProtected = 0x1000;
constexpr std::uint16_t SaclProtected = 0x2000;
constexpr std::uint16_t ResourceManagerControlValid = 0x4000;
constexpr std::uint16_t SelfRelative = 0x8000;
} // namespace SdControl

class SecurityDescriptor {
public:
    static constexpr int HeaderSize = 20;

    std::uint8_t resourceManagerControl = 0;   // the Sbz1 byte
    std::uint16_t control = SdControl::SelfRelative;
    std::optional<Sid> owner;
    std::optional<Sid> group;
    // A list is written whenever it is set; whether it counts is the control's Present bit. Present
    // without a list is the NULL list.
    std::optional<Acl> sacl;
    std::optional<Acl> dacl;

    static std::optional<SecurityDescriptor> parse(QByteArrayView bytes, QString* error = nullptr);

    // Empty on failure (a list too large for its size field).
    QByteArray toBytes(QString* error = nullptr) const;
    // A fresh layout: header, SACL, DACL, owner, group, with nothing between them.
    QByteArray toCompactBytes(QString* error = nullptr) const;

    bool daclPresent() const { return control & SdControl::DaclPresent; }
    // No list, or the NULL list: the object is open to everyone.
    bool daclAllowsEverything() const { return !daclPresent() || !dacl; }
    // Sets the list and marks it present; no value gives the NULL list.
    void setDacl(std::optional<Acl> list);

    // Compares content, not layout.
    bool operator==(const SecurityDescriptor& other) const;

private:
    struct Placement {
        qsizetype offset = 0;   // 0: not in the bytes read
        qsizetype size = 0;
    };

    QByteArray m_original;
    Placement m_ownerAt, m_groupAt, m_saclAt, m_daclAt;
    bool m_overlapping = false;
};

} // namespace platform
