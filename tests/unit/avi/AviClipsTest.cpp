// The project's writer read back by the reader, and the two clips the build makes.
#include "platform/avi/AviClip.h"
#include "platform/avi/AviWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

QList<QRgb> grayPalette(int n)
{
    QList<QRgb> p;
    for (int i = 0; i < n; ++i)
        p.append(qRgb(i, 255 - i, i / 2));
    return p;
}

QImage indexed(int w, int h)
{
    QImage img(w, h, QImage::Format_Indexed8);
    img.setColorCount(256);
    img.fill(0);
    return img;
}

// Frames that hit what an encoder gets wrong: long runs (over 255), short and long literals, odd
// widths, unchanged lines and stretches between changed ones, and a frame equal to the one before.
QList<QImage> trickyFrames(int w, int h)
{
    QList<QImage> frames;
    QImage a = indexed(w, h);
    QRandomGenerator rng(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a.scanLine(y)[x] = uchar(y % 3 == 0 ? 5 : (y % 3 == 1 ? rng.bounded(200) : (x / 7) % 4));
    frames.append(a);
    QImage b = a.copy();
    for (int x = 10; x < 14; ++x)
        b.scanLine(1)[x] = 9;  // a small change in one line
    b.scanLine(h - 1)[w - 1] = 17;  // the last pixel
    b.scanLine(0)[0] = 3;           // the first
    frames.append(b);
    frames.append(b.copy());  // nothing changed
    QImage c = b.copy();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; x += 5)
            c.scanLine(y)[x] = uchar(x + y);  // changes every few pixels
    frames.append(c);
    return frames;
}

bool samePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

} // namespace

TEST(AviWriter, EveryEncodingReadsBackPixelForPixel)
{
    const QList<QRgb> palette = grayPalette(256);
    struct Case {
        platform::AviEncoding encoding;
        int width;
    };
    for (const Case& c : {Case{platform::AviEncoding::Rle8, 301}, Case{platform::AviEncoding::Rle8, 3},
                          Case{platform::AviEncoding::Raw8, 301}, Case{platform::AviEncoding::Raw24, 5}}) {
        SCOPED_TRACE(c.width);
        platform::AviWriteSpec spec;
        spec.encoding = c.encoding;
        spec.palette = palette;
        spec.microSecPerFrame = 50000;
        spec.frames = trickyFrames(c.width, 7);
        if (c.encoding == platform::AviEncoding::Raw24)
            for (QImage& f : spec.frames) {
                f.setColorTable(palette);
                f = f.convertToFormat(QImage::Format_RGB32);
            }
        const platform::AviWriteResult written = platform::writeAvi(spec);
        ASSERT_TRUE(written.ok()) << written.error.toStdString();
        const platform::AviReadResult read = platform::readAvi(written.bytes);
        ASSERT_TRUE(read.ok()) << read.error.toStdString();
        ASSERT_EQ(read.clip->frames.size(), spec.frames.size());
        EXPECT_EQ(read.clip->frameIntervalMs(), 50);
        for (qsizetype i = 0; i < spec.frames.size(); ++i) {
            QImage expected = spec.frames[i];
            if (expected.format() == QImage::Format_Indexed8)
                expected.setColorTable(palette);
            EXPECT_TRUE(samePixels(read.clip->frames[i], expected)) << "frame " << i;
        }
    }
}

TEST(AviWriter, UnchangedFrameCostsOnlyTheEndMark)
{
    const QImage f = trickyFrames(40, 6).first();
    EXPECT_EQ(platform::encodeRle8(f, &f), QByteArray("\0\1", 2));
}

TEST(AviWriter, RefusesFramesItCannotWrite)
{
    platform::AviWriteSpec spec;
    EXPECT_FALSE(platform::writeAvi(spec).ok());  // no frames
    spec.frames = {indexed(4, 4), indexed(5, 4)};
    spec.palette = grayPalette(4);
    EXPECT_FALSE(platform::writeAvi(spec).ok());  // sizes differ
    spec.frames = {indexed(4, 4)};
    spec.palette = {};
    EXPECT_FALSE(platform::writeAvi(spec).ok());  // no palette
}

TEST(AnimationClips, TheBuiltClipsPlayInTheStatusWindowArea)
{
    // The test program lands in the program folder, beside the clips.
    const QDir bin(QCoreApplication::applicationDirPath());
    for (const char* name : {"FILECOPY.AVI", "DATASYNC.AVI"}) {
        SCOPED_TRACE(name);
        const platform::AviReadResult r = platform::readAviFile(bin.filePath(QLatin1String(name)));
        ASSERT_TRUE(r.ok()) << r.error.toStdString();
        const platform::AviClip& clip = *r.clip;
        EXPECT_GE(clip.frames.size(), 8);
        EXPECT_LE(clip.frames.size(), 16);
        // The status window's animation area is 277 x 45 pixels.
        EXPECT_LE(clip.width, 277);
        EXPECT_LE(clip.height, 45);
        EXPECT_GT(clip.frameIntervalMs(), 20);
        EXPECT_LT(clip.frameIntervalMs(), 500);
        // It moves: consecutive frames differ, and the last leads back to the first.
        for (qsizetype i = 0; i < clip.frames.size(); ++i)
            EXPECT_NE(clip.frames[i], clip.frames[(i + 1) % clip.frames.size()]) << "frame " << i;
    }
}
