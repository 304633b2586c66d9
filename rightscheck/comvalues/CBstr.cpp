/*
 * Holds a wide string that may also be none, and keeps none apart from the empty string through
 * construction, assignment and formatting. Mid and the concatenations instead turn an empty result
 * into none, while Text and ToAnsi turn none into an empty string. The ANSI copy is separate and
 * changes only when ToAnsi is called or the object is moved.
 */
#include "rightscheck/comvalues/CBstr.h"

#include "rightscheck/comvalues/WideText.h"

#include <algorithm>

namespace vesk {

namespace {

std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

FormatArg::FormatArg(const CBstr& text) : m_kind(Kind::Wide), m_isNullText(text.IsNone())
{
    // For none the text stays empty, and only the flag set above tells it from an empty string.
    if (text.Value())
        m_text = *text.Value();
}

CBstr::CBstr(const char16_t* text)
{
    assign(text);
}

CBstr::CBstr(const QString& text)
{
    if (!text.isNull())
        m_text = text;
}

CBstr::CBstr(const Variant& value)
{
    if (value.vt() == VT_BSTR) {
        if (value.bstr())
            allocating([&] { m_text = *value.bstr(); });
        return;
    }
    if (value.isEmpty() || value.isNull())
        return;
    allocating([&] { m_text = value.toText(); });
}

CBstr::CBstr(const CBstr& other)
{
    allocating([&] { m_text = other.m_text; });
}

CBstr& CBstr::operator=(const CBstr& other)
{
    // The ANSI copy is not taken over, so a pointer from an earlier ToAnsi of this object stays
    // valid.
    if (this != &other)
        allocating([&] { m_text = other.m_text; });
    return *this;
}

CBstr& CBstr::operator=(const char16_t* text)
{
    assign(text);
    return *this;
}

CBstr& CBstr::operator=(const QString& text)
{
    if (text.isNull())
        m_text.reset();
    else
        m_text = text;
    return *this;
}

void CBstr::assign(const char16_t* text)
{
    if (!text) {
        m_text.reset();
        return;
    }
    allocating([&] { m_text = QString::fromUtf16(text); });
}

const QString& CBstr::Text()
{
    if (!m_text)
        m_text.emplace();
    return *m_text;
}

const char16_t* CBstr::c_str() const
{
    if (!m_text)
        return nullptr;
    return reinterpret_cast<const char16_t*>(m_text->utf16());
}

void CBstr::FormatV(const char16_t* format, std::span<const FormatArg> args)
{
    if (!format)
        throwFailure(E_INVALIDARG);
    const QStringView view(format);
    allocating([&] {
        QString buffer;
        const qsizetype estimate = estimateFormatLength(view, args);
        buffer.reserve(estimate + 1);
        buffer += formatWide(view, args);
        // The estimate must be an upper bound. The text is built aside and moved in last, so a
        // failure midway leaves the old string.
        Q_ASSERT(buffer.size() <= estimate);
        m_text = std::move(buffer);
    });
}

int CBstr::Find(const char16_t* text) const
{
    if (!m_text || !text)
        return -1;
    return int(m_text->indexOf(QStringView(text)));
}

int CBstr::Find(const CBstr& text) const
{
    if (!text.m_text)
        return -1;
    return Find(text.c_str());
}

CBstr CBstr::Mid(int start, int count) const
{
    start = std::max(start, 0);
    count = std::max(count, 0);
    CBstr result;
    // This also catches none, whose length is 0, before m_text is dereferenced below.
    if (start >= Length())
        return result;
    // Subtracting from the length avoids the overflow that start + count could have. Mid(4, 10) of
    // "abcdef" takes min(10, 2) = 2 characters, "ef".
    allocating([&] { result.m_text = nonEmpty(m_text->mid(start, std::min(count, Length() - start))); });
    return result;
}

CBstr& CBstr::operator+=(const CBstr& other)
{
    allocating([&] { m_text = nonEmpty(m_text.value_or(QString()) + other.m_text.value_or(QString())); });
    return *this;
}

const char* CBstr::ToAnsi()
{
    // Must come before c_str below, which would give null for none.
    const QString& text = Text();
    // "abc" gets 3 * 2 + 1 = 7 bytes.
    const int size = int(text.size()) * 2 + 1;   // the string's byte length plus one
    allocating([&] { m_ansi = QByteArray(size, '\0'); });
    WideToAnsi(m_ansi.data(), c_str(), size);
    return m_ansi.constData();
}

CBstr operator+(const char16_t* text, const CBstr& bstr)
{
    return QString::fromUtf16(text ? text : u"") + bstr;
}

CBstr operator+(const QString& text, const CBstr& bstr)
{
    CBstr result;
    const QString joined = allocating([&] { return text + bstr.Value().value_or(QString()); });
    if (!joined.isEmpty())
        result = joined;
    return result;
}

} // namespace vesk
