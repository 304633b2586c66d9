/*
 * Checks how CBstr keeps "no string" apart from the empty string while it is built, searched,
 * joined, formatted and converted to ANSI, and how the wide text functions beside it format and
 * convert. Most of the larger tests walk a table and name the failing row in a trace. A none is
 * rendered as a visible marker, so one text comparison covers both the state and the content. Some
 * calls that look like plain reads change a none into an empty string, so the order of the checks
 * matters.
 */
#include "rightscheck/comvalues/CBstr.h"
#include "rightscheck/comvalues/WideText.h"
#include "ThrownCode.h"
#include "tests/common/ansisamples/AnsiSamples.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

using namespace vesk;

namespace {

// None shown apart from any text.
QString shown(const CBstr& b) { return b.IsNone() ? QStringLiteral("<none>") : *b.Value(); }

} // namespace

TEST(CBstr, NoneAndEmptyAreDifferentStates)
{
    EXPECT_TRUE(CBstr().IsNone());
    // The cast selects the constructor that takes a character pointer; a null pointer there means
    // none, while the pointer to an empty text below means an empty string.
    EXPECT_TRUE(CBstr(static_cast<const char16_t*>(nullptr)).IsNone());
    EXPECT_TRUE(CBstr(QString()).IsNone());
    EXPECT_FALSE(CBstr(u"").IsNone());
    EXPECT_EQ(CBstr(u"").Length(), 0);
    EXPECT_EQ(CBstr().c_str(), nullptr);

    CBstr b(u"abc");
    b = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(b.IsNone());
    // Text() changes the object, so the check for none has to stand before this line.
    EXPECT_EQ(b.Text(), "");
    EXPECT_FALSE(b.IsNone());   // text access keeps the empty string it made
}

TEST(CBstr, FromVariant)
{
    SafeArray list = SafeArray::vector(VT_VARIANT, 1);
    const struct {
        const char* what;
        Variant value;
        const char* expected;
    } cases[] = {
        {"string", Variant::fromString("CN=x"), "CN=x"},
        {"empty string", Variant::fromString(""), ""},
        {"null string", Variant::fromBstr(std::nullopt), "<none>"},
        {"Empty", Variant(), "<none>"},
        {"Null", Variant::null(), "<none>"},
        {"number", Variant::fromI4(-42), "-42"},
        {"large number", Variant::fromI8(1234567890123LL), "1234567890123"},
        {"Boolean", Variant::fromBool(true), "-1"},
        {"double", Variant::fromDouble(2.5), "2.5"},
        {"array", Variant::fromArray(list), "<none>"},
        {"octets", Variant::fromBytes("\x01\x02"), "<none>"},
        {"object", Variant::fromObject(std::make_shared<IUnknown>()), "<none>"},
    };
    // Numbers become decimal text and True becomes -1, its value as a variant Boolean. Arrays,
    // octets and objects give none and do not throw, and a null string stays apart from an empty
    // one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shown(CBstr(c.value)), QString::fromLatin1(c.expected));
    }
}

