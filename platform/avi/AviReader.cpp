#include "platform/avi/AviClip.h"
#include "platform/avi/AviFormat.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

int AviClip::frameIntervalMs() const
{
    const qint64 ms = (microSecPerFrame + 500) / 1000;
    return int(std::clamp<qint64>(ms, 1, 24LL * 3600 * 1000));
}

namespace {

using namespace avi;

struct Chunk {
    quint32 id = 0;
    qsizetype data = 0;  // offset of the first data byte
    qsizetype size = 0;
};

QString fourccText(quint32 id)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = char((id >> (8 * i)) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? QChar(c) : QChar('?');
    }
    return text;
}

// Walks the chunks of one container, [pos, end), checking each size against the container.
class ChunkWalker {
public:
    ChunkWalker(const QByteArray& bytes, qsizetype begin, qsizetype end) : b_(bytes), pos_(begin), end_(end) {}

    // False at the end of the container or on an error (then error() is set).
    bool next(Chunk& chunk)
    {
        if (end_ - pos_ < 8)
            return false;  // a stray pad byte or nothing left
        const auto* p = reinterpret_cast<const uchar*>(b_.constData()) + pos_;
        chunk.id = readU32(p);
        const quint32 size = readU32(p + 4);
        chunk.data = pos_ + 8;
        if (qint64(size) > qint64(end_ - chunk.data)) {
            error_ = QStringLiteral("chunk '%1' runs past the end of its container").arg(fourccText(chunk.id));
            return false;
        }
        chunk.size = qsizetype(size);
        pos_ = std::min<qsizetype>(chunk.data + chunk.size + (chunk.size & 1), end_);
        return true;
    }
    const QString& error() const { return error_; }

private:
    const QByteArray& b_;
    qsizetype pos_;
    qsizetype end_;
    QString error_;
};

struct StreamInfo {
    bool seen = false;
    quint32 type = 0;
    quint32 scale = 0;
    quint32 rate = 0;
    bool haveFormat = false;
    qint32 width = 0;
    qint32 height = 0;
    quint16 bitCount = 0;
    quint32 compression = 0;
    QList<QRgb> palette;  // always 256 entries for palette clips; unused ones black
};

struct Header {
    bool seen = false;
    quint32 microSecPerFrame = 0;
    quint32 streams = 0;
    int streamLists = 0;
    StreamInfo stream;
};

class Reader {
public:
    explicit Reader(const QByteArray& bytes) : b_(bytes), d_(reinterpret_cast<const uchar*>(bytes.constData())) {}

    AviReadResult read()
    {
        AviReadResult result;
        AviClip clip;
        if (!parse(clip))
            result.error = error_;
        else
            result.clip = std::move(clip);
        return result;
    }

private:
    bool fail(const QString& why)
    {
        if (error_.isEmpty())
            error_ = why;
        return false;
    }

    bool parse(AviClip& clip)
    {
        if (b_.size() < 12 || readU32(d_) != fccRIFF || readU32(d_ + 8) != fccAVI)
            return fail(QStringLiteral("not an AVI file"));
        const quint32 riffSize = readU32(d_ + 4);
        if (riffSize < 4 || qint64(riffSize) > qint64(b_.size()) - 8)
            return fail(QStringLiteral("the file is shorter than its RIFF header says"));
        const qsizetype riffEnd = 8 + qsizetype(riffSize);

        qsizetype moviBegin = -1, moviEnd = -1;
        ChunkWalker top(b_, 12, riffEnd);
        Chunk c;
        while (top.next(c)) {
            if (c.id != fccLIST || c.size < 4)
                continue;
            const quint32 listType = readU32(d_ + c.data);
            if (listType == fccHdrl) {
                if (header_.seen)
                    return fail(QStringLiteral("more than one header list"));
                header_.seen = true;
                if (!parseHeaderList(c.data + 4, c.data + c.size))
                    return false;
            } else if (listType == fccMovi && moviBegin < 0) {
                moviBegin = c.data + 4;
                moviEnd = c.data + c.size;
            }
        }
        if (!top.error().isEmpty())
            return fail(top.error());
        if (!header_.seen)
            return fail(QStringLiteral("no header list"));
        if (!checkHeader(clip))
            return false;
        if (moviBegin < 0)
            return fail(QStringLiteral("no frame list"));
        if (!decodeFrames(clip, moviBegin, moviEnd))
            return false;
        if (clip.frames.isEmpty())
            return fail(QStringLiteral("the clip has no frames"));
        return true;
    }

