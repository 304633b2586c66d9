// The AVI reader on hand-built files: frame decoding (orientation, RLE8 runs, literals, moves over
// the previous frame, palette changes), the frame rate, and the damaged files it must refuse.
#include "TestAvi.h"
#include "platform/avi/AviClip.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace avitest;
using platform::readAvi;

namespace {

// Palette indices of a frame, top row first.
QList<QList<int>> indices(const QImage& img)
{
    // Comparing indices instead of colours shows which palette entry was painted. It works only
    // for indexed images, so the 24-bit test compares pixels.
    QList<QList<int>> rows;
    for (int y = 0; y < img.height(); ++y) {
        QList<int> row;
        for (int x = 0; x < img.width(); ++x)
            row.append(img.pixelIndex(x, y));
        rows.append(row);
    }
    return rows;
}

using Rows = QList<QList<int>>;

// Reads a file that must be accepted. A function returning a value can't use ASSERT, so a failure
// is recorded and an empty clip comes back; callers therefore check the frame count before they
// index, or use value().
platform::AviClip readOk(const QByteArray& file)
{
    const platform::AviReadResult r = readAvi(file);
    EXPECT_TRUE(r.ok()) << r.error.toStdString();
    return r.clip.value_or(platform::AviClip{});
}

} // namespace

TEST(AviReader, Rle8RunsLiteralsAndMovesPaintOverThePreviousFrame)
{
    TestAvi avi;
    // Frame 1: bottom line all 1, top line all 2 (the file starts with the bottom line).
    avi.movi += chunk("00dc", bytes({4, 1, 0, 0, 4, 2, 0, 1}));
    // Frame 2: move to x=1 of the top line and paint one pixel; everything else stays.
    avi.movi += chunk("00dc", bytes({0, 2, 1, 1, 1, 3, 0, 1}));
    // Frame 3: an odd literal (padded) then a run, on the bottom line; no end mark at all.
    avi.movi += chunk("00dc", bytes({0, 3, 0, 1, 2, 0, 1, 3}));
    // Frame 4: empty chunk, the frame repeats.
    avi.movi += chunk("00dc", {});
    const platform::AviClip clip = readOk(avi.build());
    ASSERT_EQ(clip.frames.size(), 4);
    EXPECT_EQ(clip.width, 4);
    EXPECT_EQ(clip.height, 2);
    // Rows are listed top first, so the line painted first in the data is the last one here.
    EXPECT_EQ(indices(clip.frames[0]), (Rows{{2, 2, 2, 2}, {1, 1, 1, 1}}));
    // The bytes 0, 2, 1, 1 move one pixel right and one line up from the bottom left corner; 1, 3
    // then paints a single pixel with index 3.
    EXPECT_EQ(indices(clip.frames[1]), (Rows{{2, 3, 2, 2}, {1, 1, 1, 1}}));
    // 0, 3 announces three literal pixels, 0, 1 and 2, followed by a pad byte that must not be
    // painted. The run 1, 3 fills the fourth pixel, and running out of data ends the frame without
    // an error.
    EXPECT_EQ(indices(clip.frames[2]), (Rows{{2, 3, 2, 2}, {0, 1, 2, 3}}));
    EXPECT_EQ(indices(clip.frames[3]), indices(clip.frames[2]));
    // Index 2 is green in the default palette, so this checks the colour table as well as the
    // indices.
    EXPECT_EQ(clip.frames[0].pixel(0, 0), qRgb(0, 255, 0));
}

TEST(AviReader, UncompressedFramesKeepOrientationStridesAndColours)
{
    {  // 8-bit bottom-up, width 3 padded to a 4-byte stride
        // The 9s are stride padding. The palette has only four entries, so a reader that took them
        // for pixels would give visibly wrong rows.
        TestAvi avi;
        avi.width = 3;
        avi.compression = 0;
        avi.movi = chunk("00db", bytes({1, 1, 1, 9, 2, 3, 0, 9}));
        const platform::AviClip clip = readOk(avi.build());
        ASSERT_EQ(clip.frames.size(), 1);
        EXPECT_EQ(indices(clip.frames[0]), (Rows{{2, 3, 0}, {1, 1, 1}}));
    }
    {  // 8-bit top-down (negative height)
        TestAvi avi;
        // The sign only selects the line order; the clip must still report a height of 2.
        avi.height = -2;
        avi.compression = 0;
        avi.movi = chunk("00db", bytes({1, 1, 1, 1, 2, 2, 2, 2}));
        const platform::AviClip clip = readOk(avi.build());
        EXPECT_EQ(clip.height, 2);
        EXPECT_EQ(indices(clip.frames.value(0)), (Rows{{1, 1, 1, 1}, {2, 2, 2, 2}}));
    }
    {  // 24-bit: blue, green, red per pixel; 2 pixels = 6 bytes, padded to 8
        TestAvi avi;
        avi.width = 2;
        avi.height = 1;
        avi.bits = 24;
        avi.compression = 0;
        // With no palette in the file, the format chunk is the bare 40-byte header.
        avi.colorsUsed = 0;
        avi.palette = {};
        avi.movi = chunk("00dc", bytes({10, 20, 30, 40, 50, 60, 0, 0}));
        const platform::AviClip clip = readOk(avi.build());
        ASSERT_EQ(clip.frames.size(), 1);
        EXPECT_EQ(clip.frames[0].pixel(0, 0), qRgb(30, 20, 10));
        EXPECT_EQ(clip.frames[0].pixel(1, 0), qRgb(60, 50, 40));
    }
}

