/*
 * Builds a whole AVI file in memory, from the inside out. The spec is checked first, then the
 * frames are encoded in order, each going into the frame data and the index in the same step so
 * that offsets and sizes agree. The largest encoded frame goes into the headers, which is why they
 * are built after the frames. Numbers are written low byte first, and an inner chunk is finished
 * before the one around it, because a chunk's size stands ahead of its data.
 */
#include "platform/avi/AviWriter.h"
#include "platform/avi/AviFormat.h"

namespace platform {

namespace {

using namespace avi;

void putU16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xFF));
    out.append(char(v >> 8));
}
void putU32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray chunk(quint32 id, const QByteArray& data)
{
    QByteArray out;
    putU32(out, id);
    // The size leaves out the pad byte: 5 bytes of data give a size of 5 and a chunk of 8 + 5 + 1
    // = 14 bytes.
    putU32(out, quint32(data.size()));
    out += data;
    if (data.size() & 1)
        out.append('\0');
    return out;
}

// The type is part of the data, so a list's size counts those 4 bytes too.
QByteArray list(quint32 type, const QByteArray& content)
{
    QByteArray data;
    putU32(data, type);
    data += content;
    return chunk(fccLIST, data);
}

// Bytes per line, rounded up to a multiple of 4: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32
// = 4 words, so 16 bytes.
int strideOf(int width, int bits) { return ((width * bits + 31) / 32) * 4; }

QByteArray rawFrame(const QImage& img, int bits)
{
    const int stride = strideOf(img.width(), bits);
    // The zero fill also sets the padding at the end of each line, which the copying below does
    // not reach.
    QByteArray out(qsizetype(stride) * img.height(), '\0');
    for (int r = 0; r < img.height(); ++r) {
        const int row = img.height() - 1 - r;  // bottom line first
        char* dst = out.data() + qsizetype(r) * stride;
        if (bits == 8) {
            memcpy(dst, img.constScanLine(row), size_t(img.width()));
        } else {
            for (int x = 0; x < img.width(); ++x) {
                const QRgb c = img.pixel(x, row);
                dst[3 * x] = char(qBlue(c));
                dst[3 * x + 1] = char(qGreen(c));
                dst[3 * x + 2] = char(qRed(c));
            }
        }
    }
    return out;
}

// Runs and literals for pixels [x, end) of one line.
void encodeSpan(QByteArray& out, const uchar* line, int x, int end)
{
    while (x < end) {
        int run = 1;
        while (x + run < end && run < 255 && line[x + run] == line[x])
            ++run;
        if (run >= 2) {
            out.append(char(run));
            out.append(char(line[x]));
            x += run;
            continue;
        }
        // Literal stretch up to the next run of two or more.
        int lit = 1;
        while (x + lit < end && lit < 255 && !(x + lit + 1 < end && line[x + lit] == line[x + lit + 1]))
            ++lit;
        // After a zero byte the values 0, 1 and 2 mean end of line, end of bitmap and move, so a
        // literal needs at least 3 pixels. Shorter ones go out as runs of one: 1 2 3 3 becomes 01
        // 01, 01 02, 02 03.
        if (lit >= 3) {
            out.append('\0');
            out.append(char(lit));
            out.append(reinterpret_cast<const char*>(line + x), lit);
            // Literal pixels are padded to an even number of bytes; the count leaves the pad out.
            if (lit & 1)
                out.append('\0');
        } else {
            for (int k = 0; k < lit; ++k) {
                out.append('\1');
                out.append(char(line[x + k]));
            }
        }
        x += lit;
    }
}

// One move holds at most 255 each way, so 300 to the right becomes 255 and then 45. Zero distances
// write nothing, so callers need not test for them.
void appendMove(QByteArray& out, int dx, int dy)
{
    while (dx > 0 || dy > 0) {
        const int sx = std::min(dx, 255), sy = std::min(dy, 255);
        out.append('\0');
        out.append('\2');
        out.append(char(sx));
        out.append(char(sy));
        dx -= sx;
        dy -= sy;
    }
}

} // namespace

QByteArray encodeRle8(const QImage& frame, const QImage* previous)
{
    const int w = frame.width(), h = frame.height();
    // An image of another size or format cannot be compared index by index, so the frame is then
    // painted in full.
    if (previous && (previous->size() != frame.size() || previous->format() != QImage::Format_Indexed8))
        previous = nullptr;
    constexpr int minSkip = 4;  // shorter unchanged stretches cost more as a move than as pixels
    QByteArray out;
    int skippedLines = 0;
    for (int y = 0; y < h; ++y) {
        const int row = h - 1 - y;
        const uchar* line = frame.constScanLine(row);
        const uchar* old = previous ? previous->constScanLine(row) : nullptr;
        // An unchanged line writes nothing, not even an end of line. The count waits for the next
        // changed line, so unchanged lines at the bottom of the data cost no bytes.
        if (old && memcmp(line, old, size_t(w)) == 0) {
            ++skippedLines;
            continue;
        }
        appendMove(out, 0, skippedLines);
        skippedLines = 0;
        int x = 0;
        while (x < w) {
            if (old) {
                int same = 0;
                while (x + same < w && line[x + same] == old[x + same])
                    ++same;
                if (x + same == w)
                    break;  // the rest of the line is unchanged
                if (same >= minSkip) {
                    appendMove(out, same, 0);
                    x += same;
                    continue;
                }
            }
            // Changed pixels up to the next unchanged stretch worth skipping.
            int end = x + 1;
            while (end < w) {
                if (old) {
                    int same = 0;
                    while (end + same < w && line[end + same] == old[end + same] && same < minSkip)
                        ++same;
                    // A short unchanged stretch stays in the span unless it reaches the end of the
                    // line, where leaving it out needs no move. With w = 10 and only pixel 7
                    // changed, the span is that one pixel.
                    if (same >= minSkip || end + same == w)
                        break;
                }
                ++end;
            }
            encodeSpan(out, line, x, end);
            x = end;
        }
        // The last line needs no end of line, as the end of bitmap closes it.
        if (y + 1 < h) {
            out.append('\0');
            out.append('\0');  // end of line
        }
    }
    out.append('\0');
    out.append('\1');  // end of bitmap
    return out;
}

