// The number and date forms of the log lines.
#include "support/log/LogFormat.h"

#include <gtest/gtest.h>

using namespace mvx::logformat;

TEST(LogFormat, NumberForms)
{
    // Seven significant digits are kept and trailing zeros dropped, so 50709.015625 becomes
    // 50709.02.
    EXPECT_EQ(shortestSingle(50709.015625f), "50709.02");
    EXPECT_EQ(shortestSingle(50723.0f), "50723");
    EXPECT_EQ(shortestSingle(0.1f), "0.1");

    struct Elapsed {
        double seconds;
        const char* text;
    };
    // Elapsed times have one to six decimals. 1.0000004 rounds to 1.0, 0.0000006 rounds up to
    // 0.000001, and a whole number keeps its ".0".
    for (const Elapsed& e : {Elapsed{14.0, "14.0"}, Elapsed{0.015625, "0.015625"}, Elapsed{1.0000004, "1.0"},
                             Elapsed{0.0000006, "0.000001"}, Elapsed{-2.5, "-2.5"}, Elapsed{0.0, "0.0"}})
        EXPECT_EQ(elapsedSeconds(e.seconds), e.text) << e.seconds;

    struct Millions {
        quint64 bytes;
        const char* oneDecimal;
        const char* grouped;
    };
    // The two forms treat zero differently. The one-decimal form keeps its point without a digit
    // ("0.", "13." for 12.96 million), while the grouped form is empty when the rounded value is
    // 0, as for 400,000 bytes.
    for (const Millions& m : {Millions{0, "0.", ""}, Millions{400'000, "0.4", ""}, Millions{12'000'000, "12.", "12"},
                              Millions{12'345'678, "12.3", "12"}, Millions{12'960'000, "13.", "13"},
                              Millions{1'234'567'890, "1234.6", "1,235"},
                              Millions{1'000'000'000'000'000ULL, "1000000000.", "1,000,000,000"}}) {
        EXPECT_EQ(millionsOneDecimal(m.bytes), m.oneDecimal) << m.bytes;
        EXPECT_EQ(millionsGrouped(m.bytes), m.grouped) << m.bytes;
    }
}

TEST(LogFormat, DatesAndValues)
{
    EXPECT_EQ(generalDateTime(QDateTime(QDate(2010, 10, 25), QTime(14, 5, 9))), "10/25/2010 2:05:09 PM");
    // Midnight is hour 12 AM, and month, day and hour have no leading zero.
    EXPECT_EQ(generalDateTime(QDateTime(QDate(2011, 1, 5), QTime(0, 0, 0))), "1/5/2011 12:00:00 AM");

    // A missing value yields an empty text, which still counts as a text.
    EXPECT_EQ(valueText(QVariant()), QString());
    EXPECT_EQ(valueText(QVariant(QMetaType::fromType<QString>())), QString());  // a null text
    EXPECT_EQ(valueText(false), "False");
    EXPECT_EQ(valueText(7), "7");
    EXPECT_EQ(valueText(2.25), "2.25");
    EXPECT_EQ(valueText(QByteArray("\x0a\xff", 2)), "0AFF");
    EXPECT_EQ(valueText(QDateTime(QDate(2010, 10, 25), QTime(9, 0, 0))), "10/25/2010 9:00:00 AM");
    // A list yields no text at all, which callers can tell apart from an empty one.
    EXPECT_FALSE(valueText(QVariantList{1}).has_value());
}