TEST(CBstr, MidFindAndConcatenation)
{
    const CBstr letters(u"ABCDEF");
    const struct {
        int start, count;
        const char* expected;
    } mids[] = {
        {4, 5, "EF"}, {7, 1, "<none>"}, {6, 1, "<none>"}, {-2, 2, "AB"}, {1, -3, "<none>"},
        {0, 6, "ABCDEF"}, {2, 2, "CD"}, {0, INT_MAX, "ABCDEF"}, {INT_MAX, INT_MAX, "<none>"},
    };
    // Start counts from zero. With six letters, {4, 5} is cut to the two that remain, and {6, 1}
    // starts just past the end and gives none, not an empty string. A negative start is taken as 0
    // with the count unchanged, so {-2, 2} gives "AB". A negative count gives none. The INT_MAX
    // rows would go wrong if start and count were added without regard to overflow.
    for (const auto& m : mids) {
        SCOPED_TRACE(testing::Message() << m.start << "," << m.count);
        EXPECT_EQ(shown(letters.Mid(m.start, m.count)), QString::fromLatin1(m.expected));
    }
    EXPECT_TRUE(CBstr().Mid(0, 1).IsNone());

    // The result is a zero-based position: in "CN=x" the equals sign is at 2 and the x at 3. Not
    // found, a none to search in and a null or none to search for all give -1.
    EXPECT_EQ(CBstr(u"CN=x").Find(u"="), 2);
    EXPECT_EQ(CBstr(u"CN=x").Find(CBstr(u"x")), 3);
    EXPECT_EQ(CBstr(u"0123abcd").Find(u"="), -1);
    EXPECT_EQ(CBstr().Find(u"="), -1);
    EXPECT_EQ(CBstr(u"CN=x").Find(static_cast<const char16_t*>(nullptr)), -1);
    EXPECT_EQ(CBstr(u"CN=x").Find(CBstr()), -1);

    EXPECT_EQ(shown(u"LDAP://" + CBstr()), "LDAP://");
    EXPECT_EQ(shown(u"LDAP://" + CBstr(u"CN=x")), "LDAP://CN=x");
    // Neither side is none here, but a join without any characters still gives none. The += at the
    // end of this test follows the same rule.
    EXPECT_TRUE((u"" + CBstr(u"")).IsNone());
    EXPECT_TRUE((static_cast<const char16_t*>(nullptr) + CBstr()).IsNone());
    EXPECT_EQ(shown(QStringLiteral("a") + CBstr(u"b")), "ab");

    CBstr grown;
    // Appending to a none starts the string, and appending a none leaves it as it was.
    grown += CBstr(u"ab");
    grown += CBstr();
    EXPECT_EQ(shown(grown), "ab");
    CBstr empty(u"");
    empty += CBstr(u"");
    EXPECT_TRUE(empty.IsNone());
}

TEST(CBstr, ToAnsi)
{
    CBstr none;
    EXPECT_STREQ(none.ToAnsi(), "");
    // Like Text(), ToAnsi() leaves an empty string behind where there was none.
    EXPECT_FALSE(none.IsNone());
    EXPECT_EQ(none.Length(), 0);

    CBstr text(u"caf\u00e9 \u20ac \u4e2d");
    // The accented letter and the euro sign have one byte each in the code page, E9 and 80. The
    // last character has none and becomes a question mark.
    EXPECT_STREQ(text.ToAnsi(), "caf\xe9 \x80 ?");
    text = u"again";
    EXPECT_STREQ(text.ToAnsi(), "again");   // rebuilt from the current string
}

TEST(CBstr, Format)
{
    CBstr line;
    line.Format(u"\"%s\",\"%d\"", u"abc", 1);
    EXPECT_EQ(shown(line), "\"abc\",\"1\"");
    // Five characters for the quoted abc, one for the comma and three for the quoted 1.
    EXPECT_EQ(line.Length(), 9);

    CBstr log;
    // E_FAIL is negative as a signed number, so %08x has to print its 32 bits and not a minus
    // sign.
    log.Format(u"%s Error=[%08x]  %s:line(%ld) ", u"GetTestObject() failed", E_FAIL, "CVeskRights.cpp", 212);
    EXPECT_EQ(shown(log), "GetTestObject() failed Error=[80004005]  CVeskRights.cpp:line(212) ");

    CBstr withNone(u"old");
    // The old text is replaced, not extended, and a none as an argument prints as "(null)".
    withNone.Format(u"[%s]", CBstr());
    EXPECT_EQ(shown(withNone), "[(null)]");
    // An empty format leaves an empty string, whereas an empty join leaves none.
    withNone.Format(u"");
    EXPECT_EQ(shown(withNone), "");

    EXPECT_EQ(thrownCode([] { CBstr().Format(nullptr); }), E_INVALIDARG);
}

