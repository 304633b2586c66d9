/*
 * Turns security identifiers into bytes and text and back. fromBytes and fromString check outside
 * input and give nullopt instead of a partial SID, while the list constructor silently cuts what
 * does not fit. In each of these ways the authority stays within 48 bits and the sub-authorities
 * within 15, and appendTo counts on that when it writes the count as one byte and the authority as
 * six. fromString, like withRid, leaves the final limit check to create.
 */
#include "platform/security/Sid.h"

#include "platform/security/ByteReader.h"

#include <QHashFunctions>
#include <QList>

namespace platform {

namespace {

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Decimal, or hex after "0x"; digits only (no sign or blanks) and within the given limit.
std::optional<std::uint64_t> parseNumber(QStringView text, std::uint64_t limit)
{
    if (text.isEmpty())
        return std::nullopt;
    int base = 10;
    // A bare "0x" has no digits after the prefix, so it stays decimal and fails at the 'x'.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        base = 16;
        text = text.sliced(2);
    }
    std::uint64_t value = 0;
    for (QChar c : text) {
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        // Tests before multiplying, so value can neither pass the limit nor wrap. With limit
        // 4294967295 and value 429496729, a next digit 5 gives (4294967295 - 5) / 10 = 429496729
        // and passes; a 6 gives 429496728 and is refused. The limit must be at least 15, or the
        // subtraction itself would wrap.
        if (value > (limit - std::uint64_t(digit)) / std::uint64_t(base))
            return std::nullopt;
        value = value * std::uint64_t(base) + std::uint64_t(digit);
    }
    return value;
}

} // namespace

// The single zero sub-authority matters: an empty list would be S-1-0, which is not equal to the
// null SID.
Sid::Sid() : m_subAuthorities{0} {}

Sid::Sid(std::uint64_t authority, std::initializer_list<std::uint32_t> subAuthorities)
    : m_authority(authority & MaxAuthority), m_subAuthorities(subAuthorities)
{
    if (m_subAuthorities.size() > std::size_t(MaxSubAuthorities))
        m_subAuthorities.resize(MaxSubAuthorities);
}

std::optional<Sid> Sid::create(std::uint64_t authority, const std::vector<std::uint32_t>& subAuthorities)
{
    if (authority > MaxAuthority || subAuthorities.size() > std::size_t(MaxSubAuthorities))
        return std::nullopt;
    Sid sid;
    sid.m_authority = authority;
    sid.m_subAuthorities = subAuthorities;
    return sid;
}

// Bytes after the SID are ignored, so a caller can go on reading at `used`. That is written only
// on success; a failure leaves it as it was.
std::optional<Sid> Sid::fromBytes(QByteArrayView bytes, qsizetype* used, QString* error)
{
    detail::ByteReader in(bytes);
    std::uint8_t revision = 0;
    std::uint8_t count = 0;
    QByteArrayView authority;
    if (!in.u8(revision) || !in.u8(count) || !in.take(6, authority)) {
        setError(error, QStringLiteral("SID shorter than its 8-byte header"));
        return std::nullopt;
    }
    if (revision != 1) {
        setError(error, QStringLiteral("SID revision %1 is not 1").arg(revision));
        return std::nullopt;
    }
    if (count > MaxSubAuthorities) {
        setError(error, QStringLiteral("SID has %1 sub-authorities, more than 15").arg(count));
        return std::nullopt;
    }
    Sid sid;
    sid.m_authority = 0;
    // The cast stops a byte of 0x80 or more from being sign-extended over the bits already
    // gathered. The bytes 00 00 00 00 01 02 give 0x102.
    for (char b : authority)   // the authority is the one big-endian field
        sid.m_authority = (sid.m_authority << 8) | std::uint8_t(b);
    sid.m_subAuthorities.assign(count, 0);
    for (auto& sub : sid.m_subAuthorities) {
        if (!in.u32(sub)) {
            setError(error, QStringLiteral("SID with %1 sub-authorities runs past the end").arg(count));
            return std::nullopt;
        }
    }
    if (used)
        *used = in.position();
    return sid;
}

