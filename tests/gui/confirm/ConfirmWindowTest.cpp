// The delete confirmation on the offscreen platform: its first showing, what each way of closing it
// answers, Enter, and the do-not-ask-again state over later showings of the run.
#include "windows/confirm/dlgConfirm.h"

#include "tests/common/dialogdriver/DialogDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>

// Declared outside the unnamed namespace so that GoogleTest finds it by the QString argument and
// prints failed comparisons as quoted text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using mvx::askDeleteContact;
using mvx::dlgConfirm;
using mvxtest::DialogDriver;

// A missing control is reported by name and returned as null; the failure is not fatal, since the
// function has to return a value.
template <class T>
T* control(QWidget* dialog, const char* name)
{
    T* w = dialog->findChild<T*>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Follows the focus chain, which is a ring, past widgets that Tab does not stop at, such as
// labels. It steps at least once before testing, so it gives w itself only if no other widget
// takes Tab; at least one in the ring must.
QWidget* nextTabStop(QWidget* w)
{
    do
        w = w->nextInFocusChain();
    while (!(w->focusPolicy() & Qt::TabFocus));
    return w;
}

// The window and its do-not-ask-again state outlive a single question, so tests may ask several
// times in a row. Releasing the window after each test keeps an answer from settling the next one.
class ConfirmWindowTest : public ::testing::Test {
protected:
    void TearDown() override { mvx::releaseConfirmDialog(); }

    // One showing in which the user does what act does; returns the caller's answer.
    static bool ask(const std::function<void(QWidget*)>& act)
    {
        // Registered first because askDeleteContact blocks until the dialog closes; act must
        // therefore close it. Not for questions already settled: no window would open and verify()
        // would fail.
        DialogDriver driver;
        driver.expect(QStringLiteral("confirmation"), DialogDriver::named(QStringLiteral("dlgConfirm")),
                      [&](QWidget* dialog) { act(dialog); });
        const bool answer = askDeleteContact();
        EXPECT_TRUE(driver.verify());
        EXPECT_FALSE(mvx::loadedConfirmDialog()->isVisible());
        return answer;
    }
    // A showing that must not show the window at all.
    static bool askWithoutWindow()
    {
        DialogDriver driver;  // fails on any modal dialog
        return askDeleteContact();
    }

    // Looks for the common base class, so the same helper presses push buttons and the check box.
    static void click(QWidget* dialog, const char* name) { control<QAbstractButton>(dialog, name)->click(); }
    static void closeBox(QWidget* dialog) { DialogDriver::closeDialog(dialog); }
    static void escape(QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Escape); }
};

TEST_F(ConfirmWindowTest, FirstShowingAsksWithItsTextsAndYesFocusedButNotDefault)
{
    const bool answer = ask([](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Confirm Deletion of Directory Contact"));
        EXPECT_EQ(control<QLabel>(dialog, "lblConfirm")->text(),
                  QStringLiteral("Are you sure you want to delete the directory contact?"));
        auto* box = control<QCheckBox>(dialog, "chkDontAskAgain");
        EXPECT_EQ(box->text(), QStringLiteral("&Do not display this confirmation again during this session."));
        EXPECT_FALSE(box->isChecked());
        auto* yes = control<QPushButton>(dialog, "cmdYes");
        auto* no = control<QPushButton>(dialog, "cmdNo");
        EXPECT_EQ(yes->text(), QStringLiteral("&Yes"));
        EXPECT_EQ(no->text(), QStringLiteral("&No"));
        // The dialog's own focus widget is asked for, which holds even if the offscreen window is
        // not the active one.
        EXPECT_EQ(dialog->focusWidget(), yes);
        // Neither button may be default or auto-default, or Enter would answer the question.
        for (QPushButton* b : {yes, no})
            EXPECT_FALSE(b->isDefault() || b->autoDefault()) << b->objectName().toStdString();
        // At 15 twips a pixel, 6030 / 15 = 402 and 1560 / 15 = 104.
        EXPECT_EQ(dialog->size(), QSize(402, 104));  // 6030 x 1560 twips
        EXPECT_EQ(yes->geometry(), QRect(108, 68, 81, 25));
        // Tab order: Yes, No, the check box.
        EXPECT_EQ(nextTabStop(yes), no);
        EXPECT_EQ(nextTabStop(no), box);
        click(dialog, "cmdYes");
    });
    EXPECT_TRUE(answer);
}

