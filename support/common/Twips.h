#pragma once
// Window layouts are given in twips, which convert at 15 to the pixel at 96 dpi.
#include <QRect>

namespace mvx {

// The nearest whole pixel.
constexpr int px(int twips)
{
    return (twips + 7) / 15;
}

inline QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

} // namespace mvx
