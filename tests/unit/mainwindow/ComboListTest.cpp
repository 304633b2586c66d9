/*
 * Checks how a combo list text, with entries "#code;name" separated by "|", is parsed once and
 * then used to turn a cell's code into its name.
 */
#include "windows/grid/ComboList.h"

#include <gtest/gtest.h>

using namespace mvx;

// Codes are compared as text, not as numbers, so "01" does not find "1" and is shown unchanged.
TEST(ComboList, CodesShowTheirNamesAndOtherTextsShowThemselves)
{
    const ComboList list(QStringLiteral(
        "#1;Exchange Subscriber|#2;Internet Subscriber|#5;Amis Subscriber|#7;Bridge Subscriber|#8;VPIM Subscriber"));
    const struct {
        const char* cell;
        const char* shown;
    } cases[] = {
        {"1", "Exchange Subscriber"}, {"2", "Internet Subscriber"}, {"5", "Amis Subscriber"},
        {"7", "Bridge Subscriber"},   {"8", "VPIM Subscriber"},     {"3", "3"},
        {"", ""},                     {"01", "01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(list.display(QString::fromLatin1(c.cell)).toStdString(), c.shown) << c.cell;
}

TEST(ComboList, EntriesWithoutACodeTranslateNothing)
{
    // Only "#4;Four" has both "#" and ";", so it alone becomes an entry.
    const ComboList list(QStringLiteral("plain|#4;Four|#9 no semicolon"));
    ASSERT_EQ(list.entries().size(), 1);
    EXPECT_EQ(list.display(QStringLiteral("4")), QStringLiteral("Four"));
    EXPECT_EQ(list.display(QStringLiteral("9")), QStringLiteral("9"));
    EXPECT_EQ(list.display(QStringLiteral("plain")), QStringLiteral("plain"));
}
