#pragma once
// The common interface of the two status windows: a line of text, an animation or a progress bar,
// shown modeless while a long step runs. Callers set the progress bar themselves.
#include <QString>
#include <QtGlobal>

namespace mvx {

// Animation kinds of displayStatus.
enum StatusAnimation : qint16 {
    statusNoAnimation = 0,
    statusFileCopy = 1,     // "FILECOPY.AVI"
    statusDataSync = 2,     // "DATASYNC.AVI"
    statusProgressBar = 3,
};

// The progress bar callers set directly: a range and a value. A value outside the range is ignored.
class StatusProgressBar {
public:
    virtual ~StatusProgressBar() = default;
    virtual int Min() const = 0;
    virtual int Max() const = 0;
    virtual int Value() const = 0;
    virtual void setMin(int min) = 0;
    virtual void setMax(int max) = 0;
    virtual void setValue(int value) = 0;
};

class StatusWindow {
public:
    virtual ~StatusWindow() = default;
    // The label text; a shown window paints it at once.
    virtual void setStatus(const QString& strStatus) = 0;
    // Sets up the animation or the progress bar for the kind and shows the window modeless, painted
    // before it returns; while it is shown, moving the bar lets the windows repaint (user input waits).
    virtual void displayStatus(qint16 nAnimation) = 0;
    // Stops and hides the animation and hides the window.
    virtual void hideStatus() = 0;
    virtual StatusProgressBar& progressBar() = 0;
};

} // namespace mvx
