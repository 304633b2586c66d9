/*
 * Computes the main window's geometry as plain numbers, without touching a widget. The frames are
 * sized first, in whole 16-bit units, and the grids and the button are derived from those rounded
 * sizes.
 */
#include "windows/frmmain/MainLayout.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace mvx {

// Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The caller's rounding mode is
// restored.
std::optional<qint16> roundToInteger16(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // nearbyint follows the rounding mode in force; to-nearest rounds halves to even.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(value);
    std::fesetround(previous);
    // Checked after rounding: 32767.4 still fits, while 32767.5 becomes 32768 and gives no value.
    if (rounded < std::numeric_limits<qint16>::min() || rounded > std::numeric_limits<qint16>::max())
        return std::nullopt;
    return qint16(rounded);
}

std::optional<MainLayout> computeMainLayout(const MainLayoutInput& in)
{
    MainLayout out;
    out.width = qMax(in.width, kMinimumWindowSize);
    out.height = qMax(in.height, kMinimumWindowSize);

    // An out.width of 9000 gives frames of 4400; with the gap of 50 between them, 150 remains for
    // the margins.
    const std::optional<qint16> w = roundToInteger16((out.width - 200) / 2);
    const std::optional<qint16> h =
        roundToInteger16(out.height - in.framesTop - in.statusbarHeight - 700 - 1.25 * in.buttonHeight);
    if (!w || !h)
        return std::nullopt;

    out.frameScope = {in.frameScopeLeft, in.framesTop, double(*w), double(*h)};
    out.frameResults = {out.frameScope.left + out.frameScope.width + 50, in.framesTop, double(*w), double(*h)};

    const double gridWidth = *w - 2 * in.gridLeft;
    const double gridHeight = *h - 1.25 * in.gridTop;
    out.gridSubscribers = {in.gridLeft, in.gridTop, gridWidth, gridHeight};
    out.gridNonSubscribers = out.gridSubscribers;

    // Centred on the left edge of the results frame, 60 below it.
    out.cmdMovarex = {out.frameResults.left - in.buttonWidth / 2, out.frameResults.top + out.frameResults.height + 60,
                      in.buttonWidth, in.buttonHeight};
    return out;
}

// Takes 80 percent of each dimension and splits the rest evenly: a screen width of 10000 gives
// width 8000 and left 1000.
TwipRect centeredWindow(double screenWidth, double screenHeight)
{
    TwipRect r;
    r.width = 0.8 * screenWidth;
    r.height = 0.8 * screenHeight;
    r.top = (screenHeight - 0.8 * screenHeight) / 2;
    r.left = (screenWidth - 0.8 * screenWidth) / 2;
    return r;
}

} // namespace mvx
