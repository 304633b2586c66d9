#pragma once
// Plays an AVI clip in a fixed area, as the animation control does: the clip is read when it is opened,
// and a timer at the clip's own rate steps through its frames, over and over, while AutoPlay is on.
// The frame is centred in the area.
#include "platform/avi/AviClip.h"

#include <QTimer>
#include <QWidget>
#include <optional>

namespace mvx {

class AnimationView : public QWidget {
    Q_OBJECT
public:
    explicit AnimationView(QWidget* parent = nullptr);

    // Reads the clip; with AutoPlay on it starts at its first frame. On failure the view holds no clip
    // and error() says why.
    bool open(const QString& path);
    void close();
    void setAutoPlay(bool on);
    bool autoPlay() const { return autoPlay_; }

    bool hasClip() const { return clip_.has_value(); }
    bool isPlaying() const { return autoPlay_ && clip_.has_value(); }
    int frameIndex() const { return frame_; }
    int frameCount() const { return clip_ ? int(clip_->frames.size()) : 0; }
    const QString& clipPath() const { return path_; }
    const QString& error() const { return error_; }
    // Whether the file was missing, rather than unreadable or damaged.
    bool errorWasMissingFile() const { return missing_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();
    void nextFrame();

    std::optional<platform::AviClip> clip_;
    QString path_;
    QString error_;
    bool missing_ = false;
    bool autoPlay_ = false;
    int frame_ = 0;
    QTimer timer_;
};

} // namespace mvx
