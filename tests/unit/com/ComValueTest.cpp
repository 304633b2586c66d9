// Component values: Empty, Null and an empty array stay apart through every conversion.
#include "platform/com/ComValue.h"

#include <QStringList>
#include <gtest/gtest.h>

using platform::ComValue;
using Type = ComValue::Type;

namespace {

// A missing text means the value has no text form, which is different from an empty text.
// variantIsNull is tested as an invalid QVariant.
struct Case {
    const char* what;
    ComValue value;
    Type type;
    std::optional<QString> text;
    bool variantIsNull;
};

} // namespace

TEST(ComValue, KindsKeepTheirTypeTextAndDatabaseForm)
{
    // Empty and Null both become an invalid variant and differ only in type and text. An empty
    // array has no text either, but its variant is valid. The tag 0x619A000B is 1637482507 in
    // decimal.
    const Case cases[] = {
        {"empty", ComValue(), Type::Empty, QStringLiteral(""), true},
        {"null", ComValue::null(), Type::Null, std::nullopt, true},
        {"empty array", ComValue::array({}), Type::Array, std::nullopt, false},
        {"empty text", ComValue(QString()), Type::Text, QStringLiteral(""), false},
        {"text", ComValue("Jürgen"), Type::Text, QStringLiteral("Jürgen"), false},
        {"16-bit", ComValue(qint16(1)), Type::Int16, QStringLiteral("1"), false},
        {"32-bit tag", ComValue(qint32(0x619A000B)), Type::Int32, QStringLiteral("1637482507"), false},
        {"true", ComValue(true), Type::Boolean, QStringLiteral("True"), false},
        {"nothing", ComValue(platform::ComObjectPtr()), Type::Object, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.type(), c.type);
        EXPECT_EQ(c.value.toText(), c.text);
        EXPECT_EQ(c.value.toVariant().isValid(), !c.variantIsNull);
    }
    EXPECT_TRUE(ComValue(platform::ComObjectPtr()).isNothing());
}

TEST(ComValue, EmptyNullAndEmptyArrayAreThreeDifferentValues)
{
    // Equality takes the kind into account, so values that all hold nothing still differ.
    const ComValue empty, null = ComValue::null(), none = ComValue::array({});
    EXPECT_FALSE(empty == null);
    EXPECT_FALSE(empty == none);
    EXPECT_FALSE(null == none);
    EXPECT_TRUE(none == ComValue::array({}));
    // An array holding one Empty element is not an empty array.
    EXPECT_FALSE(none == ComValue::array({ComValue()}));
    // A text literal is a text, never the Boolean a pointer would convert to.
    EXPECT_TRUE(ComValue("x").isText());
}

TEST(ComValue, VariantRoundTripKeepsNullAndArrays)
{
    // The way back from an invalid variant gives Null, so an Empty value does not survive a round
    // trip as Empty.
    EXPECT_TRUE(ComValue::fromVariant(QVariant()).isNull());
    // A string list becomes an array with one text per element, in the same order.
    const ComValue servers = ComValue::fromVariant(QStringList{QStringLiteral("MAILSRV1"), QStringLiteral("MAILSRV2")});
    ASSERT_TRUE(servers.isArray());
    ASSERT_EQ(servers.elements().size(), 2);
    EXPECT_EQ(servers.elements().at(1).toString(), QStringLiteral("MAILSRV2"));
    EXPECT_EQ(ComValue::fromVariant(QVariantList{}).type(), Type::Array);
    // A plain int maps to the 32-bit kind, and back to the same variant.
    EXPECT_EQ(ComValue::fromVariant(QVariant(42)), ComValue(qint32(42)));
    EXPECT_EQ(ComValue(qint32(42)).toVariant(), QVariant(42));
}
