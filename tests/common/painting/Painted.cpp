#include "tests/common/painting/Painted.h"

#include <QCoreApplication>
#include <QExposeEvent>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace mvxtest {

namespace {

QImage rgb(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage paintedPart(QWidget* widget)
{
    const QImage painted = paintedImage(widget->window());
    if (painted.isNull())
        return painted;
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    if (!painted.rect().contains(area))
        return QImage();
    return rgb(painted.copy(area));
}

// A bar of the same size, style and range as the one watched, rendered at any value.
class BarTwin {
public:
    explicit BarTwin(QProgressBar* bar)
    {
        twin_.setStyle(bar->style());
        twin_.setPalette(bar->palette());
        twin_.setFont(bar->font());
        twin_.setTextVisible(bar->isTextVisible());
        twin_.setOrientation(bar->orientation());
        twin_.setRange(bar->minimum(), bar->maximum());
        twin_.resize(bar->size());
        empty_ = at(bar->minimum());
        full_ = at(bar->maximum());
        const int y = empty_.height() / 2;
        for (int x = 0; x < empty_.width(); ++x) {
            if (empty_.pixel(x, y) != full_.pixel(x, y))
                fillColumns_ << x;
        }
    }
    QImage at(int value)
    {
        twin_.setValue(value);
        return rgb(twin_.grab().toImage());
    }
    // How many columns of the middle row are drawn as the full bar draws them; -1 when the row
    // shows something else than this bar.
    int filled(const QImage& image) const
    {
        if (image.size() != empty_.size())
            return -1;
        const int y = image.height() / 2;
        int filled = 0;
        int neither = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == full_.pixel(x, y) && fillColumns_.contains(x))
                ++filled;
            else if (p != empty_.pixel(x, y))
                ++neither;
        }
        // The end of a partial fill is drawn apart from both looks; anything more is no bar.
        return neither > 4 ? -1 : filled;
    }
    int columns() const { return int(fillColumns_.size()); }

private:
    QProgressBar twin_;
    QImage empty_;
    QImage full_;
    QList<int> fillColumns_;
};

} // namespace

QImage paintedImage(QWidget* window)
{
    if (!window->windowHandle() || !window->screen())
        return QImage();
    return window->screen()->grabWindow(window->winId()).toImage();
}

bool paintedAsRendered(QWidget* widget)
{
    const QImage painted = paintedPart(widget);
    QWidget* window = widget->window();
    const QRect area(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return !painted.isNull() && painted == rgb(window->grab(area).toImage());
}

int paintedBarValue(QProgressBar* bar)
{
    BarTwin twin(bar);
    const int painted = twin.filled(paintedPart(bar));
    if (painted < 0)
        return -1;
    // The least value whose rendering fills as much as the painted bar does.
    int low = bar->minimum();
    int high = bar->maximum();
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (twin.filled(twin.at(mid)) >= painted)
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

int paintedBarTolerance(QProgressBar* bar)
{
    // A bar repaints only when its fill has moved by about a chunk: allow a dozen pixels.
    const int columns = BarTwin(bar).columns();
    const qint64 range = qint64(bar->maximum()) - bar->minimum();
    return columns > 0 ? int(range * 12 / columns) + 1 : 1;
}

LateExpose::LateExpose(QWidget* window, int delayMs) : window_(window), delayMs_(delayMs)
{
    window->winId();  // the native window must exist to be watched
    handle_ = window->windowHandle();
    handle_->installEventFilter(this);
}

LateExpose::~LateExpose()
{
    if (handle_)
        handle_->removeEventFilter(this);
}

bool LateExpose::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != handle_ || event->type() != QEvent::Expose || delivering_ || !handle_->isExposed())
        return false;
    // Held back, then delivered as the window system would: only an event loop that runs sees it.
    QTimer::singleShot(delayMs_, this, [this] {
        if (!handle_ || !window_ || !handle_->isExposed())
            return;
        delivering_ = true;
        QExposeEvent late(QRegion(QRect(QPoint(0, 0), window_->size())));
        QCoreApplication::sendEvent(handle_, &late);
        delivering_ = false;
    });
    return true;
}

} // namespace mvxtest
