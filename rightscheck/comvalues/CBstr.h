#pragma once
// A COM string or none, with an ANSI copy made on request. None and the empty string are two
// states; some operations turn an empty result into none.
#include "rightscheck/comvalues/HResult.h"
#include "rightscheck/comvalues/Variant.h"
#include "rightscheck/comvalues/WideFormat.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <span>

namespace vesk {

class CBstr {
public:
    CBstr() = default;   // none
    // A null text, and a null QString, give none. Allocation failure throws E_OUTOFMEMORY.
    CBstr(const char16_t* text);
    CBstr(const QString& text);
    // A string is copied (a null string gives none); Empty and Null give none; anything else is
    // converted to text, and what cannot be converted gives none.
    explicit CBstr(const Variant& value);

    CBstr(const CBstr& other);
    CBstr& operator=(const CBstr& other);
    CBstr(CBstr&&) noexcept = default;
    CBstr& operator=(CBstr&&) noexcept = default;

    CBstr& operator=(const char16_t* text);
    CBstr& operator=(const QString& text);

    bool IsNone() const { return !m_text; }
    int Length() const { return m_text ? int(m_text->size()) : 0; }
    // No value for none.
    const std::optional<QString>& Value() const { return m_text; }
    // Never none: a string that is none first becomes empty.
    const QString& Text();
    // The characters with their terminator, or null for none.
    const char16_t* c_str() const;

    // printf-style, replacing the string (see WideFormat.h). A null format throws E_INVALIDARG.
    template <typename... Args>
    void Format(const char16_t* format, const Args&... args)
    {
        const FormatArg list[] = {FormatArg(args)..., FormatArg()};
        FormatV(format, std::span<const FormatArg>(list, sizeof...(Args)));
    }
    void FormatV(const char16_t* format, std::span<const FormatArg> args);

    // Index of the first occurrence, or -1 when absent or when either side is none.
    int Find(const char16_t* text) const;
    int Find(const CBstr& text) const;

    // At most count characters from start; negative values count as 0, a start past the end and
    // an empty result give none.
    CBstr Mid(int start, int count) const;

    // Appends; when both sides are empty the result is none.
    CBstr& operator+=(const CBstr& other);

    // The ANSI copy, rebuilt at each call and kept until the next one; none first becomes empty.
    const char* ToAnsi();

    bool operator==(const CBstr& other) const { return m_text == other.m_text; }

private:
    void assign(const char16_t* text);

    std::optional<QString> m_text;
    QByteArray m_ansi;
};

// The concatenation; a result without characters is none. A null text counts as empty.
CBstr operator+(const char16_t* text, const CBstr& bstr);
CBstr operator+(const QString& text, const CBstr& bstr);

} // namespace vesk