    bool parseHeaderList(qsizetype begin, qsizetype end)
    {
        ChunkWalker w(b_, begin, end);
        Chunk c;
        bool haveMain = false;
        while (w.next(c)) {
            if (c.id == fccAvih) {
                if (c.size < 40)
                    return fail(QStringLiteral("main header too short"));
                header_.microSecPerFrame = readU32(d_ + c.data);
                header_.streams = readU32(d_ + c.data + 24);
                haveMain = true;
            } else if (c.id == fccLIST && c.size >= 4 && readU32(d_ + c.data) == fccStrl) {
                if (++header_.streamLists > 1)
                    return fail(QStringLiteral("more than one stream; clips with sound are not played"));
                if (!parseStreamList(c.data + 4, c.data + c.size))
                    return false;
            }
        }
        if (!w.error().isEmpty())
            return fail(w.error());
        if (!haveMain)
            return fail(QStringLiteral("no main header"));
        return true;
    }

    bool parseStreamList(qsizetype begin, qsizetype end)
    {
        StreamInfo& s = header_.stream;
        ChunkWalker w(b_, begin, end);
        Chunk c;
        while (w.next(c)) {
            if (c.id == fccStrh) {
                if (c.size < 36)
                    return fail(QStringLiteral("stream header too short"));
                s.seen = true;
                s.type = readU32(d_ + c.data);
                s.scale = readU32(d_ + c.data + 20);
                s.rate = readU32(d_ + c.data + 24);
            } else if (c.id == fccStrf) {
                if (!parseFormat(c))
                    return false;
            }
        }
        if (!w.error().isEmpty())
            return fail(w.error());
        return true;
    }

    bool parseFormat(const Chunk& c)
    {
        StreamInfo& s = header_.stream;
        if (c.size < 40)
            return fail(QStringLiteral("bitmap format too short"));
        const uchar* p = d_ + c.data;
        const quint32 infoSize = readU32(p);
        if (infoSize < 40 || qint64(infoSize) > qint64(c.size))
            return fail(QStringLiteral("bitmap format size out of range"));
        s.haveFormat = true;
        s.width = readI32(p + 4);
        s.height = readI32(p + 8);
        s.bitCount = readU16(p + 14);
        s.compression = readU32(p + 16);
        const quint32 colorsUsed = readU32(p + 32);
        if (s.bitCount != 8)
            return true;
        const qsizetype available = (c.size - qsizetype(infoSize)) / 4;
        if (colorsUsed > 256)
            return fail(QStringLiteral("palette of more than 256 colours"));
        qsizetype count = colorsUsed ? qsizetype(colorsUsed) : std::min<qsizetype>(256, available);
        if (count > available)
            return fail(QStringLiteral("palette runs past the bitmap format"));
        if (count == 0)
            return fail(QStringLiteral("8-bit clip without a palette"));
        s.palette = QList<QRgb>(256, qRgb(0, 0, 0));
        const uchar* pal = p + infoSize;
        for (qsizetype i = 0; i < count; ++i)
            s.palette[i] = qRgb(pal[4 * i + 2], pal[4 * i + 1], pal[4 * i]);
        return true;
    }

