#pragma once
// What windows have really painted, as the offscreen platform keeps it (the backing store that a
// screen would show), apart from what they would paint if asked now. A step that runs without an
// event loop can leave the two apart: these helpers tell the difference.
#include <QImage>
#include <QObject>
#include <QPointer>

class QProgressBar;
class QWidget;
class QWindow;

namespace mvxtest {

// The painted pixels of a top-level window; a null image when it has never painted.
QImage paintedImage(QWidget* window);
// Whether the widget's part of its window's painted pixels is what it renders now.
bool paintedAsRendered(QWidget* widget);
// The value that the bar's painted fill stands for; -1 when its window shows no bar there.
int paintedBarValue(QProgressBar* bar);
// How far a painted value may lie from the bar's value: a few pixels' worth of the range.
int paintedBarTolerance(QProgressBar* bar);

// The window system maps the window late, as an X server may: every expose of the window reaches
// it only after the delay, and only if the event loop runs by then.
class LateExpose : public QObject {
public:
    LateExpose(QWidget* window, int delayMs);
    ~LateExpose() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    int delayMs_;
    bool delivering_ = false;
};

} // namespace mvxtest
