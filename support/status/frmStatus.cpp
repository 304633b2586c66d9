#include "support/status/frmStatus.h"

#include "platform/app/ProgramInfo.h"
#include "support/common/Twips.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/dialogs/ControlPlacement.h"
#include "support/status/AnimationView.h"
#include "support/status/StatusPlan.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QThread>

namespace mvx {

namespace {

const QString placeholder = QStringLiteral("This is where your status text will display...");

// VB error numbers for the ways a clip cannot be opened.
constexpr qint32 errFileNotFound = 53;
constexpr qint32 errInvalidFileFormat = 321;

// How long a window just shown may take to be mapped by the window system before the step goes on.
constexpr int kMapWaitMs = 500;
// While the bar moves, the other windows get their repaints this often at the most...
constexpr int kRepaintIntervalMs = 50;
// ...and the step runs at least this many times as long as their repaints took.
constexpr int kStepTimePerEventsTime = 60;

void doEvents()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

class StatusForm::Progress final : public StatusProgressBar {
public:
    Progress(StatusForm& form, QProgressBar* bar) : form_(form), bar_(bar) {}
    int Min() const override { return bar_->minimum(); }
    int Max() const override { return bar_->maximum(); }
    int Value() const override { return bar_->value(); }
    void setMin(int min) override { bar_->setMinimum(min); }
    void setMax(int max) override { bar_->setMaximum(max); }
    void setValue(int value) override
    {
        if (value >= bar_->minimum() && value <= bar_->maximum()) {
            // The bar repaints itself when its fill changes; the step that moves it lets the
            // windows repaint too, so nothing looks hung while it runs.
            bar_->setValue(value);
            form_.keepPainted();
        }
    }

private:
    StatusForm& form_;
    QProgressBar* bar_;
};

StatusForm::StatusForm(const QString& name, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(name);
    setWindowTitle(QString());
    setModal(false);
    setFixedSize(px(7380), px(1635));
    setCursor(Qt::WaitCursor);  // over the window the pointer is the hourglass

    frameStatus_ = placeControl<QGroupBox>(this, "frameStatus", twipsRect(150, 60, 7080, 1530));

    lblStatus_ = placeControl<QLabel>(frameStatus_, "lblStatus", twipsRect(240, 300, 6195, 435));
    lblStatus_->setWordWrap(true);
    lblStatus_->setTextFormat(Qt::PlainText);
    lblStatus_->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    animationSync_ = placeControl<AnimationView>(frameStatus_, "animationSync", twipsRect(1620, 780, 4155, 675));
    animationSync_->hide();

    progressBar_ = placeControl<QProgressBar>(frameStatus_, "progressBar", twipsRect(180, 900, 6795, 375));
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setTextVisible(false);
    progress_ = new Progress(*this, progressBar_);

    setFontsForForm(this);
    autoInit();
    frameStatus_->setTitle(myLoadResString(1059));
}

StatusForm::~StatusForm()
{
    delete progress_;
}

void StatusForm::autoInit()
{
    lblStatus_->setText(placeholder);
}

void StatusForm::setStatus(const QString& strStatus)
{
    lblStatus_->setText(strStatus);
    // The step that sets the text runs on without an event loop: paint the text now.
    if (isVisible())
        lblStatus_->repaint();
}

void StatusForm::showPainted()
{
    show();
    // Shown again, a window keeps its old place in the stack: bring it in front of the windows
    // opened since (the CSV window), or it runs its step hidden behind them.
    raise();
    // The window system maps the window some time after show(); until Qt has seen that, every
    // repaint is dropped. Wait for it (a little while at most), so the window is painted before
    // the step that shows it runs without an event loop.
    QElapsedTimer waited;
    waited.start();
    doEvents();
    while (!testAttribute(Qt::WA_Mapped) && waited.elapsed() < kMapWaitMs) {
        QThread::msleep(1);
        doEvents();
    }
    repaint();
    sinceEvents_.start();
}

void StatusForm::keepPainted()
{
    if (!isVisible() || (sinceEvents_.isValid() && sinceEvents_.elapsed() < nextEventsMs_))
        return;
    QElapsedTimer took;
    took.start();
    doEvents();
    // Repainting the other windows (a grid of thousands of rows, say) can take milliseconds: keep
    // it to a small share of the step's time.
    nextEventsMs_ = qMax<qint64>(kRepaintIntervalMs, took.elapsed() * kStepTimePerEventsTime);
    sinceEvents_.start();
}

StatusProgressBar& StatusForm::progressBar()
{
    return *progress_;
}

void StatusForm::displayStatus(qint16 nAnimation)
{
    const StatusPlan plan = planStatus(nAnimation, !gLog().DebugMode());
    if (plan.progressBar == StatusPlan::Bar::Hide)
        progressBar_->hide();
    else if (plan.progressBar == StatusPlan::Bar::Show)
        progressBar_->show();

    if (!plan.clip.isEmpty()) {
        animationSync_->setAutoPlay(true);
        const QString path = QDir(platform::ProgramInfo::programFolder()).filePath(plan.clip);
        if (animationSync_->open(path)) {
            animationSync_->show();
        } else {
            // A clip that cannot be played leaves the window without animation; the step goes on.
            animationSync_->hide();
            gLog().logError(QStringLiteral("[") + objectName() + QStringLiteral("]displayStatus"),
                            animationSync_->errorWasMissingFile() ? errFileNotFound : errInvalidFileFormat,
                            animationSync_->error());
        }
    }

    if (!placed_) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect r = rect();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
        placed_ = true;
    }
    showPainted();
}

void StatusForm::hideStatus()
{
    animationSync_->setAutoPlay(false);
    animationSync_->hide();
    hide();
    doEvents();
}

namespace {

QPointer<StatusForm>& instance(int which)
{
    static QPointer<StatusForm> windows[2];
    return windows[which];
}

StatusForm& defaultInstance(int which, const char* name)
{
    QPointer<StatusForm>& w = instance(which);
    if (!w)
        w = new StatusForm(QString::fromLatin1(name));  // lives until the program ends
    return *w;
}

} // namespace

StatusForm& frmStatus() { return defaultInstance(0, "frmStatus"); }
StatusForm& frmStatus2() { return defaultInstance(1, "frmStatus2"); }
bool frmStatusLoaded() { return !instance(0).isNull(); }
bool frmStatus2Loaded() { return !instance(1).isNull(); }
void frmStatus_Auto_Init() { frmStatus().autoInit(); }
void frmStatus2_Auto_Init() { frmStatus2().autoInit(); }

void releaseStatusWindows()
{
    for (int i = 0; i < 2; ++i)
        delete instance(i).data();
}

} // namespace mvx