AviWriteResult writeAvi(const AviWriteSpec& spec)
{
    AviWriteResult result;
    if (spec.frames.isEmpty())
        return {{}, QStringLiteral("no frames")};
    const QSize size = spec.frames.first().size();
    if (size.isEmpty())
        return {{}, QStringLiteral("empty frame size")};
    const bool eightBit = spec.encoding != AviEncoding::Raw24;
    if (eightBit && (spec.palette.isEmpty() || spec.palette.size() > 256))
        return {{}, QStringLiteral("an 8-bit clip needs 1 to 256 palette colours")};
    for (const QImage& f : spec.frames) {
        if (f.size() != size)
            return {{}, QStringLiteral("frames differ in size")};
        if (eightBit && f.format() != QImage::Format_Indexed8)
            return {{}, QStringLiteral("8-bit frames must be Indexed8 images")};
    }
    const int bits = eightBit ? 8 : 24;
    const bool rle = spec.encoding == AviEncoding::Rle8;

    QByteArray movi, index;
    quint32 largest = 0;
    for (qsizetype i = 0; i < spec.frames.size(); ++i) {
        // Comparing with the source image is enough because RLE8 loses nothing: the decoder shows
        // exactly that image before this frame.
        const QByteArray data = rle ? encodeRle8(spec.frames[i], i ? &spec.frames[i - 1] : nullptr)
                                    : rawFrame(spec.frames[i], bits);
        const quint32 id = rle ? fcc00dc : fcc00db;
        putU32(index, id);
        // Raw frames stand alone, but an RLE8 frame after the first may skip pixels and so depends
        // on the one before.
        putU32(index, (i == 0 || !rle) ? 0x10 : 0);  // key frame
        // Must be taken before the frame is appended. The first frame is at 4; if it holds 10
        // bytes, the next is at 4 + 8 + 10 = 22.
        putU32(index, quint32(4 + movi.size()));    // from the 'movi' type
        putU32(index, quint32(data.size()));
        movi += chunk(id, data);
        largest = std::max(largest, quint32(data.size()));
    }

    const quint32 frames = quint32(spec.frames.size());
    QByteArray avih;
    putU32(avih, spec.microSecPerFrame);
    // Peak bytes per second: 5000 bytes every 100000 microseconds give 50000. The product needs 64
    // bits, as it passes 32 bits from 4295 bytes on.
    putU32(avih, spec.microSecPerFrame ? quint32(quint64(largest) * 1000000 / spec.microSecPerFrame) : 0);
    putU32(avih, 0);     // padding granularity
    putU32(avih, 0x10);  // has an index
    putU32(avih, frames);
    putU32(avih, 0);
    putU32(avih, 1);  // streams
    putU32(avih, largest);
    putU32(avih, quint32(size.width()));
    putU32(avih, quint32(size.height()));
    for (int i = 0; i < 4; ++i)
        putU32(avih, 0);

    QByteArray strh;
    putU32(strh, fccVids);
    putU32(strh, rle ? fourcc("mrle") : 0);
    putU32(strh, 0);  // flags
    putU16(strh, 0);  // priority
    putU16(strh, 0);  // language
    putU32(strh, 0);  // initial frames
    putU32(strh, spec.microSecPerFrame);  // scale / rate = seconds per frame
    putU32(strh, 1000000);
    putU32(strh, 0);  // start
    putU32(strh, frames);
    putU32(strh, largest);
    putU32(strh, 0xFFFFFFFF);  // quality: default
    putU32(strh, 0);           // sample size
    putU16(strh, 0);
    putU16(strh, 0);
    putU16(strh, quint16(size.width()));
    putU16(strh, quint16(size.height()));

    QByteArray strf;
    putU32(strf, 40);
    putU32(strf, quint32(size.width()));
    // A positive height means bottom line first, the order both encoders write.
    putU32(strf, quint32(size.height()));
    putU16(strf, 1);
    putU16(strf, quint16(bits));
    putU32(strf, rle ? biRle8 : biRgb);
    putU32(strf, quint32(strideOf(size.width(), bits) * size.height()));
    putU32(strf, 0);
    putU32(strf, 0);
    putU32(strf, eightBit ? quint32(spec.palette.size()) : 0);
    putU32(strf, 0);
    if (eightBit) {
        for (QRgb c : spec.palette) {
            strf.append(char(qBlue(c)));
            strf.append(char(qGreen(c)));
            strf.append(char(qRed(c)));
            strf.append('\0');
        }
    }

    // The stream header comes before the format, because the stream type in it says how the format
    // is to be read.
    const QByteArray hdrl = list(fccHdrl, chunk(fccAvih, avih) + list(fccStrl, chunk(fccStrh, strh) + chunk(fccStrf, strf)));
    QByteArray body;
    putU32(body, fccAVI);
    body += hdrl + list(fccMovi, movi) + chunk(fccIdx1, index);
    result.bytes = chunk(fccRIFF, body);
    return result;
}

} // namespace platform
