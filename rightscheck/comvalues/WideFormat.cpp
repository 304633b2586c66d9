/*
 * Formats UTF-16 text from a printf-style format and typed arguments, and estimates the length of
 * the result beforehand. Both jobs run the same walk, which cuts the format into literal runs and
 * parsed conversions and hands out the arguments in order, so they pair conversions with arguments
 * alike. Numbers are narrowed to the size the conversion asks for and then printed by snprintf;
 * strings, characters and pointers are built and padded here. FormatArg keeps the value as it was
 * passed and converts it when a conversion reads it.
 */
#include "rightscheck/comvalues/WideFormat.h"

#include "platform/text/Ansi.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace vesk {

namespace {

enum class Size { Default, Short, Long, LongLong, Wide, Narrow };

struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool zero = false;
    bool alt = false;
    int width = 0;
    int precision = -1;   // none
    Size size = Size::Default;
    char16_t type = 0;
    qsizetype begin = 0;  // the conversion's text in the format, from '%'
    qsizetype end = 0;
    // Points into the caller's list or at the shared missing argument, so a Spec must not outlive
    // the arguments.
    const FormatArg* arg = nullptr;
};

// A default argument is of kind Missing with the null-text mark set, which is why it reads as 0
// for numbers and "(null)" for strings. It is static because Spec keeps its address.
const FormatArg& missing()
{
    static const FormatArg none;
    return none;
}

class ArgCursor {
public:
    explicit ArgCursor(std::span<const FormatArg> args) : m_args(args) {}
    const FormatArg& next() { return m_next < m_args.size() ? m_args[m_next++] : missing(); }

private:
    std::span<const FormatArg> m_args;
    std::size_t m_next = 0;
};

// The lower limit is one above the smallest int so that parseSpec can negate a negative width
// without overflow.
int clampInt(std::int64_t v)
{
    if (v > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min() + 1)
        return std::numeric_limits<int>::min() + 1;
    return int(v);
}

// Leaves i on the first character that is not a digit and gives 0 when there is none, so "%.f" has
// precision 0. Capping at each digit keeps the 64-bit product from overflowing however long the
// number is.
int readNumber(QStringView f, qsizetype& i)
{
    std::int64_t n = 0;
    while (i < f.size() && f[i] >= u'0' && f[i] <= u'9') {
        n = std::min<std::int64_t>(n * 10 + (f[i].unicode() - u'0'), std::numeric_limits<int>::max());
        ++i;
    }
    return int(n);
}

// Reads one conversion after its '%'. Returns false when the format ends inside it.
bool parseSpec(QStringView f, qsizetype& i, ArgCursor& args, Spec& spec)
{
    // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" is the zero
    // flag and then width 8.
    for (; i < f.size(); ++i) {
        const char16_t c = f[i].unicode();
        if (c == u'-')
            spec.left = true;
        else if (c == u'+')
            spec.plus = true;
        else if (c == u' ')
            spec.space = true;
        else if (c == u'0')
            spec.zero = true;
        else if (c == u'#')
            spec.alt = true;
        else
            break;
    }
    if (i < f.size() && f[i] == u'*') {
        ++i;
        int w = clampInt(args.next().asSigned());
        // A negative width from an argument means left alignment: "%*d" with -6 and 42 gives 42
        // followed by four spaces.
        if (w < 0) {
            spec.left = true;
            w = -w;
        }
        spec.width = w;
    } else {
        spec.width = readNumber(f, i);
    }
    if (i < f.size() && f[i] == u'.') {
        ++i;
        if (i < f.size() && f[i] == u'*') {
            ++i;
            const int p = clampInt(args.next().asSigned());
            // A negative precision from an argument counts as none given, unlike 0.
            spec.precision = p < 0 ? -1 : p;
        } else {
            spec.precision = readNumber(f, i);
        }
    }
    // Reads 0 past the end, so looking ahead for "ll" or "I64" stays inside the format.
    auto at = [&](qsizetype k) { return i + k < f.size() ? f[i + k].unicode() : char16_t(0); };
    switch (at(0)) {
    case u'h':
        spec.size = Size::Short;
        // "hh" is treated like "h", so integers keep 16 bits.
        i += at(1) == u'h' ? 2 : 1;
        break;
    case u'l':
        spec.size = at(1) == u'l' ? Size::LongLong : Size::Long;
        i += at(1) == u'l' ? 2 : 1;
        break;
    case u'w':
        spec.size = Size::Wide;
        ++i;
        break;
    case u'j':
    case u'z':
    case u't':
        spec.size = Size::LongLong;
        ++i;
        break;
    case u'I':
        if (at(1) == u'6' && at(2) == u'4') {
            spec.size = Size::LongLong;
            i += 3;
        } else if (at(1) == u'3' && at(2) == u'2') {
            // The size stays Default, which formatInteger reads as 32 bits.
            i += 3;
        } else {
            spec.size = Size::LongLong;   // pointer-sized
            ++i;
        }
        break;
    case u'F':   // far and near pointers, and long double: nothing to do here
    case u'N':
    case u'L':
        ++i;
        break;
    default:
        break;
    }
    if (i >= f.size())
        return false;
    spec.type = f[i].unicode();
    ++i;
    return true;
}

