#pragma once
// Writes clips in the form the reader takes: one video stream, 8-bit frames with a palette
// (uncompressed or RLE8) or 24-bit uncompressed frames. The project makes its own animations with it.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace platform {

enum class AviEncoding { Raw8, Rle8, Raw24 };

struct AviWriteSpec {
    quint32 microSecPerFrame = 100000;
    AviEncoding encoding = AviEncoding::Rle8;
    QList<QRgb> palette;   // 1 to 256 colours for the 8-bit encodings
    QList<QImage> frames;  // all of one size; Indexed8 for the 8-bit encodings (their indices are written)
};

struct AviWriteResult {
    QByteArray bytes;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

AviWriteResult writeAvi(const AviWriteSpec& spec);

// One RLE8 frame of an Indexed8 image. With a previous frame, pixels that have not changed are skipped
// with moves, so the frame only paints what differs.
QByteArray encodeRle8(const QImage& frame, const QImage* previous = nullptr);

} // namespace platform