    bool checkHeader(AviClip& clip)
    {
        const StreamInfo& s = header_.stream;
        if (header_.streams > 1)
            return fail(QStringLiteral("more than one stream; clips with sound are not played"));
        if (!s.seen)
            return fail(QStringLiteral("no stream header"));
        if (s.type != fccVids)
            return fail(QStringLiteral("the stream is not video (%1)").arg(fourccText(s.type)));
        if (!s.haveFormat)
            return fail(QStringLiteral("no bitmap format"));
        if (s.width <= 0 || s.width > AviLimits::maxSide || s.height == 0 || s.height < -AviLimits::maxSide ||
            s.height > AviLimits::maxSide)
            return fail(QStringLiteral("frame size %1 x %2 out of range").arg(s.width).arg(s.height));
        const bool raw = s.compression == biRgb && (s.bitCount == 8 || s.bitCount == 24);
        const bool rle = s.compression == biRle8 && s.bitCount == 8;
        if (!raw && !rle)
            return fail(QStringLiteral("unsupported frame format (%1 bits, compression %2)")
                            .arg(s.bitCount)
                            .arg(s.compression));
        if (rle && s.height < 0)
            return fail(QStringLiteral("RLE8 frames cannot be stored top-down"));

        if (header_.microSecPerFrame > 0)
            clip.microSecPerFrame = header_.microSecPerFrame;
        else if (s.rate > 0 && s.scale > 0)
            clip.microSecPerFrame = std::max<qint64>(1, (qint64(s.scale) * 1000000 + s.rate / 2) / s.rate);
        else
            return fail(QStringLiteral("no frame rate"));
        clip.width = s.width;
        clip.height = std::abs(s.height);
        return true;
    }

    bool decodeFrames(AviClip& clip, qsizetype begin, qsizetype end)
    {
        const StreamInfo& s = header_.stream;
        const int w = clip.width, h = clip.height;
        const int bpp = s.bitCount / 8;
        const qint64 frameBytes = qint64(w) * h * (bpp == 1 ? 1 : 4);
        palette_ = s.palette;
        canvas_.assign(size_t(w) * h * bpp, 0);
        return walkMovi(clip, begin, end, frameBytes, true);
    }

    bool walkMovi(AviClip& clip, qsizetype begin, qsizetype end, qint64 frameBytes, bool allowRecords)
    {
        ChunkWalker walker(b_, begin, end);
        Chunk c;
        while (walker.next(c)) {
            if (c.id == fccLIST && allowRecords && c.size >= 4 && readU32(d_ + c.data) == fccRec) {
                if (!walkMovi(clip, c.data + 4, c.data + c.size, frameBytes, false))
                    return false;
                continue;
            }
            if (c.id == fcc00db || c.id == fcc00dc) {
                if (clip.frames.size() >= AviLimits::maxFrames ||
                    qint64(clip.frames.size() + 1) * frameBytes > AviLimits::maxDecodedBytes)
                    return fail(QStringLiteral("the clip is too large"));
                frameCounter_ = int(clip.frames.size()) + 1;
                if (!decodeFrame(c, clip))
                    return false;
                clip.frames.append(currentImage(clip.width, clip.height));
            } else if (c.id == fcc00pc) {
                if (!applyPaletteChange(c))
                    return false;
            }
        }
        if (!walker.error().isEmpty())
            return fail(walker.error());
        return true;
    }

    bool decodeFrame(const Chunk& c, const AviClip& clip)
    {
        const StreamInfo& s = header_.stream;
        if (c.size == 0)
            return true;  // a dropped frame repeats the one before
        const qint64 stride = ((qint64(clip.width) * s.bitCount + 31) / 32) * 4;
        const qint64 rawSize = stride * clip.height;
        const bool raw = s.compression == biRgb || (c.id == fcc00db && c.size >= rawSize);
        if (raw)
            return decodeRaw(c, clip, stride, rawSize);
        return decodeRle8(c, clip);
    }

    bool decodeRaw(const Chunk& c, const AviClip& clip, qint64 stride, qint64 rawSize)
    {
        if (qint64(c.size) < rawSize)
            return fail(QStringLiteral("frame %1 is shorter than its bitmap").arg(frameNo()));
        const StreamInfo& s = header_.stream;
        const int bpp = s.bitCount / 8;
        const bool bottomUp = s.height > 0;
        const size_t rowBytes = size_t(clip.width) * bpp;
        for (int r = 0; r < clip.height; ++r) {
            const int row = bottomUp ? clip.height - 1 - r : r;
            std::memcpy(&canvas_[size_t(row) * rowBytes], d_ + c.data + r * stride, rowBytes);
        }
        return true;
    }

