/*
 * Converts GUIDs between their 16 stored bytes and two kinds of text. The hyphenated form swaps
 * the bytes of the first three fields, while the byte-order form prints the bytes as they lie, so
 * the two texts of one GUID usually differ and each needs its own parser. Both kinds share the hex
 * helpers, and the parsers return no value on malformed text.
 */
#include "platform/security/Guid.h"

#include <QHashFunctions>

namespace platform {

namespace {

// Accepts ASCII digits only and returns -1 for anything else, which callers must test before
// combining two digits.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// The length must match exactly, which also keeps the indexing in range. On failure, out may
// already hold the bytes decoded before the bad digit.
bool parseHexBytes(QStringView text, std::uint8_t* out, qsizetype count)
{
    if (text.size() != count * 2)
        return false;
    for (qsizetype i = 0; i < count; ++i) {
        const int hi = hexValue(text[2 * i]);
        const int lo = hexValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = std::uint8_t(hi << 4 | lo);
    }
    return true;
}

QString hexBytes(const std::uint8_t* bytes, int count, bool upper)
{
    static const char lowerDigits[] = "0123456789abcdef";
    static const char upperDigits[] = "0123456789ABCDEF";
    const char* digits = upper ? upperDigits : lowerDigits;
    QString text;
    text.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        text += QLatin1Char(digits[bytes[i] >> 4]);
        text += QLatin1Char(digits[bytes[i] & 0xf]);
    }
    return text;
}

QString formatFields(const std::array<std::uint8_t, 16>& b, bool upper)
{
    // Data1..Data3 are stored little-endian, so their text reverses the bytes.
    const std::uint8_t d1[4] = {b[3], b[2], b[1], b[0]};
    const std::uint8_t d2[2] = {b[5], b[4]};
    const std::uint8_t d3[2] = {b[7], b[6]};
    return hexBytes(d1, 4, upper) + u'-' + hexBytes(d2, 2, upper) + u'-' + hexBytes(d3, 2, upper) + u'-'
           + hexBytes(&b[8], 2, upper) + u'-' + hexBytes(&b[10], 6, upper);
}

} // namespace

std::optional<Guid> Guid::fromBytes(QByteArrayView bytes)
{
    if (bytes.size() != 16)
        return std::nullopt;
    std::array<std::uint8_t, 16> b{};
    for (int i = 0; i < 16; ++i)
        b[i] = std::uint8_t(bytes[i]);
    return Guid(b);
}

std::optional<Guid> Guid::fromString(QStringView text)
{
    // 38 characters can only be the braced form. It is cut to the inner 36, so one layout check
    // serves both forms.
    if (text.size() == 38) {
        if (text.front() != u'{' || text.back() != u'}')
            return std::nullopt;
        text = text.sliced(1, 36);
    }
    // The length test comes first because the index checks after it rely on it.
    if (text.size() != 36 || text[8] != u'-' || text[13] != u'-' || text[18] != u'-' || text[23] != u'-')
        return std::nullopt;
    std::uint8_t d1[4], d2[2], d3[2];
    std::array<std::uint8_t, 16> b{};
    if (!parseHexBytes(text.sliced(0, 8), d1, 4) || !parseHexBytes(text.sliced(9, 4), d2, 2)
        || !parseHexBytes(text.sliced(14, 4), d3, 2) || !parseHexBytes(text.sliced(19, 4), &b[8], 2)
        || !parseHexBytes(text.sliced(24, 12), &b[10], 6))
        return std::nullopt;
    // Undoes the swap made by formatFields: the text 6B29FC40 is parsed to 6B 29 FC 40 and stored
    // as 40 FC 29 6B.
    b[0] = d1[3]; b[1] = d1[2]; b[2] = d1[1]; b[3] = d1[0];
    b[4] = d2[1]; b[5] = d2[0];
    b[6] = d3[1]; b[7] = d3[0];
    return Guid(b);
}

QByteArray Guid::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), 16);
}

bool Guid::isNull() const
{
    for (auto b : m_bytes)
        if (b)
            return false;
    return true;
}

std::uint32_t Guid::data1() const
{
    // Each byte is widened before its shift; promoted to a signed int instead, a top byte of 0x80
    // or more shifted by 24 would reach the sign bit.
    return std::uint32_t(m_bytes[0]) | std::uint32_t(m_bytes[1]) << 8 | std::uint32_t(m_bytes[2]) << 16
           | std::uint32_t(m_bytes[3]) << 24;
}

std::uint16_t Guid::data2() const { return std::uint16_t(m_bytes[4] | m_bytes[5] << 8); }
std::uint16_t Guid::data3() const { return std::uint16_t(m_bytes[6] | m_bytes[7] << 8); }

QString Guid::toString() const
{
    return u'{' + formatFields(m_bytes, true) + u'}';
}

QString Guid::toUuidString() const
{
    return formatFields(m_bytes, false);
}

size_t qHash(const Guid& guid, size_t seed)
{
    // Hashes the same 16 bytes that operator== compares, so equal GUIDs get equal hashes for the
    // same seed.
    return qHashBits(guid.bytes().data(), guid.bytes().size(), seed);
}

QString guidToByteOrderHex(const Guid& guid)
{
    // For a GUID whose toUuidString() starts with 6b29fc40, this text starts with 40fc296b.
    return hexBytes(guid.bytes().data(), 16, false);
}

std::optional<Guid> guidFromByteOrderHex(QStringView text)
{
    std::array<std::uint8_t, 16> b{};
    // Takes no braces or hyphens, since the helper demands exactly 32 digits.
    if (!parseHexBytes(text, b.data(), 16))
        return std::nullopt;
    return Guid(b);
}

} // namespace platform