bool isIntegerType(char16_t t)
{
    return t == u'd' || t == u'i' || t == u'o' || t == u'u' || t == u'x' || t == u'X';
}

bool isFloatType(char16_t t)
{
    return t == u'e' || t == u'E' || t == u'f' || t == u'F' || t == u'g' || t == u'G' || t == u'a' || t == u'A';
}

// %n is listed although it prints nothing: it still uses up its argument, so the conversions after
// it keep theirs.
bool consumesArgument(char16_t t)
{
    return isIntegerType(t) || isFloatType(t) || t == u'c' || t == u'C' || t == u's' || t == u'S' || t == u'p'
           || t == u'n';
}

// Calls text(view) for literal runs and conversion(spec) for each conversion, in order.
template <typename OnText, typename OnConversion>
void walk(QStringView f, std::span<const FormatArg> list, OnText text, OnConversion conversion)
{
    // One cursor serves the whole format, and '*' draws from the same list as the values: "%*.*f"
    // takes the width, the precision and then the number.
    ArgCursor args(list);
    qsizetype i = 0;
    while (i < f.size()) {
        const qsizetype start = i;
        while (i < f.size() && f[i] != u'%')
            ++i;
        if (i > start)
            text(f.sliced(start, i - start));
        if (i >= f.size())
            break;
        if (i + 1 < f.size() && f[i + 1] == u'%') {
            text(f.sliced(i, 1));
            i += 2;
            continue;
        }
        Spec spec;
        spec.begin = i;
        ++i;
        if (!parseSpec(f, i, args, spec)) {
            text(f.sliced(spec.begin));   // cut off: kept as written
            break;
        }
        spec.end = i;
        if (!consumesArgument(spec.type)) {
            // No value is taken for it, though a '*' inside it has already used up an argument.
            text(f.sliced(spec.begin, spec.end - spec.begin));   // not a conversion we know
            continue;
        }
        spec.arg = &args.next();
        conversion(spec);
    }
}

// Width is a minimum, so longer text is returned whole. The zero flag counts only when aligning
// right: "%05s" with "ab" gives "000ab".
QString pad(QString body, const Spec& spec, bool zeroAllowed)
{
    if (body.size() >= spec.width)
        return body;
    const qsizetype fill = spec.width - body.size();
    if (spec.left)
        return body + QString(fill, u' ');
    return QString(fill, zeroAllowed && spec.zero ? u'0' : u' ') + body;
}

std::string cFlags(const Spec& spec)
{
    std::string flags = "%";
    if (spec.left)
        flags += '-';
    if (spec.plus)
        flags += '+';
    if (spec.space)
        flags += ' ';
    if (spec.zero)
        flags += '0';
    if (spec.alt)
        flags += '#';
    // Written even when no width was given; a lone 0 then reads as the zero flag without a width
    // and pads nothing.
    flags += std::to_string(spec.width);
    if (spec.precision >= 0)
        flags += '.' + std::to_string(spec.precision);
    return flags;
}

