/*
 * Checks computeMainLayout, which turns a window size into rectangles for the frames, grids and
 * button, along with the rounding and centring helpers beside it. layoutFor passes a width and
 * height and leaves the other inputs at their defaults; tests that change those inputs or expect a
 * refusal call computeMainLayout themselves. Expected sizes are literal numbers, so a changed
 * constant or rounding rule shows up as a wrong figure.
 */
#include "windows/frmmain/MainLayout.h"

#include <gtest/gtest.h>
#include <cmath>

using namespace mvx;

namespace {

MainLayout layoutFor(double width, double height)
{
    MainLayoutInput in;
    in.width = width;
    in.height = height;
    std::optional<MainLayout> layout = computeMainLayout(in);
    // gtest's ASSERT_ macros cannot be used in a function that returns a value, hence EXPECT_.
    // After a refusal value_or hands back a default layout, so the caller's checks still run
    // instead of an exception ending the test.
    EXPECT_TRUE(layout.has_value());
    return layout.value_or(MainLayout{});
}

} // namespace

TEST(MainLayout, DesignValuesGiveTheWorkedExample)
{
    const MainLayout l = layoutFor(12000, 9000);
    // Width is (12000 - 200) / 2 = 5900; height is 9000 - 1408.75 = 7591.25, rounded to 7591. The
    // outer parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(l.frameScope, (TwipRect{0, 0, 5900, 7591}));
    EXPECT_EQ(l.frameResults, (TwipRect{5950, 0, 5900, 7591}));
    EXPECT_EQ(l.gridSubscribers, (TwipRect{60, 240, 5780, 7291}));
    EXPECT_EQ(l.gridNonSubscribers, l.gridSubscribers);
    // Centred on the right frame's left edge: 5950 - 2535 / 2 = 4682.5, so this position keeps its
    // half where frame sizes are rounded.
    EXPECT_EQ(l.cmdMovarex, (TwipRect{4682.5, 7651, 2535, 315}));
}

struct SizeCase {
    double width;
    double height;
    double outerWidth;   // after the minimum
    double outerHeight;
    double frameWidth;
    double frameHeight;
};

class MainLayoutSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(MainLayoutSizes, FramesShareTheWindowAndTheButtonSitsOnTheMailUserFrame)
{
    const SizeCase c = GetParam();
    const MainLayout l = layoutFor(c.width, c.height);
    EXPECT_EQ(l.width, c.outerWidth);
    EXPECT_EQ(l.height, c.outerHeight);
    EXPECT_EQ(l.frameScope.width, c.frameWidth);
    EXPECT_EQ(l.frameScope.height, c.frameHeight);
    // Both frames always have the same size, 50 apart; the button is centred on the left edge of the
    // mail-user frame, 60 below the frames.
    EXPECT_EQ(l.frameResults.width, l.frameScope.width);
    EXPECT_EQ(l.frameResults.height, l.frameScope.height);
    EXPECT_EQ(l.frameResults.left, l.frameScope.left + l.frameScope.width + 50);
    EXPECT_EQ(l.cmdMovarex.left + l.cmdMovarex.width / 2, l.frameResults.left);
    EXPECT_EQ(l.cmdMovarex.top, l.frameResults.top + l.frameResults.height + 60);
    EXPECT_EQ(l.gridSubscribers.width, l.frameScope.width - 120);
    EXPECT_EQ(l.gridSubscribers.height, l.frameScope.height - 300);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MainLayoutSizes,
    testing::Values(SizeCase{12000, 9000, 12000, 9000, 5900, 7591},
                    // Below the minimum: 5000 in the too-small direction.
                    SizeCase{3000, 2000, 5000, 5000, 2400, 3591}, SizeCase{3000, 9000, 5000, 9000, 2400, 7591},
                    SizeCase{12000, 100, 12000, 5000, 5900, 3591},
                    // Halves round to even: 2400.5 -> 2400, 2401.5 -> 2402.
                    SizeCase{5001, 6000, 5001, 6000, 2400, 4591}, SizeCase{5003, 6000, 5003, 6000, 2402, 4591},
                    // A fractional height: 9000.5 - 1408.75 = 7591.75 -> 7592.
                    SizeCase{12000, 9000.5, 12000, 9000.5, 5900, 7592}));

TEST(MainLayout, OtherControlSizesEnterTheRule)
{
    MainLayoutInput in;
    in.width = 12000;
    in.height = 9000;
    in.statusbarHeight = 330;
    in.buttonHeight = 345;  // 1.25 x 345 = 431.25
    in.framesTop = 15;
    const MainLayout l = computeMainLayout(in).value();
    EXPECT_EQ(l.frameScope.height, 7524);  // 9000 - 15 - 330 - 700 - 431.25 = 7523.75
    EXPECT_EQ(l.frameScope.top, 15);
    EXPECT_EQ(l.cmdMovarex.top, 15 + 7524 + 60);
}

TEST(MainLayout, SizesBeyondSixteenBitsAreRefused)
{
    MainLayoutInput in;
    in.width = 70000;  // (70000 - 200) / 2 = 34900
    in.height = 9000;
    EXPECT_FALSE(computeMainLayout(in).has_value());
    in.width = 12000;
    // The width is back in range, so only the height can cause this refusal: 40000 - 1408.75 =
    // 38591.25, above 32767.
    in.height = 40000;
    EXPECT_FALSE(computeMainLayout(in).has_value());
}

TEST(MainLayout, RoundingIsToNearestWithHalvesToEven)
{
    // The range is judged after rounding: -32768.5 goes to the even -32768 and fits, while 32767.5
    // goes to 32768 and gives no value.
    const struct {
        double value;
        std::optional<qint16> expected;
    } cases[] = {
        {2.5, 2},       {3.5, 4},        {-2.5, -2},          {-3.5, -4},         {2.4999, 2},
        {7591.25, 7591}, {32767.4, 32767}, {32767.5, std::nullopt}, {-32768.5, -32768}, {-32769, std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(roundToInteger16(c.value), c.expected) << c.value;
}

TEST(MainLayout, CentringTakesEightyPercentOfTheScreen)
{
    // A tenth of the screen stays free on each side: 80% of 19200 is 15360, and (19200 - 15360) /
    // 2 = 1920.
    EXPECT_EQ(centeredWindow(19200, 14400), (TwipRect{1920, 1440, 15360, 11520}));
    EXPECT_EQ(centeredWindow(12000, 9000), (TwipRect{1200, 900, 9600, 7200}));
}
