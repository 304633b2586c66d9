/*
 * Checks how a token's SIDs are matched and how accessCheckByType decides whether that token gets
 * a requested mask on an object and its tree of object types. Descriptors come from withDacl or
 * from raw bytes, are paired with a token, and go in together with the mask and the type list; the
 * tests then read error, granted and grantedAccess from the result. Entry order carries meaning
 * throughout, because the first entry to settle a right on a node of the tree wins. A plain
 * refusal leaves error at 0, while a nonzero error marks a question the check will not decide. The
 * shared fixtures are constants or built afresh on request, so the tests do not depend on running
 * order.
 */
#include "platform/security/AccessCheck.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

const Sid user = *Sid::fromString(u"S-1-5-21-1-2-3-1104");
const Sid domainUsers = *Sid::fromString(u"S-1-5-21-1-2-3-513");
// Kept out of userToken, so an entry naming this SID must neither grant nor deny anything to the
// test user.
const Sid otherUser = *Sid::fromString(u"S-1-5-21-1-2-3-1105");
const Sid admins = wellknown::builtinAdministrators();

const Guid store = *Guid::fromString(u"{0B1E2C3D-0000-4000-8000-00AA00112233}");
const Guid sendAs = *Guid::fromString(u"ab721a54-1e2f-11d0-9819-00aa0040529b");
const Guid receiveAs = *Guid::fromString(u"ab721a56-1e2f-11d0-9819-00aa0040529b");
// Well formed but absent from rightsList, so an entry carrying it matches no node there, whether
// it allows or denies.
const Guid unrelated = *Guid::fromString(u"bf967a86-0de6-11d0-a285-00aa003049e2");

constexpr std::uint32_t control = AccessRight::DsControlAccess;

// The first number is the depth: store is the root and the two rights are its children. A right on
// the root reaches both children, and holding it on both children adds up to holding it on the
// root, which is what the granted flag reports.
const std::vector<ObjectTypeEntry> rightsList{{0, store}, {1, sendAs}, {1, receiveAs}};

// forIdentity also adds Everyone and Authenticated Users, so entries for Everyone apply to this
// token although the list here does not name it.
Token userToken() { return Token::forIdentity(user, {domainUsers, admins}); }

SecurityDescriptor withDacl(std::vector<Ace> aces)
{
    SecurityDescriptor sd;
    // The owner is deliberately a SID that userToken does not hold. Otherwise the owner's implicit
    // right to read and change the DACL could grant access that the entries under test did not
    // give.
    sd.owner = *Sid::fromString(u"S-1-5-21-1-2-3-512");
    sd.group = *Sid::fromString(u"S-1-5-21-1-2-3-513");
    Acl acl;
    acl.aces = std::move(aces);
    sd.setDacl(acl);
    return sd;
}

Ace allowObj(const Sid& sid, const Guid& type, std::uint32_t mask = control)
{
    // The 0 is the entry's flags, so it applies to the object itself and is not inherit-only. No
    // inherited object type is passed.
    return Ace::allowedObject(sid, mask, 0, type);
}

Ace denyObj(const Sid& sid, const Guid& type, std::uint32_t mask = control)
{
    return Ace::deniedObject(sid, mask, 0, type);
}

// A small descriptor read from bytes, so the check also runs on what the codec produced.
SecurityDescriptor roundTripped(const SecurityDescriptor& sd)
{
    return *SecurityDescriptor::parse(sd.toBytes());
}

} // namespace

TEST(Token, MembershipFollowsTheAttributes)
{
    // The constructor takes the SIDs exactly as given and adds no well-known groups, which is why
    // Everyone is not a member below. The user counts as a member even with attributes of 0,
    // whereas a group needs its attributes to say it is enabled.
    const Token token({user, 0},
                      {{domainUsers, Token::GroupDefault},
                       {admins, SidAttribute::UseForDenyOnly},
                       {otherUser, SidAttribute::Mandatory}});
    EXPECT_TRUE(token.isMember(user));
    EXPECT_TRUE(token.isMember(domainUsers));
    EXPECT_FALSE(token.isMember(admins));       // deny-only
    EXPECT_FALSE(token.isMember(otherUser));    // not enabled
    EXPECT_FALSE(token.isMember(wellknown::everyone()));
    // A deny-only group still matches deny entries though it can no longer earn an allow. A group
    // that is not enabled at all matches neither kind.
    EXPECT_TRUE(token.matchesDeny(admins));
    EXPECT_FALSE(token.matchesDeny(otherUser));

    const Token identity = Token::forIdentity(user, {domainUsers});
    EXPECT_TRUE(identity.isMember(wellknown::everyone()));
    EXPECT_TRUE(identity.isMember(wellknown::authenticatedUsers()));
    // Three is domainUsers plus the two groups that forIdentity adds; the user is held apart and
    // not counted.
    EXPECT_EQ(identity.groups().size(), 3u);
}

