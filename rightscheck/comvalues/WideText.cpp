/*
 * Null-tolerant helpers for null-terminated UTF-16 text: one converts it to ANSI bytes in the
 * caller's buffer, the other counts its code units.
 */
#include "rightscheck/comvalues/WideText.h"

#include "platform/text/Ansi.h"

#include <QString>
#include <cstring>
#include <string>

namespace vesk {

int WideToAnsi(char* destination, const char16_t* text, int destinationSize)
{
    if (!text || destinationSize < 0)
        return 0;
    if (destinationSize == 0 && destination)
        return 0;
    QByteArray ansi = platform::toAnsi(QString::fromUtf16(text));
    ansi.append('\0');
    const int needed = int(ansi.size());
    if (!destination)
        return destinationSize == 0 ? needed : 0;
    // The size is at least 1 here, so there is room for the terminator: "abc" needs 4 bytes, and a
    // 3-byte buffer gets "ab" and the terminator.
    if (needed > destinationSize) {
        std::memcpy(destination, ansi.constData(), std::size_t(destinationSize - 1));
        destination[destinationSize - 1] = '\0';
        return 0;
    }
    std::memcpy(destination, ansi.constData(), std::size_t(needed));
    destination[needed - 1] = '\0';
    return needed;
}

int SafeStrLen(const char16_t* text)
{
    return text ? int(std::char_traits<char16_t>::length(text)) : 0;
}

} // namespace vesk
