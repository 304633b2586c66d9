/*
 * Decides a request by tracking which of the asked-for bits are still outstanding on each node of
 * the object-type list. Bad input is turned away first, then the owner's implicit rights are
 * credited, then the DACL entries clear bits or end the check. The result starts out as a denial,
 * so an early return that does not set granted refuses access. The final verdict rests on the root
 * node alone.
 */
#include "platform/security/AccessCheck.h"

#include <QSet>

namespace platform {

namespace {

bool validObjectTypes(const std::vector<ObjectTypeEntry>& list)
{
    if (list.empty())
        return true;
    if (list.front().level != 0)
        return false;
    QSet<Guid> seen;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto level = list[i].level;
        // Levels 0, 1, 2, 1 pass; 0, 2 fails because it skips a level, and a second 0 fails
        // because there is one root. OutstandingTree relies on this order to find parents and
        // subtrees.
        if (i > 0 && (level == 0 || level > MaxObjectTypeLevel || level > list[i - 1].level + 1))
            return false;
        // With each GUID listed once, find() has a single possible answer.
        if (seen.contains(list[i].objectType))
            return false;
        seen.insert(list[i].objectType);
    }
    return true;
}

// Outstanding access per node of the object-type list. Without a list there is one node.
class OutstandingTree {
public:
    OutstandingTree(const std::vector<ObjectTypeEntry>& list, std::uint32_t access)
        : m_list(list), m_remaining(std::max<std::size_t>(list.size(), 1), access), m_parent(m_remaining.size(), -1)
    {
        for (std::size_t i = 1; i < list.size(); ++i) {
            // The parent is the nearest earlier entry with a lower level. With levels 0, 1, 2, 1
            // the last entry steps back over 2 and 1 and lands on index 0.
            int p = int(i) - 1;
            while (p >= 0 && list[p].level >= list[i].level)
                --p;
            m_parent[i] = p;
        }
    }

    std::uint32_t root() const { return m_remaining[0]; }

    int find(const Guid& guid) const
    {
        for (std::size_t i = 0; i < m_list.size(); ++i)
            if (m_list[i].objectType == guid)
                return int(i);
        return -1;
    }

    std::uint32_t at(int node) const { return m_remaining[node]; }

    void grantEverywhere(std::uint32_t mask)
    {
        for (auto& r : m_remaining)
            r &= ~mask;
    }

    // Grants the node and everything below it; a parent then keeps outstanding only what one
    // of its children still lacks.
    void grant(int node, std::uint32_t mask)
    {
        const auto level = m_list[node].level;
        m_remaining[node] &= ~mask;
        // Descendants follow their node directly, so the subtree ends at the first entry that is
        // not deeper.
        for (std::size_t i = node + 1; i < m_list.size() && m_list[i].level > level; ++i)
            m_remaining[i] &= ~mask;
        // Goes from the nearest parent upwards, because each ancestor is worked out from children
        // that must already be up to date.
        for (int p = m_parent[node]; p >= 0; p = m_parent[p]) {
            std::uint32_t children = 0;
            for (std::size_t i = p + 1; i < m_list.size() && m_list[i].level > m_list[p].level; ++i)
                if (m_parent[i] == p)
                    children |= m_remaining[i];
            // With 0x3 outstanding on a parent and its two children, granting 0x3 to the first
            // child leaves the parent at 0x3, and granting it to the second clears the parent. The
            // AND can only remove bits, so what was granted to the parent earlier does not come
            // back.
            m_remaining[p] &= children;
        }
    }

private:
    // Held by reference, so the list must outlive the tree.
    const std::vector<ObjectTypeEntry>& m_list;
    // Must stay declared before m_parent, whose initializer takes its size from this vector.
    std::vector<std::uint32_t> m_remaining;
    std::vector<int> m_parent;
};

} // namespace

AccessCheckResult accessCheckByType(const SecurityDescriptor& descriptor, const std::optional<Sid>& principalSelf,
                                    const Token& token, std::uint32_t desiredAccess,
                                    const std::vector<ObjectTypeEntry>& objectTypes)
{
    AccessCheckResult result;
    if (desiredAccess & AccessRight::GenericMask) {
        result.error = AccessCheckError::GenericNotMapped;
        return result;
    }
    if ((desiredAccess & AccessRight::MaximumAllowed) || !validObjectTypes(objectTypes)) {
        result.error = AccessCheckError::InvalidParameter;
        return result;
    }
    if (!descriptor.owner || !descriptor.group) {
        result.error = AccessCheckError::InvalidSecurityDescriptor;
        return result;
    }
    if (desiredAccess & AccessRight::AccessSystemSecurity)
        return result;   // needs a privilege that no token here holds

    const bool useList = !objectTypes.empty();
    OutstandingTree outstanding(objectTypes, desiredAccess);

    const Sid ownerRights = wellknown::ownerRights();
    const Sid self = wellknown::principalSelf();
    bool ownerRightsListed = false;
    // The whole DACL is scanned ahead of the walk because such an entry, allow or deny, takes away
    // the owner's implicit rights wherever it stands.
    if (!descriptor.daclAllowsEverything())
        for (const auto& ace : descriptor.dacl->aces)
            if (!ace.isOpaque() && !ace.isInheritOnly() && ace.sid() == ownerRights)
                ownerRightsListed = true;
    // Credited before the walk, so a later deny entry no longer finds these two rights outstanding
    // and cannot refuse them.
    if (token.matchesAllow(*descriptor.owner) && !ownerRightsListed)
        outstanding.grantEverywhere(AccessRight::ReadControl | AccessRight::WriteDac);

    if (descriptor.daclAllowsEverything()) {
        result.granted = true;
        result.grantedAccess = desiredAccess;
        return result;
    }

    for (const auto& ace : descriptor.dacl->aces) {
        // Once the root has nothing outstanding, the remaining entries, denials included, have no
        // say.
        if (outstanding.root() == 0)
            break;
        if (ace.isOpaque() || ace.isInheritOnly() || !(ace.isAllow() || ace.isDeny()))
            continue;
        Sid trustee = ace.sid();
        // Without a principalSelf the SID stays as it is and is matched literally against the
        // token.
        if (trustee == self && principalSelf)
            trustee = *principalSelf;
        else if (trustee == ownerRights)
            trustee = *descriptor.owner;
        // An object entry without an object type applies to the whole object, like a plain one.
        const bool forObjectType = ace.isObjectAce() && ace.objectType();
        int node = -1;
        if (forObjectType) {
            // An entry for a particular object type, allow or deny, has no effect when the caller
            // gave no list or the list lacks its GUID.
            if (!useList)
                continue;
            node = outstanding.find(*ace.objectType());
            if (node < 0)
                continue;
        }
        if (ace.isAllow()) {
            if (!token.matchesAllow(trustee))
                continue;
            if (node < 0)
                outstanding.grantEverywhere(ace.mask());
            else
                outstanding.grant(node, ace.mask());
        } else {
            if (!token.matchesDeny(trustee))
                continue;
            // A deny counts only against bits not yet granted: with 0x3 asked and 0x1 already
            // allowed, denying 0x1 is passed over while denying 0x2 ends the check. A hit on a
            // lower node refuses the whole request too.
            const std::uint32_t still = node < 0 ? outstanding.root() : outstanding.at(node);
            if (still & ace.mask())
                return result;
        }
    }
    // Access is all or nothing: bits left on the root after the last entry mean denial, with
    // grantedAccess still 0. A request for no bits at all is granted.
    if (outstanding.root() == 0) {
        result.granted = true;
        result.grantedAccess = desiredAccess;
    }
    return result;
}

} // namespace platform
