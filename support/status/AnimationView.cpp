/*
 * Draws one AVI clip: open() fills clip_, the timer advances frame_, and each step schedules a
 * repaint of that frame. updateTimer() alone starts and stops the timer, so code that changes
 * clip_ or autoPlay_ calls it afterwards.
 */
#include "support/status/AnimationView.h"

#include <QFileInfo>
#include <QPainter>

namespace mvx {

AnimationView::AnimationView(QWidget* parent) : QWidget(parent)
{
    connect(&timer_, &QTimer::timeout, this, &AnimationView::nextFrame);
}

bool AnimationView::open(const QString& path)
{
    // Must come first: it clears path_, error_ and missing_, which are set again below.
    close();
    path_ = path;
    missing_ = !QFileInfo(path).isFile();
    platform::AviReadResult r = platform::readAviFile(path);
    if (!r.ok()) {
        error_ = r.error;
        return false;
    }
    clip_ = std::move(r.clip);
    updateTimer();
    update();
    return true;
}

void AnimationView::close()
{
    clip_.reset();
    path_.clear();
    error_.clear();
    missing_ = false;
    frame_ = 0;
    updateTimer();
    update();
}

void AnimationView::setAutoPlay(bool on)
{
    autoPlay_ = on;
    updateTimer();
}

void AnimationView::updateTimer()
{
    // A single-frame clip needs no timer. A running timer is left alone, so repeated calls do not
    // delay the next frame.
    if (autoPlay_ && clip_ && clip_->frames.size() > 1) {
        if (!timer_.isActive())
            timer_.start(clip_->frameIntervalMs());
    } else {
        timer_.stop();
    }
}

void AnimationView::nextFrame()
{
    if (!clip_ || clip_->frames.isEmpty())
        return;
    frame_ = (frame_ + 1) % int(clip_->frames.size());
    update();
}

void AnimationView::paintEvent(QPaintEvent*)
{
    if (!clip_ || clip_->frames.isEmpty())
        return;
    const QImage& img = clip_->frames.at(frame_);
    QPainter p(this);
    p.drawImage((width() - img.width()) / 2, (height() - img.height()) / 2, img);
}

} // namespace mvx
