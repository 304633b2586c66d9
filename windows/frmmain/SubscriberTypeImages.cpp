/*
 * Paints the icons that stand for subscriber types with QPainter at run time, so no image files
 * are loaded. The shape helpers start from one transparent 16 x 16 canvas and return a finished
 * pixmap by value; the badge variant paints over a finished person. subscriberTypeImages collects
 * the pictures in a list whose position is the type code, so the order of its append calls must
 * not change.
 */
#include "windows/frmmain/SubscriberTypeImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mvx {

namespace {

constexpr int kSize = 16;

QPixmap canvas()
{
    QPixmap pm(kSize, kSize);
    // A new QPixmap has undefined content; without this fill the pixels that no shape covers would
    // show whatever was in memory.
    pm.fill(Qt::transparent);
    return pm;
}

// A person: head and shoulders in the type's colour.
QPixmap person(const QColor& colour)
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(160), 1));
    p.setBrush(colour);
    QPainterPath body;
    // Half coordinates put a one-pixel pen on whole pixels: a line at x 2.5 covers 2 to 3. The
    // curve's top lies at y (15.5 + 3 * 9.5 + 3 * 9.5 + 15.5) / 8 = 11, below the head, which ends
    // at 7.5.
    body.moveTo(2.5, 15.5);
    body.cubicTo(2.5, 9.5, 13.5, 9.5, 13.5, 15.5);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(0xF2, 0xC9, 0x9C));
    p.drawEllipse(QRectF(4.5, 0.5, 7, 7));
    return pm;
}

// A person with a small badge in the lower right corner carrying a letter.
QPixmap personWithBadge(const QColor& colour, const QColor& badge, QChar letter)
{
    QPixmap pm = person(colour);
    // The painter inside person() has ended by now, which a second painter on the same pixmap
    // needs.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(badge.darker(170), 1));
    p.setBrush(badge);
    p.drawRoundedRect(QRectF(8.5, 8.5, 7, 7), 1.5, 1.5);
    QFont f(QStringLiteral("DejaVu Sans"));
    // A pixel size, unlike a point size, does not grow with the screen's resolution, so the letter
    // keeps its scale to the 7 x 7 badge.
    f.setPixelSize(7);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(8.5, 8.5, 7, 7), Qt::AlignCenter, QString(letter));
    return pm;
}

// A mail user: a closed envelope.
QPixmap envelope()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x2B, 0x57, 0x9A), 1));
    p.setBrush(QColor(0xFF, 0xF8, 0xE1));
    p.drawRect(QRectF(1.5, 3.5, 13, 9));
    p.drawLine(QPointF(1.5, 3.5), QPointF(8, 9));
    p.drawLine(QPointF(14.5, 3.5), QPointF(8, 9));
    return pm;
}

// An Internet subscriber: a globe.
QPixmap globe()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x1E, 0x6B, 0x2F), 1));
    p.setBrush(QColor(0x7F, 0xC9, 0x8F));
    const QRectF r(1.5, 1.5, 13, 13);
    p.drawEllipse(r);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(5, 1.5, 6, 13));
    p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
    // At 3.5 from the centre the circle of radius 6.5 reaches sqrt(42.25 - 12.25), about 5.5, to
    // each side, so these lines with 5 to each side end inside the outline.
    p.drawLine(QPointF(3, 4.5), QPointF(13, 4.5));
    p.drawLine(QPointF(3, 11.5), QPointF(13, 11.5));
    return pm;
}

// A bridge subscriber: an arch over water.
QPixmap bridge()
{
    QPixmap pm = canvas();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5B, 0x2C, 0x83), 2));
    QPainterPath arch;
    arch.moveTo(1, 12);
    arch.quadTo(8, 1, 15, 12);
    p.drawPath(arch);
    p.drawLine(QPointF(1, 9), QPointF(15, 9));
    p.setPen(QPen(QColor(0x3A, 0x7B, 0xD5), 1));
    p.drawLine(QPointF(1, 14.5), QPointF(15, 14.5));
    return pm;
}

} // namespace

QList<QIcon> subscriberTypeImages()
{
    const QColor plain(0xA0, 0xA0, 0xA0);
    QList<QIcon> images;
    images.append(QIcon(envelope()));                                                      // 0 mail user
    images.append(QIcon(person(QColor(0x3A, 0x7B, 0xD5))));                                 // 1 Exchange
    images.append(QIcon(globe()));                                                          // 2 Internet
    // Codes without a picture of their own still take a place: leaving one out would shift the
    // later types, and code 5 would show the bridge or another wrong picture.
    images.append(QIcon(person(plain)));                                                    // 3
    images.append(QIcon(person(plain)));                                                    // 4
    images.append(QIcon(personWithBadge(QColor(0xE8, 0x8B, 0x2E), QColor(0xB8, 0x55, 0x0A), u'A')));  // 5 AMIS
    images.append(QIcon(person(plain)));                                                    // 6
    images.append(QIcon(bridge()));                                                         // 7 Bridge
    images.append(QIcon(personWithBadge(QColor(0x2A, 0xA1, 0x98), QColor(0x13, 0x6F, 0x68), u'V')));  // 8 VPIM
    return images;
}

} // namespace mvx