TEST(WideFormat, Conversions)
{
    // The text is already computed when the table is built, because the rows differ in the number
    // and types of their arguments. The format is repeated only to name the row in the trace.
    const struct {
        const char16_t* format;
        QString expected;
        QString text;
    } cases[] = {
        {u"%5.2f|", " 3.14|", formatWideText(u"%5.2f|", 3.14159)},
        {u"%-5d|", "42   |", formatWideText(u"%-5d|", 42)},
        {u"%05d", "-0042", formatWideText(u"%05d", -42)},
        {u"%+d % d", "+7  7", formatWideText(u"%+d % d", 7, 7)},
        {u"%x %X", "ffffffff 2A", formatWideText(u"%x %X", -1, 42)},
        {u"%I64x", "ffffffffffffffff", formatWideText(u"%I64x", -1LL)},
        {u"%lld", "-9223372036854775808", formatWideText(u"%lld", LLONG_MIN)},
        {u"%ld (long keeps 32 bits)", "-1 (long keeps 32 bits)", formatWideText(u"%ld (long keeps 32 bits)", 0xFFFFFFFFLL)},
        {u"%hd", "-1", formatWideText(u"%hd", 65535)},
        {u"%#o %#x", "010 0x10", formatWideText(u"%#o %#x", 8, 16)},
        {u"%.2s|%5s|%-5s|", "ab|  abc|abc  |", formatWideText(u"%.2s|%5s|%-5s|", u"abcdef", u"abc", u"abc")},
        {u"%S %hs %s", "\u00e9 n w", formatWideText(u"%S %hs %s", "\xe9", "n", u"w")},
        {u"%*d|%-*d|%.*s", "   7|7   |ab", formatWideText(u"%*d|%-*d|%.*s", 4, 7, 4, 7, 2, u"abc")},
        {u"%c%C%3c", "AB  z", formatWideText(u"%c%C%3c", u'A', 'B', u'z')},
        {u"100%% %y %", "100% %y %", formatWideText(u"100%% %y %")},
        {u"%d %s", "0 (null)", formatWideText(u"%d %s")},
        {u"%s", "(null)", formatWideText(u"%s", static_cast<const char16_t*>(nullptr))},
        {u"%n%d", "5", formatWideText(u"%n%d", nullptr, 5)},
        {u"%p", "00000000000000FF", formatWideText(u"%p", reinterpret_cast<const void*>(0xff))},
        {u"%e", "1.500000e+00", formatWideText(u"%e", 1.5)},
        {u"%s-%d", "12-0", formatWideText(u"%s-%d", QStringLiteral("12"), u"not a number")},
    };
    // Arguments are cut to the size the conversion names: 65535 under %hd keeps 16 bits and gives
    // -1, as 0xFFFFFFFF does under %ld. A missing argument counts as 0 or "(null)", and text given
    // to %d counts as 0. An unknown conversion such as %y is copied as it stands. %n uses up its
    // argument and prints nothing, so the 5 still reaches %d.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.format).toStdString());
        EXPECT_EQ(c.text, c.expected);
    }
}

// The buffer is sized before formatting; it must hold the text for every conversion.
TEST(WideFormat, EstimateIsNeverShorterThanTheText)
{
    const QString longText(300, u'x');
    const QByteArray longBytes(300, 'y');
    // The rows aim at the longest results. DBL_MAX under %f has 309 digits before the point, which
    // makes 316 characters with the point and six decimals, and its negative needs one more. A
    // width of -70 given through the star means 70 columns, aligned left.
    const struct {
        const char16_t* format;
        std::vector<FormatArg> args;
    } cases[] = {
        {u"\"%s\",\"%d\"", {u"abc", 1}},
        {u"%f", {DBL_MAX}},
        {u"%f", {-DBL_MAX}},
        {u"%.50f", {1e200}},
        {u"%e %E", {-DBL_MAX, DBL_MIN}},
        {u"%.130e", {-1.0 / 3}},
        {u"%.200g", {DBL_MAX}},
        {u"%#.300a", {-DBL_MAX}},
        {u"%.40d", {-5}},
        {u"%+.40d", {5}},
        {u"%#.40o", {-1}},
        {u"%#.40x", {-1}},
        {u"%I64d %llo", {LLONG_MIN, -1LL}},
        {u"%40d%-60s", {INT_MIN, u"abc"}},
        {u"%*d", {-70, 1}},
        {u"%s", {longText}},
        {u"%S", {longBytes.constData()}},
        {u"%.3s%10.1s", {u"abcdef", u"abc"}},
        {u"%s%s", {}},
        {u"%c%C%10c", {u'a', 'b', u'c'}},
        {u"%p %20p", {reinterpret_cast<const void*>(~0ull), nullptr}},
        {u"%%%% %y %", {}},
        {u"%n", {nullptr}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.format).toStdString());
        const QString text = formatWide(QStringView(c.format), c.args);
        // An estimate may be too long but not too short. For "%s%s" without arguments it still has
        // to cover two "(null)", 12 characters.
        EXPECT_GE(estimateFormatLength(QStringView(c.format), c.args), text.size());
        CBstr b;
        // The sized buffer and the direct formatting must end in the same text, so a cut or stray
        // character shows up here.
        b.FormatV(c.format, c.args);
        EXPECT_EQ(shown(b), text);
    }
}