template <typename Value>
QString cFormat(const std::string& format, Value value)
{
    // The first call only measures. The value's type must match the length modifier in the format,
    // which is why formatInteger casts to long long before calling.
    const int needed = std::snprintf(nullptr, 0, format.c_str(), value);
    if (needed < 0)
        return {};
    // One byte more for the terminator snprintf writes; the resize below drops it again.
    std::string out(std::size_t(needed) + 1, '\0');
    std::snprintf(out.data(), out.size(), format.c_str(), value);
    out.resize(std::size_t(needed));
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString formatInteger(const Spec& spec)
{
    const bool isSigned = spec.type == u'd' || spec.type == u'i';
    // Printing uses "ll" for each size, so the value is cut to its size first: %hd of 65535 gives
    // -1, %d of 4294967297 gives 1 and %x of -1 gives ffffffff.
    const std::string format = cFlags(spec) + "ll" + char(spec.type);
    if (isSigned) {
        std::int64_t v = spec.arg->asSigned();
        if (spec.size == Size::Short)
            v = std::int16_t(v);
        else if (spec.size != Size::LongLong)
            v = std::int32_t(v);
        return cFormat(format, static_cast<long long>(v));
    }
    std::uint64_t v = spec.arg->asUnsigned();
    if (spec.size == Size::Short)
        v = std::uint16_t(v);
    else if (spec.size != Size::LongLong)
        v = std::uint32_t(v);
    return cFormat(format, static_cast<unsigned long long>(v));
}

QString formatString(const Spec& spec)
{
    // Numbers and pointers carry the null-text mark too, so %s prints "(null)" for them. Precision
    // cuts that as well: "%.3s" gives "(nu".
    QString body = spec.arg->isNullText() ? QStringLiteral("(null)") : spec.arg->asText();
    if (spec.precision >= 0 && body.size() > spec.precision)
        body.truncate(spec.precision);
    return pad(body, spec, true);
}

QString formatConversion(const Spec& spec)
{
    switch (spec.type) {
    case u'c':
    case u'C': {
        char16_t c = spec.arg->asChar();
        const bool narrow = spec.size == Size::Short || (spec.type == u'C' && spec.size != Size::Long && spec.size != Size::Wide);
        // A Char argument was already decoded by asChar, so only a number is read as an ANSI byte
        // here. Its low byte counts: 0x141 is taken as 0x41.
        if (narrow && spec.arg->kind() != FormatArg::Kind::Char)
            c = platform::fromAnsi(QByteArray(1, char(c & 0xff))).at(0).unicode();
        return pad(QString(QChar(c)), spec, true);
    }
    case u's':
    case u'S':
        return formatString(spec);
    case u'p':
        // Sixteen hex digits whatever the value. Further width is filled with spaces even under
        // the zero flag.
        return pad(QString::number(qulonglong(spec.arg->asUnsigned()), 16).toUpper().rightJustified(16, u'0'), spec,
                   false);
    case u'n':
        return {};
    default:
        break;
    }
    if (isIntegerType(spec.type))
        return formatInteger(spec);
    // Only floating-point types are left, because walk passes on nothing that consumesArgument
    // rejects.
    return cFormat(cFlags(spec) + char(spec.type), spec.arg->asDouble());
}

// Infinity and NaN need three letters, and values below 1 get the same count. For 999.9 the result
// is 4, enough for the 1000 that "%.0f" prints.
qsizetype integerDigits(double v)
{
    v = std::fabs(v);
    if (!std::isfinite(v) || v < 1)
        return 3;
    return qsizetype(std::floor(std::log10(v))) + 2;   // one spare for rounding up to the next power
}

// Gives room for one conversion, erring on the large side. The alternate form adds two for a
// prefix such as 0x, and the final maximum covers padding to the width.
qsizetype estimateConversion(const Spec& spec)
{
    const qsizetype width = spec.width;
    const qsizetype precision = std::max(spec.precision, 0);
    qsizetype count = spec.alt ? 2 : 0;
    switch (spec.type) {
    case u'c':
    case u'C':
        count += 2;
        break;
    case u's':
    case u'S': {
        // Six is the length of "(null)".
        qsizetype n = spec.arg->isNullText() ? 6 : std::max<qsizetype>(spec.arg->sourceLength(), 1);
        if (spec.precision >= 0)
            n = std::min<qsizetype>(n, spec.precision);
        count += n;
        break;
    }
    case u'n':
        break;
    case u'p':
        count += std::max<qsizetype>(32, width + precision);
        break;
    default:
        if (isIntegerType(spec.type)) {
            // Width plus precision alone leaves out the sign.
            count += std::max<qsizetype>(32, width + precision + 1);
        } else {
            // 128 is not enough for %f of a large value, nor for a long precision: count the
            // integer digits, the precision (6 when none is given), sign, point and exponent.
            const bool fixed = spec.type == u'f' || spec.type == u'F';
            const qsizetype digits = fixed ? integerDigits(spec.arg->asDouble()) : 1;
            const qsizetype places = spec.precision >= 0 ? spec.precision : 6;
            // For %f of 5e200 this takes 202 digits, 6 places and 12 more, 220 in all, where the
            // floor of 128 would be too small.
            count += std::max<qsizetype>({128, width + precision, digits + places + 12});
        }
        break;
    }
    return std::max(count, width);
}

} // namespace

