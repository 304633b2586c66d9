#pragma once
// The AVI files an animation control plays: one video stream, no sound, frames that are uncompressed
// (8-bit with a palette, or 24-bit) or RLE8-compressed. The reader checks every size against the
// bytes it has, so a damaged file gives an error, never a crash.
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <optional>

namespace platform {

struct AviClip {
    int width = 0;
    int height = 0;
    qint64 microSecPerFrame = 0;  // > 0 in every clip the reader returns
    QList<QImage> frames;         // top row first; Indexed8 for palette clips, RGB32 for 24-bit clips

    double framesPerSecond() const { return microSecPerFrame > 0 ? 1e6 / double(microSecPerFrame) : 0.0; }
    // The timer interval that plays the clip at its own rate; at least 1.
    int frameIntervalMs() const;
};

struct AviReadResult {
    std::optional<AviClip> clip;
    QString error;  // why the file was refused, when clip is empty
    bool ok() const { return clip.has_value(); }
};

// Limits of what the reader takes; a file beyond them is refused rather than read into memory.
struct AviLimits {
    static constexpr int maxSide = 4096;
    static constexpr int maxFrames = 10000;
    static constexpr qint64 maxDecodedBytes = 64LL * 1024 * 1024;
    static constexpr qint64 maxFileBytes = 64LL * 1024 * 1024;
};

AviReadResult readAvi(const QByteArray& bytes);
AviReadResult readAviFile(const QString& path);

} // namespace platform