TEST(AviReader, FramesInRecordListsPaletteChangesAndOtherChunks)
{
    TestAvi avi;
    avi.movi += chunk("JUNK", QByteArray(3, 'x'));  // odd size: padded
    avi.movi += list("rec ", chunk("00dc", bytes({4, 1, 0, 0, 4, 1, 0, 1})));
    // Entry 1 becomes white for the frames after the change.
    avi.movi += chunk("00pc", bytes({1, 1, 0, 0, 255, 255, 255, 0}));
    // An empty chunk repeats the pixels, so index 1 stays in place and only its colour changes.
    // The first frame must keep the red it was decoded with.
    avi.movi += chunk("00dc", {});
    const platform::AviClip clip = readOk(avi.build());
    ASSERT_EQ(clip.frames.size(), 2);
    EXPECT_EQ(clip.frames[0].pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(clip.frames[1].pixel(0, 0), qRgb(255, 255, 255));
}

TEST(AviReader, FrameRateFromMainHeaderElseFromStreamRate)
{
    TestAvi avi;
    // A lone end mark is enough to count as a frame; a file without frames would be refused.
    avi.movi = chunk("00dc", bytes({0, 1}));
    // 66.667 ms rounds to 67; truncation would give 66.
    avi.microSecPerFrame = 66667;
    EXPECT_EQ(readOk(avi.build()).frameIntervalMs(), 67);
    // With no interval in the main header, scale / rate is used: 1/25 s is 40000 microseconds.
    avi.microSecPerFrame = 0;
    avi.scale = 1;
    avi.rate = 25;
    const platform::AviClip clip = readOk(avi.build());
    EXPECT_EQ(clip.microSecPerFrame, 40000);
    EXPECT_DOUBLE_EQ(clip.framesPerSecond(), 25.0);
    // The stream still says 25 per second, so getting 1 and not 40 also shows that a nonzero
    // header value wins.
    avi.microSecPerFrame = 300;  // faster than a timer can go: still at least 1 ms
    EXPECT_EQ(readOk(avi.build()).frameIntervalMs(), 1);
}

// One way to spoil a good file. The error fragment makes sure that the file is refused for the
// intended reason and not for some other one.
struct BadFile {
    const char* name;
    std::function<void(TestAvi&)> damage;
    const char* why;  // a fragment of the error text
};

class AviReaderRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(AviReaderRefuses, DamagedOrUnsupportedFile)
{
    TestAvi avi;
    avi.movi = chunk("00dc", bytes({4, 1, 0, 0, 4, 2, 0, 1}));
    // The damage is applied to the fields before build() lays out the bytes, so sizes not
    // deliberately falsified stay consistent.
    GetParam().damage(avi);
    const platform::AviReadResult r = readAvi(avi.build());
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error.contains(QLatin1String(GetParam().why))) << r.error.toStdString();
}

