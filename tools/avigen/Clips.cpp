/*
 * Builds the two status animations as lists of 12 indexed frames with a shared palette. Each frame
 * starts on a fresh canvas and is drawn from back to front, so the order of the calls decides what
 * covers what. All motion depends on the frame number alone and comes full circle after 12 frames,
 * so a repeated clip runs on from the last frame to the first without a jump.
 */
#include "tools/avigen/Clips.h"
#include "tools/avigen/Canvas.h"

#include <QPointF>
#include <cmath>

namespace {

constexpr int kWidth = 272;
constexpr int kHeight = 44;  // fits the status window's animation area
constexpr int kFrames = 12;
constexpr quint32 kMicroSecPerFrame = 83333;  // 12 frames a second

// These values are indexes into palette(), so both lists must keep the same order and length.
enum Colour : uchar {
    Background, Black, White, FolderDark, FolderLight, PaperLine, Blue, Green, DarkGray, LightGray, Red, Teal
};

QList<QRgb> palette()
{
    return {qRgb(240, 240, 240), qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(184, 134, 11),
            qRgb(238, 200, 60),  qRgb(160, 160, 160), qRgb(40, 90, 200),  qRgb(40, 160, 60),
            qRgb(96, 96, 96),    qRgb(200, 200, 200), qRgb(200, 40, 40),  qRgb(0, 128, 128)};
}

// With its top left at (x, y) the folder covers 42 by 27 pixels; at y 12 it ends on row 38, inside
// the 44 rows.
void folder(Canvas& c, int x, int y)
{
    c.fillRect(x, y, 14, 4, FolderDark);  // tab
    c.fillRect(x, y + 3, 42, 24, FolderDark);
    c.frameRect(x, y + 3, 42, 24, Black);
    c.fillRect(x + 3, y + 9, 39, 18, FolderLight);  // front flap
    c.frameRect(x + 3, y + 9, 39, 18, Black);
}

void paper(Canvas& c, int cx, int cy, int width)
{
    const int h = 12;
    const int x = cx - width / 2, y = cy - h / 2;
    c.fillRect(x, y, width, h, White);
    c.frameRect(x, y, width, h, Black);
    // A narrower sheet has no room between its borders: at width 4 the line would run from x + 2
    // back to x + 1, onto the frame.
    if (width >= 6)
        for (int k = 3; k < h - 2; k += 3)
            c.line(x + 2, y + k, x + width - 3, y + k, PaperLine);
}

void arrowHead(Canvas& c, QPointF at, QPointF direction, uchar colour)
{
    // Only the direction counts, not its length, so the head keeps its size: 6 pixels forward of
    // the point and 10 across. A zero vector has no direction and would divide by zero.
    const double len = std::hypot(direction.x(), direction.y());
    if (len == 0)
        return;
    const QPointF d = direction / len, n(-d.y(), d.x());
    c.triangle(at + d * 6, at + n * 5, at - n * 5, colour);
}

} // namespace

platform::AviWriteSpec fileCopyClip()
{
    platform::AviWriteSpec spec;
    spec.microSecPerFrame = kMicroSecPerFrame;
    spec.palette = palette();
    // Sheet widths that go narrow and wide again, so the paper seems to turn in flight. The cycle
    // of 4 fits three times into 12 frames, which keeps the loop smooth.
    const int flip[] = {10, 8, 4, 8};
    const double fromX = 52, toX = 220, baseY = 16, peak = 8;
    for (int f = 0; f < kFrames; ++f) {
        Canvas c(kWidth, kHeight, Background);
        folder(c, 16, 12);
        folder(c, 214, 12);
        // Three sheets on their way, a third of the flight apart.
        for (int k = 0; k < 3; ++k) {
            // The fraction of the flight done, wrapped at 1. For frame 6 and sheet 2, 0.5 + 0.667
            // wraps to 0.167, which puts the sheet at x 80, y 12.
            const double t = std::fmod(double(f) / kFrames + k / 3.0, 1.0);
            const int x = int(std::lround(fromX + (toX - fromX) * t));
            // A parabola that is 0 at both ends and reaches the full peak halfway, where y is 16 -
            // 8 = 8.
            const int y = int(std::lround(baseY - peak * 4 * t * (1 - t)));
            paper(c, x, y, flip[(f + k) % 4]);
        }
        // Fronts drawn again so that sheets go into and come out of the folders.
        c.fillRect(16 + 3, 12 + 9, 39, 18, FolderLight);
        // The offsets and sizes repeat the front flap in folder(); a change there has to be made
        // here too.
        c.frameRect(16 + 3, 12 + 9, 39, 18, Black);
        c.fillRect(214 + 3, 12 + 9, 39, 18, FolderLight);
        c.frameRect(214 + 3, 12 + 9, 39, 18, Black);
        spec.frames.append(c.image());
    }
    return spec;
}

platform::AviWriteSpec dataSyncClip()
{
    platform::AviWriteSpec spec;
    spec.microSecPerFrame = kMicroSecPerFrame;
    spec.palette = palette();
    const int cx = 136, cy = 22, rx = 56, ry = 15;
    for (int f = 0; f < kFrames; ++f) {
        Canvas c(kWidth, kHeight, Background);
        // Database: a cylinder with two bands.
        c.fillRect(30, 9, 37, 27, LightGray);
        c.fillEllipse(48, 36, 18, 5, LightGray);
        c.frameEllipse(48, 36, 18, 5, DarkGray);
        // Covers the upper half of the bottom ellipse's outline, leaving only its front curve.
        c.fillRect(31, 9, 35, 27, LightGray);
        c.line(30, 9, 30, 36, DarkGray);
        c.line(66, 9, 66, 36, DarkGray);
        // 180 to 360 degrees is the lower half of the ellipse, the side of the band that faces the
        // viewer.
        c.arc(48, 18, 18, 5, 180, 360, 1.2, DarkGray);
        c.arc(48, 27, 18, 5, 180, 360, 1.2, DarkGray);
        c.fillEllipse(48, 9, 18, 5, White);
        c.frameEllipse(48, 9, 18, 5, DarkGray);
        // Globe: sea, two land masses, meridians and the equator.
        c.fillEllipse(224, 22, 19, 19, Blue);
        c.fillEllipse(216, 16, 6, 8, Green);
        c.fillEllipse(231, 28, 7, 5, Green);
        c.frameEllipse(224, 22, 9, 19, Teal);
        c.line(224, 3, 224, 41, Teal);
        c.line(205, 22, 243, 22, Teal);
        c.frameEllipse(224, 22, 19, 19, Black);
        // Two arrows chasing each other round the middle.
        const double turn = 360.0 * f / kFrames;
        for (int k = 0; k < 2; ++k) {
            const double from = turn + 180.0 * k, to = from + 110.0;
            const uchar colour = k == 0 ? Red : Green;
            c.arc(cx, cy, rx, ry, from, to, 3.0, colour);
            const double a = to * M_PI / 180.0;
            const QPointF tip(cx + rx * std::cos(a), cy - ry * std::sin(a));
            // The direction is the derivative of the tip's position by the angle, with y negated
            // as for the tip. At 90 degrees it points straight left, along the counter-clockwise
            // turn.
            arrowHead(c, tip, QPointF(-rx * std::sin(a), -ry * std::cos(a)), colour);
        }
        spec.frames.append(c.image());
    }
    return spec;
}
