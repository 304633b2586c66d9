// The status windows on the offscreen platform: their loaded state, what each animation kind shows,
// the clip painted by its timer, the progress bar, the two windows side by side, and a clip that
// cannot be played.
#include "platform/app/ProgramInfo.h"
#include "support/log/Log.h"
#include "support/status/AnimationView.h"
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "tests/common/painting/Painted.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using mvx::AnimationView;
using mvx::StatusForm;

// The label holds this text when a window is loaded and again after its _Auto_Init routine, so
// both tests compare with the same constant.
const QString placeholder = QStringLiteral("This is where your status text will display...");

// Gives each test its own program folder with copies of both clips and its own log, so a test may
// delete or damage a clip without touching the originals. The status windows and the log are
// global, so they are released after each test and the next one starts with nothing loaded.
class StatusWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp() skips the test body, while TearDown() still runs.
        ASSERT_TRUE(dir.isValid());
        platform::ProgramInfo::overrideProgramFolder(dir.path());
        const QDir bin(QCoreApplication::applicationDirPath());
        // The originals are expected beside the test executable.
        for (const char* clip : {"FILECOPY.AVI", "DATASYNC.AVI"})
            ASSERT_TRUE(QFile::copy(bin.filePath(QLatin1String(clip)), dir.filePath(QLatin1String(clip))));
        useLog(false);
    }
    void TearDown() override
    {
        // The windows go first, while the log they write to and the folder override still stand.
        // The folder itself is deleted later, with the fixture.
        mvx::releaseStatusWindows();
        mvx::releaseGLog();
        platform::ProgramInfo::clearOverrides();
    }
    // Replaces the global log. SetUp() turns debug mode off so that clips play; a test that wants
    // it on calls this again before displayStatus().
    void useLog(bool debugMode)
    {
        mvx::LogEnvironment env;
        env.programFolder = dir.path();
        env.debugMode = debugMode;
        mvx::resetGLog(env);
    }
    // Reads the file anew on each call, so a text fetched earlier lacks later entries. A log that
    // cannot be opened gives an empty string, which also satisfies a check that something is
    // absent.
    QString logText() const
    {
        QFile f(mvx::gLog().strLogFile());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Names the clip only if it is both running and not hidden within the window. isVisibleTo()
    // leaves out whether the window itself is shown.
    static QString playing(StatusForm& w)
    {
        AnimationView* a = w.animation();
        return a->isPlaying() && a->isVisibleTo(&w) ? QFileInfo(a->clipPath()).fileName() : QString();
    }
    // Can be true while the window is hidden: it tells whether the bar would appear if the window
    // were shown.
    static bool barShown(StatusForm& w) { return w.progressBarWidget()->isVisibleTo(&w); }

    QTemporaryDir dir;
};

TEST_F(StatusWindowTest, LoadsHiddenWithCaptionPlaceholderAndNamedControls)
{
    // Must come before the first frmStatus() call, because that call creates the window.
    EXPECT_FALSE(mvx::frmStatusLoaded());
    StatusForm& w = mvx::frmStatus();
    EXPECT_TRUE(mvx::frmStatusLoaded());
    EXPECT_FALSE(mvx::frmStatus2Loaded());
    EXPECT_EQ(&w, &mvx::frmStatus());  // one default instance
    EXPECT_EQ(w.objectName(), QStringLiteral("frmStatus"));
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.isModal());
    EXPECT_TRUE(w.windowTitle().isEmpty());
    EXPECT_EQ(w.size(), QSize(492, 109));
    EXPECT_EQ(w.cursor().shape(), Qt::WaitCursor);

    auto* frame = w.findChild<QGroupBox*>(QStringLiteral("frameStatus"));
    auto* label = w.findChild<QLabel*>(QStringLiteral("lblStatus"));
    auto* bar = w.findChild<QProgressBar*>(QStringLiteral("progressBar"));
    auto* animation = w.findChild<AnimationView*>(QStringLiteral("animationSync"));
    // Stops the test before a control that was not found is dereferenced below.
    ASSERT_TRUE(frame && label && bar && animation);
    EXPECT_EQ(frame->title(), QStringLiteral("Movarex Tool"));
    EXPECT_EQ(label->text(), placeholder);
    EXPECT_TRUE(bar->isVisibleTo(&w));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_FALSE(animation->isVisibleTo(&w));
    EXPECT_FALSE(animation->hasClip());
    // The clip's frame fits the animation area.
    EXPECT_GE(animation->width(), 272);
    EXPECT_GE(animation->height(), 44);
}