// Several cases sit just past a limit. A run of 5 overruns the 4-pixel line, and a palette change
// of 2 entries from 255 needs a 257th. A move two lines up reaches the position above the top line
// of a 2-line frame; the error comes from the run painted there, not from the move. Names become
// test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, AviReaderRefuses,
    ::testing::Values(
        BadFile{"RiffLongerThanFile", [](TestAvi& a) { a.riffSizeAdjust = 10; }, "shorter than its RIFF"},
        BadFile{"ChunkPastItsList", [](TestAvi& a) { a.movi = chunk("00dc", bytes({0, 1}), 1000); }, "runs past"},
        BadFile{"NoFrameList", [](TestAvi& a) { a.withMovi = false; }, "no frame list"},
        BadFile{"NoFrames", [](TestAvi& a) { a.movi = chunk("JUNK", "ab"); }, "no frames"},
        BadFile{"SoundStream", [](TestAvi& a) { a.streamType = "auds"; }, "not video"},
        BadFile{"SecondStream",
                [](TestAvi& a) {
                    // The header still claims one stream, so the second must be noticed from its
                    // own list. The next case is the reverse.
                    TestAvi sound;
                    sound.streamType = "auds";
                    a.extraStreamLists = sound.strl();
                },
                "more than one stream"},
        BadFile{"StreamCountInHeader", [](TestAvi& a) { a.streamsField = 2; }, "more than one stream"},
        BadFile{"ZeroWidth", [](TestAvi& a) { a.width = 0; }, "out of range"},
        BadFile{"HugeHeight", [](TestAvi& a) { a.height = 100000; }, "out of range"},
        BadFile{"SixteenBits",
                [](TestAvi& a) {
                    // Compression is turned off so that the bit depth alone is the reason for
                    // refusal.
                    a.bits = 16;
                    a.compression = 0;
                },
                "unsupported"},
        BadFile{"Rle4", [](TestAvi& a) { a.compression = 2; }, "unsupported"},
        BadFile{"RleTopDown", [](TestAvi& a) { a.height = -2; }, "top-down"},
        BadFile{"PaletteTooLarge", [](TestAvi& a) { a.colorsUsed = 300; }, "256"},
        BadFile{"PaletteShorterThanSaid", [](TestAvi& a) { a.colorsUsed = 200; }, "palette runs past"},
        BadFile{"NoFrameRate",
                [](TestAvi& a) {
                    // Both must be zero, because either one alone would supply a rate.
                    a.microSecPerFrame = 0;
                    a.rate = 0;
                },
                "frame rate"},
        BadFile{"RunPastLineEnd", [](TestAvi& a) { a.movi = chunk("00dc", bytes({5, 1})); }, "RLE run"},
        BadFile{"LiteralPastLineEnd", [](TestAvi& a) { a.movi = chunk("00dc", bytes({0, 5, 1, 2, 3, 4, 5, 0})); },
                "RLE literal outside"},
        BadFile{"LiteralCutShort", [](TestAvi& a) { a.movi = chunk("00dc", bytes({0, 4, 1, 2})); }, "cut short"},
        BadFile{"MoveCutShort", [](TestAvi& a) { a.movi = chunk("00dc", bytes({0, 2, 1})); }, "cut short"},
        BadFile{"MoveOutsideFrame", [](TestAvi& a) { a.movi = chunk("00dc", bytes({0, 2, 9, 0})); }, "outside"},
        BadFile{"LinesPastTop", [](TestAvi& a) { a.movi = chunk("00dc", bytes({0, 0, 0, 0, 0, 0})); }, "past the top"},
        BadFile{"RunAboveTopLine", [](TestAvi& a) { a.movi = chunk("00dc", bytes({0, 2, 0, 2, 1, 1})); }, "RLE run"},
        BadFile{"RawFrameTooShort",
                [](TestAvi& a) {
                    // A 4 x 2 frame at 8 bits needs 8 bytes; only 3 are given.
                    a.compression = 0;
                    a.movi = chunk("00db", bytes({1, 2, 3}));
                },
                "shorter than its bitmap"},
        BadFile{"PaletteChangeOutOfRange",
                [](TestAvi& a) { a.movi += chunk("00pc", bytes({255, 2, 0, 0, 1, 2, 3, 0, 1, 2, 3, 0})); },
                "palette change"},
        BadFile{"DecodedTooLarge",
                [](TestAvi& a) {
                    // Each frame is within the size limits but decodes to 16,777,216 pixels, and
                    // five need over 80 MB from a tiny file. The limit has to cover the decoded
                    // total.
                    a.width = 4096;
                    a.height = 4096;
                    a.movi.clear();
                    for (int i = 0; i < 5; ++i)
                        a.movi += chunk("00dc", bytes({0, 1}));
                },
                "too large"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

TEST(AviReader, NotAnAviAndUnreadableFiles)
{
    // Nothing at all, a bare signature, and a RIFF file of another form. The last needs its
    // explicit length because it contains zero bytes.
    for (const QByteArray& junk : {QByteArray(), QByteArray("RIFF"), QByteArray("RIFF\x04\0\0\0WAVE", 12)}) {
        const platform::AviReadResult r = readAvi(junk);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, QStringLiteral("not an AVI file"));
    }
    QTemporaryDir dir;
    const platform::AviReadResult missing = platform::readAviFile(dir.filePath(QStringLiteral("NONE.AVI")));
    EXPECT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error.contains(QLatin1String("NONE.AVI")));
}