TEST(Token, RestrictingMakesOnlyTheNamedSidsDenyOnly)
{
    const Token full = userToken();
    // restricted returns a new token and leaves full unchanged, as the next check on full shows.
    // localSystem is not in the token, so naming it has no effect.
    const Token restricted = full.restricted({admins, wellknown::localSystem()});
    EXPECT_TRUE(full.isMember(admins));
    EXPECT_FALSE(restricted.isMember(admins));
    EXPECT_TRUE(restricted.matchesDeny(admins));
    EXPECT_TRUE(restricted.isMember(domainUsers));
    EXPECT_TRUE(restricted.isMember(user));
    EXPECT_EQ(restricted.groups().size(), full.groups().size());   // nothing added for a SID it lacked

    // The user's own SID is not among the groups, yet it can be turned deny-only in the same way.
    const Token userDisabled = full.restricted({user});
    EXPECT_FALSE(userDisabled.isMember(user));
    EXPECT_TRUE(userDisabled.matchesDeny(user));
}

TEST(AccessCheck, ControlAccessOnTheRightsList)
{
    // Carries the right mask and SID, so the flag alone is what stops it from granting on this
    // object.
    const Ace inheritOnly = Ace::allowed(user, control, AceFlag::InheritOnly | AceFlag::ContainerInherit);
    // Each row is an entry list in evaluation order with the expected answer for control access on
    // the root. For example, allow Send-As, deny Send-As, allow Receive-As is granted: the first
    // entry settles Send-As, the deny comes too late, and the third completes the pair. With deny
    // Receive-As in second place, that child is already refused when its allow arrives, so the
    // root fails.
    const struct {
        const char* what;
        std::vector<Ace> aces;
        bool granted;
        // Rows that leave this out run with the full token. When set, admins becomes deny-only:
        // the same Administrators allow that passes with the full token then fails, while an
        // Administrators deny still bites.
        bool restrictAdmins = false;
    } cases[] = {
        {"plain allow for the user", {Ace::allowed(user, control)}, true},
        {"plain allow with a wider mask", {Ace::allowed(user, 0x000F01FF)}, true},
        {"allow without the asked bit", {Ace::allowed(user, AccessRight::DsReadProperty)}, false},
        {"Send-As alone", {allowObj(user, sendAs)}, false},
        {"Receive-As alone", {allowObj(user, receiveAs)}, false},
        {"both rights", {allowObj(user, sendAs), allowObj(user, receiveAs)}, true},
        {"both rights through two trustees", {allowObj(domainUsers, sendAs), allowObj(user, receiveAs)}, true},
        {"the object's own GUID", {allowObj(user, store)}, true},
        {"object entry without an object type",
         {Ace::allowedObject(user, control, 0, std::nullopt, unrelated)}, true},
        {"a GUID not in the list", {allowObj(user, unrelated)}, false},
        {"inherit-only allow", {inheritOnly}, false},
        {"allow for another user", {Ace::allowed(otherUser, control)}, false},
        {"allow for a group of the user", {Ace::allowed(domainUsers, control)}, true},
        {"allow for Everyone", {Ace::allowed(wellknown::everyone(), control)}, true},
        {"deny first wins", {Ace::denied(user, control), Ace::allowed(user, control)}, false},
        {"deny after allow is too late", {Ace::allowed(user, control), Ace::denied(user, control)}, true},
        {"deny of another bit", {Ace::denied(user, AccessRight::DsWriteProperty), Ace::allowed(user, control)}, true},
        {"deny for another user", {Ace::denied(otherUser, control), Ace::allowed(user, control)}, true},
        {"deny Send-As before a plain allow", {denyObj(user, sendAs), Ace::allowed(user, control)}, false},
        {"deny Send-As after it was granted",
         {allowObj(user, sendAs), denyObj(user, sendAs), allowObj(user, receiveAs)}, true},
        {"deny Receive-As after Send-As", {allowObj(user, sendAs), denyObj(user, receiveAs), allowObj(user, receiveAs)},
         false},
        {"deny of a GUID not in the list", {denyObj(user, unrelated), Ace::allowed(user, control)}, true},
        {"inherit-only deny is passed over", {Ace::denied(user, control, AceFlag::InheritOnly), Ace::allowed(user, control)},
         true},
        {"Administrators allowed", {Ace::allowed(admins, control)}, true},
        {"Administrators allowed, token restricted", {Ace::allowed(admins, control)}, false, true},
        {"Administrators denied, token restricted", {Ace::denied(admins, control), Ace::allowed(user, control)}, false,
         true},
        {"restricted token still has the user", {Ace::allowed(user, control)}, true, true},
        {"empty DACL", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Token token = c.restrictAdmins ? userToken().restricted({admins}) : userToken();
        // No self SID is passed, since no row uses Principal Self.
        const auto result = accessCheckByType(roundTripped(withDacl(c.aces)), std::nullopt, token, control, rightsList);
        EXPECT_EQ(result.error, 0u);
        EXPECT_EQ(result.granted, c.granted);
        // The mask is all or nothing: a refusal reports 0 even where one child, such as Send-As
        // alone, was granted.
        EXPECT_EQ(result.grantedAccess, c.granted ? control : 0u);
    }
}

TEST(AccessCheck, OpaqueEntriesAreIgnored)
{
    // A callback allow entry for Everyone carrying control access: not evaluated.
    const QByteArray bytes = QByteArray::fromHex(
        "01 00 04 80  38000000 44000000 00000000 14000000"
        "04 00 2400 0100 0000"
        "09 00 1c00 00010000 01 01 000000000001 00000000 6172747800000000"
        "01 01 000000000005 12000000"
        "01 01 000000000005 12000000");
    const auto sd = SecurityDescriptor::parse(bytes);
    ASSERT_TRUE(sd);
    // userToken holds Everyone, so reading this entry as an ordinary allow would grant. A refusal
    // with error 0 shows it was skipped without making the descriptor invalid.
    const auto result = accessCheckByType(*sd, std::nullopt, userToken(), control, rightsList);
    EXPECT_EQ(result.error, 0u);
    EXPECT_FALSE(result.granted);
}

TEST(AccessCheck, AbsentAndNullDaclsGrantEverything)
{
    // The three differ in state. absent has neither a list nor the Present bit, null has the bit
    // but no list, and notPresent holds an empty list with the bit cleared. With the bit set, that
    // empty list would refuse everything.
    SecurityDescriptor absent = withDacl({});
    absent.dacl.reset();
    absent.control &= ~SdControl::DaclPresent;
    SecurityDescriptor null = withDacl({});
    null.setDacl(std::nullopt);
    // A list with the Present bit clear does not count either.
    SecurityDescriptor notPresent = withDacl({});
    notPresent.control &= ~SdControl::DaclPresent;
    for (const auto* sd : {&absent, &null, &notPresent}) {
        // WriteOwner is asked for as well to show that the whole requested mask comes back, not
        // just the object right.
        const auto result = accessCheckByType(*sd, std::nullopt, userToken(), control | AccessRight::WriteOwner, rightsList);
        EXPECT_TRUE(result.granted);
        EXPECT_EQ(result.grantedAccess, control | AccessRight::WriteOwner);
    }
}

TEST(AccessCheck, WithoutAListOnlyEntriesForTheWholeObjectCount)
{
    // The GUID is that of the object itself, which rightsList would match at its root. With no
    // list there is no node to match, so the entry is passed over.
    EXPECT_FALSE(accessCheckByType(withDacl({allowObj(user, store)}), std::nullopt, userToken(), control, {}).granted);
    EXPECT_TRUE(accessCheckByType(withDacl({Ace::allowed(user, control)}), std::nullopt, userToken(), control, {}).granted);
    // A deny bound to a GUID is passed over in the same way, leaving the plain allow to decide.
    EXPECT_TRUE(accessCheckByType(withDacl({denyObj(user, store), Ace::allowed(user, control)}), std::nullopt,
                                  userToken(), control, {}).granted);
}

TEST(AccessCheck, DeeperListsGrantAParentOnlyWhenEveryChildIsGranted)
{
    const Guid set = *Guid::fromString(u"{00000001-0000-0000-0000-000000000000}");
    const Guid a = *Guid::fromString(u"{00000002-0000-0000-0000-000000000000}");
    const Guid b = *Guid::fromString(u"{00000003-0000-0000-0000-000000000000}");
    const Guid c = *Guid::fromString(u"{00000004-0000-0000-0000-000000000000}");
    // root -> set -> {a, b}, and c beside set
    const std::vector<ObjectTypeEntry> list{{0, store}, {1, set}, {2, a}, {2, b}, {1, c}};
    // Returns just the verdict on the root, so a missing grant anywhere below shows up as false.
    auto check = [&](std::vector<Ace> aces) {
        return accessCheckByType(withDacl(std::move(aces)), std::nullopt, userToken(), control, list).granted;
    };
    // a and b together complete set, but c is still missing, so the root is not granted.
    EXPECT_FALSE(check({allowObj(user, a), allowObj(user, b)}));
    EXPECT_TRUE(check({allowObj(user, a), allowObj(user, b), allowObj(user, c)}));
    // A grant on set flows down to a and b, so only c has to be added.
    EXPECT_TRUE(check({allowObj(user, set), allowObj(user, c)}));
    EXPECT_FALSE(check({allowObj(user, a), allowObj(user, c)}));
    // A deny on a child already covered by its parent's grant is too late.
    EXPECT_TRUE(check({allowObj(user, set), denyObj(user, a), allowObj(user, c)}));
    // Here the deny on b comes first, so the later allow on set cannot win b back and the root
    // stays incomplete.
    EXPECT_FALSE(check({allowObj(user, a), denyObj(user, b), allowObj(user, set), allowObj(user, c)}));
}

TEST(AccessCheck, PrincipalSelfAndOwnerRights)
{
    // The second argument supplies the SID that Principal Self stands for. The entry applies if
    // the token holds that SID, and to nobody if none is given.
    const auto selfEntry = withDacl({Ace::allowed(wellknown::principalSelf(), control)});
    EXPECT_TRUE(accessCheckByType(selfEntry, user, userToken(), control, rightsList).granted);
    EXPECT_FALSE(accessCheckByType(selfEntry, otherUser, userToken(), control, rightsList).granted);
    EXPECT_FALSE(accessCheckByType(selfEntry, std::nullopt, userToken(), control, rightsList).granted);

    // The owner may read and change the DACL even when no entry says so ...
    auto owned = withDacl({});
    owned.owner = user;
    const std::uint32_t dacRights = AccessRight::ReadControl | AccessRight::WriteDac;
    EXPECT_TRUE(accessCheckByType(owned, std::nullopt, userToken(), dacRights, {}).granted);
    // The owner's implicit rights cover two bits; adding control asks for one the empty list does
    // not give, so the whole request fails.
    EXPECT_FALSE(accessCheckByType(owned, std::nullopt, userToken(), dacRights | control, {}).granted);
    EXPECT_FALSE(accessCheckByType(withDacl({}), std::nullopt, userToken(), AccessRight::ReadControl, {}).granted);
    // ... unless an OWNER RIGHTS entry states what the owner gets.
    owned.dacl->aces.push_back(Ace::allowed(wellknown::ownerRights(), AccessRight::ReadControl));
    EXPECT_TRUE(accessCheckByType(owned, std::nullopt, userToken(), AccessRight::ReadControl, {}).granted);
    // The OWNER RIGHTS entry replaces the implicit rights instead of adding to them: it lists
    // ReadControl alone, so WriteDac is lost.
    EXPECT_FALSE(accessCheckByType(owned, std::nullopt, userToken(), dacRights, {}).granted);
}

TEST(AccessCheck, RefusesWhatItCannotDecide)
{
    // The list would grant the user control access, so the errors below come from the altered
    // descriptor, mask or type list and not from the entries.
    const auto sd = withDacl({Ace::allowed(user, control)});
    auto noOwner = sd;
    noOwner.owner.reset();
    auto noGroup = sd;
    noGroup.group.reset();
    EXPECT_EQ(accessCheckByType(noOwner, std::nullopt, userToken(), control, rightsList).error,
              AccessCheckError::InvalidSecurityDescriptor);
    EXPECT_EQ(accessCheckByType(noGroup, std::nullopt, userToken(), control, rightsList).error,
              AccessCheckError::InvalidSecurityDescriptor);
    EXPECT_EQ(accessCheckByType(sd, std::nullopt, userToken(), AccessRight::GenericAll, rightsList).error,
              AccessCheckError::GenericNotMapped);
    EXPECT_EQ(accessCheckByType(sd, std::nullopt, userToken(), AccessRight::MaximumAllowed, rightsList).error,
              AccessCheckError::InvalidParameter);
    // Each list breaks a rule on shape. The last one descends one level at a time, so its refusal
    // is about depth and not about a skipped level.
    const std::vector<std::vector<ObjectTypeEntry>> badLists{
        {{1, store}},                                   // no root
        {{0, store}, {0, sendAs}},                      // two roots
        {{0, store}, {2, sendAs}},                      // skips a level
        {{0, store}, {1, sendAs}, {1, sendAs}},         // same GUID twice
        {{0, store}, {1, sendAs}, {2, receiveAs}, {3, unrelated}, {4, Guid()}, {5, *Guid::fromString(u"{00000009-0000-0000-0000-000000000000}")}},   // too deep
    };
    for (const auto& list : badLists)
        EXPECT_EQ(accessCheckByType(sd, std::nullopt, userToken(), control, list).error,
                  AccessCheckError::InvalidParameter);
    // Unlike the generic and maximum-allowed bits, this one is a valid question that gets a plain
    // no.
    const auto denied = accessCheckByType(sd, std::nullopt, userToken(), AccessRight::AccessSystemSecurity, {});
    EXPECT_EQ(denied.error, 0u);
    EXPECT_FALSE(denied.granted);
}
