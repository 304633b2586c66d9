#pragma once
// Flat drawing on an Indexed8 image: every pixel is exactly one palette index, so frames compress
// well and need no colour matching. Everything is clipped to the image.
#include <QImage>

class Canvas {
public:
    Canvas(int width, int height, uchar background);

    void fillRect(int x, int y, int w, int h, uchar c);
    void frameRect(int x, int y, int w, int h, uchar c);
    void line(int x0, int y0, int x1, int y1, uchar c);
    void fillEllipse(int cx, int cy, int rx, int ry, uchar c);
    void frameEllipse(int cx, int cy, int rx, int ry, uchar c);
    // A band of the given thickness along the ellipse, between two angles (degrees, counter-clockwise
    // from the right, y up as on screen).
    void arc(int cx, int cy, int rx, int ry, double fromDeg, double toDeg, double thickness, uchar c);
    void triangle(QPointF a, QPointF b, QPointF c, uchar colour);

    const QImage& image() const { return img_; }

private:
    void put(int x, int y, uchar c);
    QImage img_;
};