// All steps run on one window, so each expectation depends on the steps before it and a new step
// shifts those after it. For example, kind 3 turns the bar on, hiding stops the clip but leaves
// the bar set, and kind 2 then starts the other clip and turns the bar off. After the next hide,
// kind 0 shows the window with neither.
TEST_F(StatusWindowTest, EachKindSetsUpAnimationAndProgressBar)
{
    StatusForm& w = mvx::frmStatus();
    struct Step {
        int call;  // a kind for displayStatus, -1 for hideStatus
        bool visible;
        QString clip;  // the clip playing, empty for none
        bool bar;
    };
    const QList<Step> steps = {
        {1, true, "FILECOPY.AVI", false},
        {3, true, "FILECOPY.AVI", true},  // the clip keeps playing beside the bar
        {0, true, "FILECOPY.AVI", false},
        {3, true, "FILECOPY.AVI", true},
        {7, true, "FILECOPY.AVI", true},  // an unknown kind changes nothing
        {-1, false, "", true},
        {2, true, "DATASYNC.AVI", false},
        {0, true, "DATASYNC.AVI", false},
        {-1, false, "", false},
        {0, true, "", false},
    };
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i << " call " << s.call);
        if (s.call < 0)
            w.hideStatus();
        else
            w.displayStatus(qint16(s.call));
        EXPECT_EQ(w.isVisible(), s.visible);
        EXPECT_EQ(playing(w), s.clip);
        EXPECT_EQ(barShown(w), s.bar);
    }
    // Covers the whole sequence, so the unknown kind 7 must not log an error either.
    EXPECT_FALSE(logText().contains(QLatin1String("Err.Number")));
}

TEST_F(StatusWindowTest, PlayingClipIsPaintedFrameByFrame)
{
    StatusForm& w = mvx::frmStatus();
    w.displayStatus(2);
    AnimationView* a = w.animation();
    ASSERT_TRUE(a->isPlaying());
    // With a single frame the index could not change and the wait below would run out.
    ASSERT_GT(a->frameCount(), 1);
    const int first = a->frameIndex();
    EXPECT_TRUE(mvxtest::waitUntil([&] { return a->frameIndex() != first; }));

    // Reads the clip separately from the widget, to have frames to compare the painted pixels
    // with.
    const platform::AviReadResult clip = platform::readAviFile(dir.filePath(QStringLiteral("DATASYNC.AVI")));
    ASSERT_TRUE(clip.ok());
    const QImage shown = a->grab().toImage();
    // No event loop runs between the grab and this line, so the timer cannot advance the index and
    // it still names the frame that was grabbed.
    const QImage& frame = clip.clip->frames.at(a->frameIndex());
    // The frame is expected centred: one 272 pixels wide in a view of 280 would start at x = 4.
    const QPoint offset((a->width() - frame.width()) / 2, (a->height() - frame.height()) / 2);
    // Counting the mismatches gives one failure with a total instead of one for each pixel.
    int differing = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            differing += shown.pixel(offset + QPoint(x, y)) != frame.pixel(x, y);
    EXPECT_EQ(differing, 0);

    w.hideStatus();
    EXPECT_FALSE(a->isPlaying());
    const int stopped = a->frameIndex();
    // Would deliver a timer event that is already due, which must no longer move the frame.
    QApplication::processEvents();
    EXPECT_EQ(a->frameIndex(), stopped);
}

