#pragma once
// printf-style formatting of UTF-16 text with the conversions of the Windows wide printf family:
// %s is a wide string and %S a narrow (ANSI) one, %c/%C likewise, "l" and "h" force wide or
// narrow, "l" keeps integers at 32 bits and "ll"/"I64" widens them. Arguments carry their types,
// so a mismatch between a conversion and its argument never reads the wrong thing: a string is
// taken as a string whatever the conversion says, a missing argument reads as 0 or "(null)",
// and %n writes nothing.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vesk {

class CBstr;

class FormatArg {
public:
    enum class Kind { Missing, Signed, Unsigned, Double, Wide, Narrow, Pointer, Char };

    FormatArg() = default;
    FormatArg(char16_t c) : m_kind(Kind::Char), m_unsigned(c) {}
    FormatArg(char c) : m_kind(Kind::Char), m_unsigned(static_cast<unsigned char>(c)), m_narrowChar(true) {}
    template <std::signed_integral T>
    FormatArg(T value) : m_kind(Kind::Signed), m_signed(value)
    {
    }
    template <std::unsigned_integral T>
    FormatArg(T value) : m_kind(Kind::Unsigned), m_unsigned(value)
    {
    }
    FormatArg(double value) : m_kind(Kind::Double), m_double(value) {}
    FormatArg(float value) : m_kind(Kind::Double), m_double(value) {}
    FormatArg(const char16_t* text);   // may be null
    FormatArg(const char* text);       // ANSI bytes, may be null
    FormatArg(const QString& text) : m_kind(Kind::Wide), m_text(text), m_isNullText(false) {}
    FormatArg(const CBstr& text);      // none formats as a null string
    FormatArg(const void* pointer) : m_kind(Kind::Pointer), m_unsigned(reinterpret_cast<std::uintptr_t>(pointer)) {}
    FormatArg(std::nullptr_t) : m_kind(Kind::Pointer) {}

    Kind kind() const { return m_kind; }
    bool isNullText() const { return m_isNullText; }
    // The argument as each kind of conversion reads it.
    std::int64_t asSigned() const;
    std::uint64_t asUnsigned() const;
    double asDouble() const;
    char16_t asChar() const;
    // Strings: the text (wide, or ANSI decoded) and its length as the original type counts it.
    QString asText() const;
    qsizetype sourceLength() const;

private:
    Kind m_kind = Kind::Missing;
    std::int64_t m_signed = 0;
    std::uint64_t m_unsigned = 0;
    double m_double = 0;
    QString m_text;            // wide text
    QByteArray m_bytes;        // narrow text
    bool m_isNullText = true;
    bool m_narrowChar = false;
};

QString formatWide(QStringView format, std::span<const FormatArg> args);

// Characters to reserve before formatting: never fewer than the formatted text.
qsizetype estimateFormatLength(QStringView format, std::span<const FormatArg> args);

template <typename... Args>
QString formatWideText(QStringView format, const Args&... args)
{
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    return formatWide(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

} // namespace vesk