// The text is copied up to its terminator, so the caller's buffer may go afterwards. Null is
// marked apart from empty: %s prints "(null)" for one and nothing for the other.
FormatArg::FormatArg(const char16_t* text) : m_kind(Kind::Wide), m_isNullText(text == nullptr)
{
    if (text)
        m_text = QString::fromUtf16(text);
}

FormatArg::FormatArg(const char* text) : m_kind(Kind::Narrow), m_isNullText(text == nullptr)
{
    if (text)
        m_bytes = QByteArray(text);
}

std::int64_t FormatArg::asSigned() const
{
    switch (m_kind) {
    case Kind::Signed:
        return m_signed;
    case Kind::Unsigned:
    case Kind::Pointer:
    case Kind::Char:
        return std::int64_t(m_unsigned);
    case Kind::Double:
        // The limit lies just under 2^63, beyond which the cast would be undefined. The comparison
        // is negated so that NaN fails it as well. Smaller values lose their fraction: 3.9 reads
        // as 3.
        if (!(std::fabs(m_double) < 9.2e18))
            return 0;
        return std::int64_t(m_double);
    default:
        return 0;
    }
}

std::uint64_t FormatArg::asUnsigned() const
{
    // Unsigned values pass through asSigned and back with their bits unchanged, so the largest
    // 64-bit value survives as -1 in between.
    return m_kind == Kind::Signed ? std::uint64_t(m_signed) : std::uint64_t(asSigned());
}

double FormatArg::asDouble() const
{
    switch (m_kind) {
    case Kind::Double:
        return m_double;
    case Kind::Signed:
        return double(m_signed);
    case Kind::Unsigned:
    case Kind::Char:
        return double(m_unsigned);
    default:
        return 0;
    }
}

char16_t FormatArg::asChar() const
{
    // The constructor stored the byte as unsigned, so values from 0x80 up reach the decoder
    // without sign extension.
    if (m_kind == Kind::Char && m_narrowChar)
        return platform::fromAnsi(QByteArray(1, char(m_unsigned))).at(0).unicode();
    return char16_t(asUnsigned());
}

QString FormatArg::asText() const
{
    switch (m_kind) {
    case Kind::Wide:
        return m_text;
    case Kind::Narrow:
        return platform::fromAnsi(m_bytes);
    default:
        return {};
    }
}

// Counts bytes for narrow text and UTF-16 units for wide text, without decoding anything.
qsizetype FormatArg::sourceLength() const
{
    return m_kind == Kind::Narrow ? m_bytes.size() : m_kind == Kind::Wide ? m_text.size() : 0;
}

QString formatWide(QStringView format, std::span<const FormatArg> args)
{
    QString out;
    walk(
        format, args, [&](QStringView text) { out += text; },
        [&](const Spec& spec) { out += formatConversion(spec); });
    return out;
}

// Literal text is counted exactly and only conversions are estimated. The arguments must be the
// ones later formatted, since '*' widths and the size of %f values come from them.
qsizetype estimateFormatLength(QStringView format, std::span<const FormatArg> args)
{
    qsizetype total = 0;
    walk(
        format, args, [&](QStringView text) { total += text.size(); },
        [&](const Spec& spec) { total += estimateConversion(spec); });
    return total;
}

} // namespace vesk
