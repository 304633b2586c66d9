#pragma once
// The caller's security context: the user's SID and its groups, each with its attributes.
#include "platform/security/Sid.h"

#include <QList>
#include <cstdint>
#include <vector>

namespace platform {

namespace SidAttribute {
constexpr std::uint32_t Mandatory = 0x00000001;
constexpr std::uint32_t EnabledByDefault = 0x00000002;
constexpr std::uint32_t Enabled = 0x00000004;
constexpr std::uint32_t Owner = 0x00000008;
constexpr std::uint32_t UseForDenyOnly = 0x00000010;
constexpr std::uint32_t LogonId = 0xC0000000;
} // namespace SidAttribute

struct SidAndAttributes {
    Sid sid;
    std::uint32_t attributes = 0;
    bool operator==(const SidAndAttributes& other) const = default;
};

class Token {
public:
    static constexpr std::uint32_t GroupDefault =
        SidAttribute::Mandatory | SidAttribute::EnabledByDefault | SidAttribute::Enabled;

    // The user entry's attributes are normally 0: the user SID counts unless it is deny-only.
    Token(SidAndAttributes user, std::vector<SidAndAttributes> groups);
    // A logged-on identity: the user, its groups, and Everyone and Authenticated Users, all enabled.
    static Token forIdentity(const Sid& user, const QList<Sid>& groups);

    const SidAndAttributes& user() const { return m_user; }
    const std::vector<SidAndAttributes>& groups() const { return m_groups; }

    // A copy in which every entry (user or group) that matches one of the SIDs becomes deny-only:
    // it still matches deny entries but no longer allow entries. SIDs the token lacks are ignored.
    Token restricted(const QList<Sid>& sidsToDisable) const;

    // Whether the SID is in the token, enabled and not deny-only.
    bool isMember(const Sid& sid) const;

    // How an access check matches an entry's trustee: allow entries need an enabled SID, deny
    // entries also match deny-only SIDs.
    bool matchesAllow(const Sid& sid) const;
    bool matchesDeny(const Sid& sid) const;

private:
    template <typename Test>
    bool anyEntry(const Sid& sid, Test test) const;

    SidAndAttributes m_user;
    std::vector<SidAndAttributes> m_groups;
};

} // namespace platform
