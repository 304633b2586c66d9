#include "platform/text/Ansi.h"

#include <array>

namespace platform {

namespace {

// Bytes 0x80-0x9F of Windows-1252; every other byte is the Latin-1 character of the same value.
// The five bytes the code page leaves unassigned stand for the control character of their value,
// so any byte read in is written back unchanged.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,   // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,   // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,   // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,   // 0x98
};

constexpr char kUnmappable = '?';

char ansiByteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return char(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c)
            return char(0x80 + i);
    return kUnmappable;
}

bool isAscii(const QString& text)
{
    const QChar* chars = text.constData();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        if (chars[i].unicode() >= 0x80)
            return false;
    }
    return true;
}

} // namespace

QByteArray toAnsi(const QString& text)
{
    // Plain ASCII, nearly every line a writer writes, is the same bytes in the code page.
    if (isAscii(text))
        return text.toLatin1();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the Basic Multilingual Plane is one character: one '?' for the pair.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        out.append(c.isSurrogate() ? kUnmappable : ansiByteOf(c.unicode()));
    }
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes.at(i));
        to[i] = (b >= 0x80 && b < 0xA0) ? kHighControls[b - 0x80] : char16_t(b);
    }
    return out;
}

} // namespace platform
