/*
 * Keeps a user and groups with attribute bits, and decides which of them count when a SID is
 * matched for allow or for deny. Both match methods pass their own test to anyEntry, and isMember
 * is the allow test under another name.
 */
#include "platform/security/Token.h"

namespace platform {

namespace {

bool denyOnly(std::uint32_t attributes) { return attributes & SidAttribute::UseForDenyOnly; }

} // namespace

Token::Token(SidAndAttributes user, std::vector<SidAndAttributes> groups)
    : m_user(std::move(user)), m_groups(std::move(groups))
{
}

Token Token::forIdentity(const Sid& user, const QList<Sid>& groups)
{
    std::vector<SidAndAttributes> entries;
    // Keeps the first of equal SIDs, so a caller that already lists Everyone does not get it
    // twice. The user's SID is not compared.
    auto add = [&entries](const Sid& sid) {
        for (const auto& e : entries)
            if (e.sid == sid)
                return;
        entries.push_back({sid, GroupDefault});
    };
    for (const auto& g : groups)
        add(g);
    add(wellknown::everyone());
    add(wellknown::authenticatedUsers());
    return Token({user, 0}, std::move(entries));
}

Token Token::restricted(const QList<Sid>& sidsToDisable) const
{
    Token copy = *this;
    // A default group goes from 0x07 to 0x11: both enabled bits are cleared, Mandatory stays and
    // deny-only is added.
    auto disable = [&sidsToDisable](SidAndAttributes& entry) {
        if (sidsToDisable.contains(entry.sid))
            entry.attributes = (entry.attributes & ~(SidAttribute::Enabled | SidAttribute::EnabledByDefault))
                               | SidAttribute::UseForDenyOnly;
    };
    disable(copy.m_user);
    for (auto& g : copy.m_groups)
        disable(g);
    return copy;
}

// An entry whose SID matches but whose test fails does not end the search, since a later group may
// carry the same SID with other attributes.
template <typename Test>
bool Token::anyEntry(const Sid& sid, Test test) const
{
    if (m_user.sid == sid && test(m_user.attributes, true))
        return true;
    for (const auto& g : m_groups)
        if (g.sid == sid && test(g.attributes, false))
            return true;
    return false;
}

bool Token::matchesAllow(const Sid& sid) const
{
    return anyEntry(sid, [](std::uint32_t attributes, bool isUser) {
        return !denyOnly(attributes) && (isUser || (attributes & SidAttribute::Enabled));
    });
}

bool Token::matchesDeny(const Sid& sid) const
{
    return anyEntry(sid, [](std::uint32_t attributes, bool isUser) {
        return denyOnly(attributes) || isUser || (attributes & SidAttribute::Enabled);
    });
}

bool Token::isMember(const Sid& sid) const
{
    return matchesAllow(sid);
}

} // namespace platform