    bool decodeRle8(const Chunk& c, const AviClip& clip)
    {
        const int w = clip.width, h = clip.height;
        const uchar* p = d_ + c.data;
        const qsizetype n = c.size;
        qsizetype i = 0;
        int x = 0, y = 0;  // y counts from the bottom line, as the file does
        auto at = [&](int px, int py) -> uchar& { return canvas_[size_t(h - 1 - py) * w + px]; };
        while (i + 2 <= n) {
            const uchar count = p[i], code = p[i + 1];
            i += 2;
            if (count > 0) {
                if (y >= h || x + count > w)
                    return fail(QStringLiteral("RLE run outside frame %1").arg(frameNo()));
                std::memset(&at(x, y), code, count);
                x += count;
                continue;
            }
            switch (code) {
            case 0:  // end of line
                x = 0;
                if (++y > h)
                    return fail(QStringLiteral("RLE line past the top of frame %1").arg(frameNo()));
                break;
            case 1:  // end of bitmap
                return true;
            case 2:  // move right and up, leaving the pixels in between as they were
                if (i + 2 > n)
                    return fail(QStringLiteral("RLE move cut short in frame %1").arg(frameNo()));
                x += p[i];
                y += p[i + 1];
                i += 2;
                if (x > w || y > h)
                    return fail(QStringLiteral("RLE move outside frame %1").arg(frameNo()));
                break;
            default:  // 'code' literal pixels, padded to a 16-bit boundary
                if (i + code > n)
                    return fail(QStringLiteral("RLE literal cut short in frame %1").arg(frameNo()));
                if (y >= h || x + code > w)
                    return fail(QStringLiteral("RLE literal outside frame %1").arg(frameNo()));
                std::memcpy(&at(x, y), p + i, code);
                x += code;
                i += code + (code & 1);
                break;
            }
        }
        return true;  // data that ends without the end-of-bitmap mark
    }

    bool applyPaletteChange(const Chunk& c)
    {
        if (header_.stream.bitCount != 8)
            return true;
        if (c.size < 4)
            return fail(QStringLiteral("palette change too short"));
        const uchar* p = d_ + c.data;
        const int first = p[0];
        const int count = p[1] ? p[1] : 256;
        if (first + count > 256 || 4 + qint64(count) * 4 > c.size)
            return fail(QStringLiteral("palette change out of range"));
        for (int k = 0; k < count; ++k) {
            const uchar* e = p + 4 + 4 * k;  // PALETTEENTRY: red, green, blue, flags
            palette_[first + k] = qRgb(e[0], e[1], e[2]);
        }
        return true;
    }

    QImage currentImage(int w, int h) const
    {
        if (header_.stream.bitCount == 8) {
            QImage img(w, h, QImage::Format_Indexed8);
            img.setColorTable(palette_);
            for (int y = 0; y < h; ++y)
                std::memcpy(img.scanLine(y), &canvas_[size_t(y) * w], size_t(w));
            return img;
        }
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            const uchar* src = &canvas_[size_t(y) * w * 3];
            for (int x = 0; x < w; ++x)
                line[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
        }
        return img;
    }

    int frameNo() const { return frameCounter_; }

    const QByteArray& b_;
    const uchar* d_;
    Header header_;
    QList<QRgb> palette_;
    std::vector<uchar> canvas_;
    int frameCounter_ = 0;
    QString error_;
};

} // namespace

AviReadResult readAvi(const QByteArray& bytes)
{
    return Reader(bytes).read();
}

AviReadResult readAviFile(const QString& path)
{
    AviReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return result;
    }
    if (file.size() > AviLimits::maxFileBytes) {
        result.error = QStringLiteral("%1 is too large for an animation").arg(path);
        return result;
    }
    const QByteArray bytes = file.readAll();
    result = readAvi(bytes);
    if (!result.ok())
        result.error = path + QStringLiteral(": ") + result.error;
    return result;
}

} // namespace platform