TEST_F(ConfirmWindowTest, OnlyYesDeletes)
{
    // Each way pairs a name for failure messages with the action that closes the window.
    const std::pair<const char*, std::function<void(QWidget*)>> ways[] = {
        {"Yes", [](QWidget* d) { click(d, "cmdYes"); }},
        {"No", [](QWidget* d) { click(d, "cmdNo"); }},
        {"close box", closeBox},
        {"Esc", escape},
    };
    for (const auto& [way, act] : ways) {
        SCOPED_TRACE(way);
        // After an earlier Yes, so that a way that answers nothing would show as a deletion.
        ask([](QWidget* d) { click(d, "cmdYes"); });
        // The earlier Yes must not linger: No, the close box and Esc all have to give false right
        // after it.
        EXPECT_EQ(ask(act), QLatin1String(way) == QLatin1String("Yes"));
    }
}

TEST_F(ConfirmWindowTest, EnterAnswersNothing)
{
    const bool answer = ask([](QWidget* dialog) {
        auto* yes = control<QPushButton>(dialog, "cmdYes");
        // Focus is put on Yes to make the strongest case: Return goes to the focused button and
        // the keypad's Enter to the dialog, and neither may answer or close it. No then ends the
        // showing.
        yes->setFocus();
        QTest::keyClick(yes, Qt::Key_Return);
        QTest::keyClick(dialog, Qt::Key_Enter);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(static_cast<dlgConfirm*>(dialog)->fDeleteYes());
        click(dialog, "cmdNo");
    });
    EXPECT_FALSE(answer);
}

TEST_F(ConfirmWindowTest, AnAnswerWithTheBoxTickedStandsForTheRestOfTheRun)
{
    for (const char* button : {"cmdYes", "cmdNo"}) {
        SCOPED_TRACE(button);
        const bool yes = QLatin1String(button) == QLatin1String("cmdYes");
        // The box is ticked before the button, as its state counts at the moment of answering. The
        // first showing still returns the answer of the button pressed.
        EXPECT_EQ(ask([&](QWidget* d) {
                      click(d, "chkDontAskAgain");
                      click(d, button);
                  }),
                  yes);
        // Asked twice without a window, so the stored answer is shown to last beyond one use, for
        // No as well as for Yes.
        EXPECT_EQ(askWithoutWindow(), yes);
        EXPECT_EQ(askWithoutWindow(), yes);
        // Forgets the settled answer; without this the second button's showing would never open.
        mvx::releaseConfirmDialog();
    }
}

TEST_F(ConfirmWindowTest, TheQuestionComesBackUnlessTheBoxIsTickedWhenAnswering)
{
    // Ticked and unticked again.
    EXPECT_TRUE(ask([](QWidget* d) {
        click(d, "chkDontAskAgain");
        click(d, "chkDontAskAgain");
        click(d, "cmdYes");
    }));
    // ask() itself fails if no window appears, so this also proves that the earlier Yes settled
    // nothing.
    EXPECT_FALSE(ask([](QWidget* d) { click(d, "cmdNo"); }));

    // Ticked, then closed: nothing is settled, and the box is clear at the next showing.
    EXPECT_FALSE(ask([](QWidget* d) {
        click(d, "chkDontAskAgain");
        closeBox(d);
    }));
    EXPECT_TRUE(ask([](QWidget* d) {
        // Tested before answering, because the tick from the closed showing must be gone already
        // when the window opens.
        EXPECT_FALSE(control<QCheckBox>(d, "chkDontAskAgain")->isChecked());
        click(d, "cmdYes");
    }));
}

TEST_F(ConfirmWindowTest, TheWindowIsOnlyHiddenBetweenShowings)
{
    ask([](QWidget* d) { click(d, "cmdNo"); });
    // Closing by No, by the close box and by Esc must all keep this one object; a rebuilt window
    // would lose the state held for the run.
    dlgConfirm* first = mvx::loadedConfirmDialog();
    ASSERT_NE(first, nullptr);
    ask(closeBox);
    ask(escape);
    EXPECT_EQ(mvx::loadedConfirmDialog(), first);
}

} // namespace
