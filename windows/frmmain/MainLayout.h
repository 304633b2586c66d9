#pragma once
// The arithmetic of the main window's layout, in twips: the 80 % centring at load and the rule that
// shares the window between the two frames, their grids and the Migrate button on every resize.
#include <QtGlobal>
#include <optional>

namespace mvx {

// 1440 twips per inch at 96 pixels per inch.
inline constexpr double kTwipsPerPixel = 15.0;

struct TwipRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
    bool operator==(const TwipRect&) const = default;
};

// What the rule reads: the window's outer size and the sizes and margins that it keeps.
struct MainLayoutInput {
    double width = 0;   // outer width: frame, title bar and menu bar included
    double height = 0;  // outer height
    double statusbarHeight = 315;
    double buttonWidth = 2535;
    double buttonHeight = 315;
    double frameScopeLeft = 0;
    double framesTop = 0;
    double gridLeft = 60;  // the grids' margins inside their frames
    double gridTop = 240;
};

struct MainLayout {
    // The outer size after the minimum of 5000 twips in each direction.
    double width = 0;
    double height = 0;
    TwipRect frameScope;
    TwipRect frameResults;
    TwipRect gridSubscribers;
    TwipRect gridNonSubscribers;
    TwipRect cmdMovarex;
};

inline constexpr double kMinimumWindowSize = 5000;

// A value rounded to a 16-bit whole number, to the nearest and halves to even; nothing when the
// result does not fit 16 bits (the caller reports an overflow).
std::optional<qint16> roundToInteger16(double value);

// The layout for that outer size; nothing when a frame size does not fit 16 bits.
std::optional<MainLayout> computeMainLayout(const MainLayoutInput& input);

// The window's outer rectangle at load: 80 % of the screen in each direction, centred.
TwipRect centeredWindow(double screenWidth, double screenHeight);

} // namespace mvx
