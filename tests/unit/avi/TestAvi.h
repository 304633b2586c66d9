/*
 * Turns a set of plain fields into the bytes of a RIFF file, with working defaults for a 4 x 2
 * RLE8 clip. The small helpers write little-endian numbers and wrap data in chunks and lists;
 * build() nests them into headers followed by the frame list. Nothing is validated, so a field
 * that contradicts the others goes into the file as it is.
 */
#pragma once
// Builds AVI files field by field, independent of the project's writer, so a test can make any
// well-formed or damaged file it needs.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRgb>

namespace avitest {

inline QByteArray u16(quint16 v)
{
    QByteArray out;
    out.append(char(v & 0xFF)).append(char(v >> 8));
    return out;
}
inline QByteArray u32(quint32 v) { return u16(quint16(v & 0xFFFF)) + u16(quint16(v >> 16)); }
inline QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A sizeField of 0 or more is written in place of the real length, so a 2-byte chunk can claim
// 1000.
inline QByteArray chunk(const char* id, const QByteArray& data, qint64 sizeField = -1)
{
    QByteArray out(id, 4);
    out += u32(quint32(sizeField < 0 ? data.size() : sizeField));
    out += data;
    // Padding follows the real length and is not counted in the size field.
    if (data.size() & 1)
        out.append('\0');
    return out;
}
inline QByteArray list(const char* type, const QByteArray& content) { return chunk("LIST", QByteArray(type, 4) + content); }

struct TestAvi {
    quint32 microSecPerFrame = 100000;
    quint32 streamsField = 1;
    const char* streamType = "vids";
    quint32 scale = 1;
    quint32 rate = 10;
    qint32 width = 4;
    qint32 height = 2;
    quint16 bits = 8;
    quint32 compression = 1;  // RLE8
    quint32 colorsUsed = 4;
    QList<QRgb> palette = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
    QByteArray extraStreamLists;  // more 'strl' lists after the video one
    bool withMovi = true;
    QByteArray movi;               // the frame chunks, built with chunk()
    // Added to the RIFF size only; the data stays as it is.
    qint64 riffSizeAdjust = 0;

    QByteArray strf() const
    {
        // A height of -2 keeps its bit pattern through the cast. colorsUsed is independent of the
        // number of palette entries written.
        QByteArray f = u32(40) + u32(quint32(width)) + u32(quint32(height)) + u16(1) + u16(bits) + u32(compression) +
                       u32(0) + u32(0) + u32(0) + u32(colorsUsed) + u32(0);
        for (QRgb c : palette)
            f += bytes({qBlue(c), qGreen(c), qRed(c), 0});
        return f;
    }
    QByteArray strl() const
    {
        QByteArray strh = QByteArray(streamType, 4) + u32(0) + u32(0) + u16(0) + u16(0) + u32(0) + u32(scale) +
                          u32(rate) + u32(0) + u32(0) + u32(0) + u32(0xFFFFFFFF) + u32(0) + u16(0) + u16(0) +
                          u16(quint16(width)) + u16(quint16(height));
        return list("strl", chunk("strh", strh) + chunk("strf", strf()));
    }
    QByteArray build() const
    {
        QByteArray avih = u32(microSecPerFrame) + u32(0) + u32(0) + u32(0) + u32(0) + u32(0) + u32(streamsField) +
                          u32(0) + u32(quint32(width)) + u32(quint32(height)) + u32(0) + u32(0) + u32(0) + u32(0);
        QByteArray body = QByteArray("AVI ") + list("hdrl", chunk("avih", avih) + strl() + extraStreamLists);
        // Leaves the list out entirely, which differs from a list without frames.
        if (withMovi)
            body += list("movi", movi);
        QByteArray out = "RIFF" + u32(quint32(body.size() + riffSizeAdjust)) + body;
        return out;
    }
};

} // namespace avitest