std::optional<Sid> Sid::fromString(QStringView text)
{
    const auto parts = text.split(u'-');
    // "S", "1" and the authority are three parts, so "S-1-5" without sub-authorities is accepted
    // and 18 parts are the most. The split keeps empty parts, so a doubled or trailing dash fails
    // later in parseNumber.
    if (parts.size() < 3 || parts.size() > 3 + MaxSubAuthorities)
        return std::nullopt;
    if (parts[0].compare(u"S", Qt::CaseInsensitive) != 0 || parts[1] != u"1")
        return std::nullopt;
    const auto authority = parseNumber(parts[2], MaxAuthority);
    if (!authority)
        return std::nullopt;
    std::vector<std::uint32_t> subs;
    for (qsizetype i = 3; i < parts.size(); ++i) {
        if (parts[i].startsWith(u"0x", Qt::CaseInsensitive))
            return std::nullopt;   // sub-authorities are decimal only
        const auto sub = parseNumber(parts[i], 0xffffffffu);
        if (!sub)
            return std::nullopt;
        subs.push_back(std::uint32_t(*sub));
    }
    return create(*authority, subs);
}

std::optional<Sid> Sid::withRid(std::uint32_t rid) const
{
    // Works on a copy, so this SID stays unchanged; with 15 sub-authorities already there, create
    // refuses the sixteenth.
    auto subs = m_subAuthorities;
    subs.push_back(rid);
    return create(m_authority, subs);
}

QByteArray Sid::toBytes() const
{
    QByteArray out;
    appendTo(out);
    return out;
}

// Adds to whatever out already holds, so several SIDs can be written one after another. The shifts
// run from 40 down to 0 to put the high byte first: authority 5 becomes 00 00 00 00 00 05.
void Sid::appendTo(QByteArray& out) const
{
    out.append(char(1));
    out.append(char(m_subAuthorities.size()));
    for (int shift = 40; shift >= 0; shift -= 8)
        out.append(char((m_authority >> shift) & 0xff));
    for (auto sub : m_subAuthorities)
        detail::appendU32(out, sub);
}

// Authority 0xffffffff still prints as 4294967295, while 0x100000000 prints as 0x000100000000.
// fromString reads both forms back to the same value.
QString Sid::toString() const
{
    QString text = QStringLiteral("S-1-");
    // Authorities that do not fit 32 bits are written in hex, 12 digits.
    if (m_authority >> 32)
        text += QStringLiteral("0x") + QString::number(m_authority, 16).toUpper().rightJustified(12, u'0');
    else
        text += QString::number(m_authority);
    for (auto sub : m_subAuthorities) {
        text += u'-';
        text += QString::number(sub);
    }
    return text;
}

// Covers the same two fields that operator== compares, so equal SIDs hash alike; a field added to
// the class must keep that true. Each result seeds the next step, which makes the order of
// sub-authorities count.
size_t qHash(const Sid& sid, size_t seed)
{
    seed = ::qHash(sid.authority(), seed);
    for (auto sub : sid.subAuthorities())
        seed = ::qHash(sub, seed);
    return seed;
}

namespace wellknown {
Sid nullSid() { return Sid(0, {0}); }
Sid everyone() { return Sid(1, {0}); }
Sid creatorOwner() { return Sid(3, {0}); }
Sid ownerRights() { return Sid(3, {4}); }
Sid anonymous() { return Sid(Sid::NtAuthority, {7}); }
Sid principalSelf() { return Sid(Sid::NtAuthority, {10}); }
Sid authenticatedUsers() { return Sid(Sid::NtAuthority, {11}); }
Sid localSystem() { return Sid(Sid::NtAuthority, {18}); }
// Two sub-authorities: 32 is the builtin domain and 544 the group's RID within it.
Sid builtinAdministrators() { return Sid(Sid::NtAuthority, {32, 544}); }
Sid builtinUsers() { return Sid(Sid::NtAuthority, {32, 545}); }
} // namespace wellknown

} // namespace platform