TEST_F(StatusWindowTest, DevelopmentEnvironmentShowsNoAnimation)
{
    // Done before the window is created and shown, so the debug setting is in force when
    // displayStatus() decides about the clip.
    useLog(true);
    StatusForm& w = mvx::frmStatus();
    w.displayStatus(2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.animation()->isVisibleTo(&w));
    EXPECT_FALSE(w.animation()->hasClip());
    EXPECT_FALSE(barShown(w));
}

TEST_F(StatusWindowTest, ClipThatCannotBePlayedStillShowsTheWindowAndIsLogged)
{
    StatusForm& w = mvx::frmStatus();
    // A clip that plays comes first, so that the failure below can be seen to remove it rather
    // than leave it running.
    w.displayStatus(1);
    ASSERT_EQ(playing(w), QStringLiteral("FILECOPY.AVI"));

    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("DATASYNC.AVI"))));
    w.displayStatus(2);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(playing(w), QString());  // the earlier clip is gone too
    EXPECT_FALSE(w.animation()->isVisibleTo(&w));
    QString log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("[frmStatus]displayStatus")));
    EXPECT_TRUE(log.contains(QLatin1String("Err.Number = 53 Err.Description = ")));

    w.hideStatus();
    QFile damaged(dir.filePath(QStringLiteral("FILECOPY.AVI")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The length is passed because the zero bytes would end a C string early. The 20 bytes are a
    // RIFF header and a LIST header that announces 4 bytes of content, none of which follow.
    damaged.write("RIFF\x10\0\0\0AVI LIST\x04\0\0\0", 20);
    damaged.close();
    // The second window is used so that its entry carries its own name and cannot be mistaken for
    // the earlier one. The damaged file logs 321 where the absent one logged 53.
    mvx::frmStatus2().displayStatus(1);
    EXPECT_TRUE(mvx::frmStatus2().isVisible());
    EXPECT_EQ(playing(mvx::frmStatus2()), QString());
    log = logText();
    EXPECT_TRUE(log.contains(QLatin1String("[frmStatus2]displayStatus")));
    EXPECT_TRUE(log.contains(QLatin1String("Err.Number = 321 Err.Description = ")));
}

TEST_F(StatusWindowTest, ProgressBarIsSetByCallersAndKeepsItsValues)
{
    StatusForm& w = mvx::frmStatus();
    mvx::StatusWindow& status = w;  // callers see the interface
    // The maximum has to be raised first: 120 lies outside the initial range of 0 to 100 and would
    // be ignored. The later 300 exceeds 250 and is dropped, not cut to 250, so 120 stays.
    status.progressBar().setMax(250);
    status.progressBar().setValue(120);
    status.progressBar().setValue(300);  // outside the range: ignored
    status.displayStatus(3);
    EXPECT_EQ(w.progressBarWidget()->maximum(), 250);
    EXPECT_EQ(w.progressBarWidget()->value(), 120);
    status.hideStatus();
    // Neither hiding nor showing again may reset the range or the value.
    status.displayStatus(3);
    EXPECT_EQ(status.progressBar().Value(), 120);
    EXPECT_EQ(status.progressBar().Max(), 250);
}

TEST_F(StatusWindowTest, IsPaintedWhenShownAndAsTheBarMovesThoughMappedLate)
{
    for (StatusForm* w : {&mvx::frmStatus(), &mvx::frmStatus2()}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // The window system maps the window a while after show(), as an X server does.
        mvxtest::LateExpose late(w, 100);
        QProgressBar* bar = w->progressBarWidget();
        w->setStatus(QStringLiteral("Please wait while the CSV data is validated..."));
        w->progressBar().setMin(0);
        w->progressBar().setMax(3000);
        w->progressBar().setValue(0);
        w->displayStatus(3);
        // Shown and painted before the step runs on without an event loop.
        EXPECT_TRUE(mvxtest::paintedAsRendered(w->statusLabel()));
        EXPECT_TRUE(mvxtest::paintedAsRendered(w));
        EXPECT_EQ(mvxtest::paintedBarValue(bar), 0);
        // One painted pixel can stand for several of the 3000 values, so the value read back from
        // the picture is compared within a tolerance taken from the bar.
        const int tolerance = mvxtest::paintedBarTolerance(bar);
        for (int value = 1; value <= 3000; ++value) {
            // Nothing here runs an event loop, so setting the value has to repaint the bar by
            // itself. The picture is checked at every 250th value, 12 times in all.
            w->progressBar().setValue(value);
            if (value % 250 == 0) {
                EXPECT_NEAR(mvxtest::paintedBarValue(bar), value, tolerance) << value;
            }
        }
        // A new text while the window is shown is painted at once.
        w->setStatus(QStringLiteral("Row 2"));
        EXPECT_TRUE(mvxtest::paintedAsRendered(w->statusLabel()));
        // Hidden and shown again, as a batch does for every row.
        w->hideStatus();
        // Set while the window is hidden, so displayStatus() has to paint the new text when it
        // shows the window.
        w->setStatus(QStringLiteral("Row 3"));
        w->displayStatus(3);
        EXPECT_TRUE(mvxtest::paintedAsRendered(w->statusLabel()));
        EXPECT_NEAR(mvxtest::paintedBarValue(bar), 3000, tolerance);
        w->hideStatus();
    }
}

TEST_F(StatusWindowTest, TwoWindowsAreIndependent)
{
    StatusForm& batch = mvx::frmStatus2();
    StatusForm& sync = mvx::frmStatus();
    // If both names led to one window, the comparisons below would prove nothing.
    ASSERT_NE(&batch, &sync);
    EXPECT_EQ(batch.objectName(), QStringLiteral("frmStatus2"));
    batch.setStatus(QStringLiteral("Row 1 of 3"));
    batch.displayStatus(3);
    batch.progressBar().setValue(33);
    // The second window gets different values after the first, so any shared text or value would
    // show up as a change in the first.
    sync.setStatus(QStringLiteral("Syncing"));
    sync.displayStatus(3);
    sync.progressBar().setValue(80);
    EXPECT_TRUE(batch.isVisible());
    EXPECT_TRUE(sync.isVisible());
    sync.hideStatus();
    EXPECT_TRUE(batch.isVisible());
    EXPECT_EQ(batch.statusLabel()->text(), QStringLiteral("Row 1 of 3"));
    EXPECT_EQ(batch.progressBar().Value(), 33);
    EXPECT_EQ(sync.statusLabel()->text(), QStringLiteral("Syncing"));
}

TEST_F(StatusWindowTest, AutoInitByNameRestoresThePlaceholder)
{
    for (StatusForm* w : {&mvx::frmStatus(), &mvx::frmStatus2()}) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->setStatus(QStringLiteral("Working"));
        // The language switch calls the routine named after the window.
        const QByteArray routine = (w->objectName() + QStringLiteral("_Auto_Init")).toLatin1();
        // The routine is found by name at run time, for example "frmStatus2_Auto_Init", so
        // renaming the window or the routine alone makes this return false. The call is direct,
        // and the label can be checked right after it.
        ASSERT_TRUE(QMetaObject::invokeMethod(w, routine.constData()));
        EXPECT_EQ(w->statusLabel()->text(), placeholder);
    }
    mvx::frmStatus().setStatus(QStringLiteral("Working"));
    mvx::frmStatus_Auto_Init();
    EXPECT_EQ(mvx::frmStatus().statusLabel()->text(), placeholder);
}

// A plain QDialog closes on Escape; this window has to stay until hideStatus().
TEST_F(StatusWindowTest, EscapeLeavesTheWindowShown)
{
    StatusForm& w = mvx::frmStatus();
    w.displayStatus(0);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&w, &esc);
    EXPECT_TRUE(w.isVisible());
}

} // namespace
