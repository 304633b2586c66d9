/*
 * Provides a bounds-checked cursor for parsing and the matching little-endian writers. A read that
 * does not fit returns false and leaves both the cursor and the output untouched, so reads can be
 * chained with || and stop at the first failure. The append functions grow a buffer, while the put
 * functions overwrite fields already in it.
 */
#pragma once
// Little-endian reads over outside bytes that never step past the end: every read reports
// whether it fitted, so a parser can turn a short buffer into an error value.
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace platform::detail {

class ByteReader {
public:
    explicit ByteReader(QByteArrayView bytes) : m_bytes(bytes) {}

    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_bytes.size() - m_pos; }

    bool u8(std::uint8_t& out)
    {
        if (remaining() < 1)
            return false;
        out = static_cast<std::uint8_t>(m_bytes[m_pos]);
        m_pos += 1;
        return true;
    }

    bool u16(std::uint16_t& out)
    {
        if (remaining() < 2)
            return false;
        // Low byte first: 34 12 reads as 0x1234.
        out = static_cast<std::uint16_t>(byteAt(0) | (byteAt(1) << 8));
        m_pos += 2;
        return true;
    }

    bool u32(std::uint32_t& out)
    {
        if (remaining() < 4)
            return false;
        out = byteAt(0) | (byteAt(1) << 8) | (byteAt(2) << 16) | (byteAt(3) << 24);
        m_pos += 4;
        return true;
    }

    bool take(qsizetype count, QByteArrayView& out)
    {
        // Comparing with remaining() avoids adding count to the position, which could overflow.
        // The view returned shares the input's memory and must not outlive it.
        if (count < 0 || remaining() < count)
            return false;
        out = m_bytes.sliced(m_pos, count);
        m_pos += count;
        return true;
    }

    QByteArrayView rest() const { return m_bytes.sliced(m_pos); }

private:
    // Does no bounds check, so callers test remaining() first. The cast to uint8_t stops a char
    // such as 0xFF from being sign-extended, and the 32-bit unsigned result keeps a shift by 24
    // well defined.
    std::uint32_t byteAt(qsizetype i) const { return static_cast<std::uint8_t>(m_bytes[m_pos + i]); }

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

inline void appendU16(QByteArray& out, std::uint16_t v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

inline void appendU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// Both bytes must already exist in the buffer; this patches a field and does not extend the array.
inline void putU16(QByteArray& out, qsizetype at, std::uint16_t v)
{
    out[at] = char(v & 0xff);
    out[at + 1] = char((v >> 8) & 0xff);
}

inline void putU32(QByteArray& out, qsizetype at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (8 * i)) & 0xff);
}

} // namespace platform::detail
