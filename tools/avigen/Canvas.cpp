/*
 * Draws shapes by computing which pixels they cover and writing one palette index to each, without
 * blending. Every shape ends in put, which does the clipping, so the shape methods may run past
 * the borders. Later shapes overwrite earlier ones, which makes the order of calls the stacking
 * order.
 */
#include "tools/avigen/Canvas.h"

#include <QPointF>
#include <algorithm>
#include <cmath>

Canvas::Canvas(int width, int height, uchar background) : img_(width, height, QImage::Format_Indexed8)
{
    // Only the size of the colour table is set here; the canvas works with indexes and never looks
    // at the colours behind them.
    img_.setColorCount(256);
    img_.fill(background);
}

void Canvas::put(int x, int y, uchar c)
{
    // The check must stay ahead of scanLine, which would otherwise be indexed outside the row or
    // image.
    if (x >= 0 && y >= 0 && x < img_.width() && y < img_.height())
        img_.scanLine(y)[x] = c;
}

void Canvas::fillRect(int x, int y, int w, int h, uchar c)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            put(i, j, c);
}

void Canvas::frameRect(int x, int y, int w, int h, uchar c)
{
    // The -1 keeps the far edges inside the rectangle: x 16 and width 42 end at column 57, the
    // same pixels fillRect covers.
    line(x, y, x + w - 1, y, c);
    line(x, y + h - 1, x + w - 1, y + h - 1, c);
    line(x, y, x, y + h - 1, c);
    line(x + w - 1, y, x + w - 1, y + h - 1, c);
}

// Bresenham's line, both ends included. From (0,0) to (3,1) it sets (0,0), (1,0), (2,1) and (3,1).
void Canvas::line(int x0, int y0, int x1, int y1, uchar c)
{
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        put(x0, y0, c);
        if (x0 == x1 && y0 == y1)
            break;
        // Taken once before both tests, since the first changes err; both steps must judge the
        // same error for a diagonal move.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

static double ellipseValue(int x, int y, int cx, int cy, int rx, int ry)
{
    // Values up to 1 lie inside or on the ellipse. The radius is raised to at least 1 to avoid
    // dividing by zero.
    const double u = (x - cx) / double(std::max(rx, 1)), v = (y - cy) / double(std::max(ry, 1));
    return u * u + v * v;
}

void Canvas::fillEllipse(int cx, int cy, int rx, int ry, uchar c)
{
    for (int y = cy - ry; y <= cy + ry; ++y)
        for (int x = cx - rx; x <= cx + rx; ++x)
            if (ellipseValue(x, y, cx, cy, rx, ry) <= 1.0)
                put(x, y, c);
}

void Canvas::frameEllipse(int cx, int cy, int rx, int ry, uchar c)
{
    for (int y = cy - ry; y <= cy + ry; ++y)
        for (int x = cx - rx; x <= cx + rx; ++x) {
            if (ellipseValue(x, y, cx, cy, rx, ry) > 1.0)
                continue;
            // On the edge when a neighbour lies outside.
            if (ellipseValue(x + 1, y, cx, cy, rx, ry) > 1.0 || ellipseValue(x - 1, y, cx, cy, rx, ry) > 1.0 ||
                ellipseValue(x, y + 1, cx, cy, rx, ry) > 1.0 || ellipseValue(x, y - 1, cx, cy, rx, ry) > 1.0)
                put(x, y, c);
        }
}

// Stamps overlapping discs along the curve. The sweep may run either way, and angles beyond 360
// are fine.
void Canvas::arc(int cx, int cy, int rx, int ry, double fromDeg, double toDeg, double thickness, uchar c)
{
    const double span = toDeg - fromDeg;
    // Steps are about 0.35 pixel apart at the larger radius, so no gaps show: 110 degrees at
    // radius 56 gives 308 steps. Short arcs get at least 8.
    const int steps = std::max(8, int(std::abs(span) * std::max(rx, ry) / 20.0));
    const double r = thickness / 2.0;
    for (int s = 0; s <= steps; ++s) {
        const double a = (fromDeg + span * s / steps) * M_PI / 180.0;
        const double px = cx + rx * std::cos(a), py = cy - ry * std::sin(a);
        for (int y = int(std::floor(py - r)); y <= int(std::ceil(py + r)); ++y)
            for (int x = int(std::floor(px - r)); x <= int(std::ceil(px + r)); ++x)
                if ((x - px) * (x - px) + (y - py) * (y - py) <= r * r)
                    put(x, y, c);
    }
}

void Canvas::triangle(QPointF a, QPointF b, QPointF c, uchar colour)
{
    const int minX = int(std::floor(std::min({a.x(), b.x(), c.x()})));
    const int maxX = int(std::ceil(std::max({a.x(), b.x(), c.x()})));
    const int minY = int(std::floor(std::min({a.y(), b.y(), c.y()})));
    const int maxY = int(std::ceil(std::max({a.y(), b.y(), c.y()})));
    // The sign tells on which side of the line p-q the point r lies.
    auto edge = [](QPointF p, QPointF q, QPointF r) {
        return (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
    };
    for (int y = minY; y <= maxY; ++y)
        for (int x = minX; x <= maxX; ++x) {
            const QPointF p(x + 0.5, y + 0.5);
            const double e0 = edge(a, b, p), e1 = edge(b, c, p), e2 = edge(c, a, p);
            // Accepting all signs positive or all negative lets the corners come in either turning
            // direction.
            if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0))
                put(x, y, colour);
        }
}