TEST(WideText, ACharacterOutsideTheCodePageCostsOnlyItself)
{
    for (const ansisamples::Sample& s : ansisamples::samples()) {
        // The sample stands twice with a line break between, so a character that cannot be
        // converted must leave the break and the second copy intact.
        const QString text = s.text + QStringLiteral("\r\n") + s.text;
        const QByteArray ansi = s.ansi + "\r\n" + s.ansi;
        // The sizes returned count the closing zero.
        const int needed = int(ansi.size()) + 1;
        EXPECT_EQ(WideToAnsi(nullptr, reinterpret_cast<const char16_t*>(text.utf16()), 0), needed) << s.name;

        // Two bytes for each UTF-16 unit and one for the closing zero. The z filling proves that
        // the zero compared below was written by the call.
        QByteArray buffer(int(text.size()) * 2 + 1, 'z');
        EXPECT_EQ(WideToAnsi(buffer.data(), reinterpret_cast<const char16_t*>(text.utf16()), int(buffer.size())), needed) << s.name;
        EXPECT_EQ(QByteArray(buffer.constData(), needed), ansi + '\0') << s.name;

        CBstr bstr(text);
        EXPECT_EQ(QByteArray(bstr.ToAnsi()), ansi) << s.name;
    }
}

TEST(WideText, WideToAnsiAndSafeStrLen)
{
    char buffer[8];
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(WideToAnsi(buffer, u"ab\u00e9", 8), 4);
    EXPECT_STREQ(buffer, "ab\xe9");

    std::memset(buffer, 'z', sizeof buffer);
    // A size of 0 with a real buffer writes nothing and returns 0. Only together with a null
    // buffer, as below, does 0 ask for the size.
    EXPECT_EQ(WideToAnsi(buffer, u"abc", 0), 0);
    EXPECT_EQ(buffer[0], 'z');   // nothing converted
    EXPECT_EQ(WideToAnsi(nullptr, u"abc", 0), 4);   // the size it would need

    // Too small: what fits, terminated inside the buffer, and 0 for the failure.
    std::memset(buffer, 'z', sizeof buffer);
    // The call may use bytes 1 to 4 of the buffer: three letters and the closing zero. Bytes 0 and
    // 5 keep their z, which shows that nothing was written on either side.
    EXPECT_EQ(WideToAnsi(buffer + 1, u"abcdef", 4), 0);
    EXPECT_EQ(buffer[0], 'z');
    EXPECT_STREQ(buffer + 1, "abc");
    EXPECT_EQ(buffer[5], 'z');

    // A null source returns 0 as a failure does, while an empty text returns 1 for its closing
    // zero.
    EXPECT_EQ(WideToAnsi(buffer, nullptr, 8), 0);
    EXPECT_EQ(WideToAnsi(buffer, u"", 8), 1);
    EXPECT_STREQ(buffer, "");

    EXPECT_EQ(SafeStrLen(nullptr), 0);
    EXPECT_EQ(SafeStrLen(u""), 0);
    EXPECT_EQ(SafeStrLen(u"abc"), 3);
}
