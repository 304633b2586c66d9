#pragma once
// Security identifier: the binary form that descriptors and tokens carry, and the "S-1-..." text.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace platform {

class Sid {
public:
    static constexpr int MaxSubAuthorities = 15;
    static constexpr std::uint64_t MaxAuthority = (std::uint64_t(1) << 48) - 1;
    static constexpr std::uint64_t NtAuthority = 5;

    // The null SID, S-1-0-0.
    Sid();
    // For known-good constants; an authority above 48 bits or more than 15 sub-authorities is cut.
    Sid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities);

    static std::optional<Sid> create(std::uint64_t authority, const std::vector<std::uint32_t>& subAuthorities);
    // Reads one SID at the start of the bytes; `used` gets its length. Revision must be 1.
    static std::optional<Sid> fromBytes(QByteArrayView bytes, qsizetype* used = nullptr, QString* error = nullptr);
    // Accepts "S-1-<authority>-<sub>..." ('s' in either case, the authority in decimal or 0x-hex).
    static std::optional<Sid> fromString(QStringView text);

    std::uint64_t authority() const { return m_authority; }
    const std::vector<std::uint32_t>& subAuthorities() const { return m_subAuthorities; }
    // The SID with one more sub-authority (a domain SID plus a RID), if there is room.
    std::optional<Sid> withRid(std::uint32_t rid) const;

    // Bytes that a SID with this many sub-authorities takes: 8 + 4 per sub-authority.
    int byteLength() const { return 8 + 4 * int(m_subAuthorities.size()); }
    QByteArray toBytes() const;
    void appendTo(QByteArray& out) const;
    QString toString() const;

    bool operator==(const Sid& other) const = default;

private:
    std::uint64_t m_authority = 0;
    std::vector<std::uint32_t> m_subAuthorities;
};

size_t qHash(const Sid& sid, size_t seed = 0);

// Well-known SIDs used by the access check and its callers.
namespace wellknown {
Sid nullSid();              // S-1-0-0
Sid everyone();             // S-1-1-0
Sid creatorOwner();         // S-1-3-0
Sid ownerRights();          // S-1-3-4
Sid anonymous();            // S-1-5-7
Sid principalSelf();        // S-1-5-10
Sid authenticatedUsers();   // S-1-5-11
Sid localSystem();          // S-1-5-18
Sid builtinAdministrators(); // S-1-5-32-544
Sid builtinUsers();         // S-1-5-32-545
} // namespace wellknown

} // namespace platform
