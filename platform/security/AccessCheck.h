#pragma once
// Whether a token gets the access it asks for on an object, decided by the object's descriptor
// and an optional list of object types (the object itself at level 0, its property sets, rights
// or properties below). The DACL is walked in order: entries that are inherit-only or of other
// kinds are passed over, a deny entry that meets access still outstanding ends in denial, and
// access is granted once nothing asked for remains outstanding on the list's root.
#include "platform/security/Guid.h"
#include "platform/security/SecurityDescriptor.h"
#include "platform/security/Sid.h"
#include "platform/security/Token.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct ObjectTypeEntry {
    std::uint16_t level = 0;
    Guid objectType;
};

// Errors of the check itself (Win32 numbers), as opposed to a denial.
namespace AccessCheckError {
constexpr std::uint32_t InvalidParameter = 87;
constexpr std::uint32_t InvalidSecurityDescriptor = 1338;
constexpr std::uint32_t GenericNotMapped = 1360;
} // namespace AccessCheckError

struct AccessCheckResult {
    std::uint32_t error = 0;   // non-zero: the check could not be made
    bool granted = false;
    std::uint32_t grantedAccess = 0;
};

// The deepest level an object-type list may use.
constexpr std::uint16_t MaxObjectTypeLevel = 4;

// `desiredAccess` must be mapped already: generic rights give GenericNotMapped, and asking for the
// maximum allowed is not supported (InvalidParameter). The descriptor needs an owner and a group.
// The list, when given, starts with the one level-0 entry, steps down at most one level at a time,
// stays within MaxObjectTypeLevel and names each GUID once. `principalSelf` stands in for entries
// naming S-1-5-10. The owner is granted READ_CONTROL and WRITE_DAC unless the DACL has an OWNER
// RIGHTS entry. No privileges are held, so ACCESS_SYSTEM_SECURITY is always denied.
AccessCheckResult accessCheckByType(const SecurityDescriptor& descriptor, const std::optional<Sid>& principalSelf,
                                    const Token& token, std::uint32_t desiredAccess,
                                    const std::vector<ObjectTypeEntry>& objectTypes);

} // namespace platform
