// The message-box prompt, answered through the modal-dialog driver: buttons, default and escape
// buttons, title and icon, plain text; and the driver itself failing, never hanging, when a dialog
// does not come.
#include "support/prompt/Prompt.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/prompt/QtPrompt.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <memory>

namespace {

using mvx::PromptAnswer;
using mvx::PromptButtons;
using mvx::PromptIcon;
using mvx::PromptRequest;
using mvxtest::DialogDriver;

// Callers that leave out the text get "Go on?", which the matcher in
// AnswersFromClicksKeysAndTheCloseBox looks for, so the two must change together. Title and icon
// stay as PromptRequest starts them.
PromptRequest request(PromptButtons buttons, PromptAnswer def = PromptAnswer::Ok, QString text = "Go on?")
{
    PromptRequest r;
    r.text = std::move(text);
    r.buttons = buttons;
    r.defaultAnswer = def;
    return r;
}

// Delivers the press straight to the widget and returns once it is handled, so window focus plays
// no part and the event can live on the stack. No release follows.
void sendKey(QWidget* w, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

// The boxes are built but not shown, so this needs neither a driver nor an event loop.
TEST(QtPrompt, ButtonsDefaultAndEscapeOfEachKind)
{
    struct Case {
        PromptButtons buttons;
        PromptAnswer requestedDefault;
        QMessageBox::StandardButtons expectedButtons;
        QMessageBox::StandardButton expectedDefault;
        QMessageBox::StandardButton expectedEscape;
    };
    const QList<Case> cases = {
        {PromptButtons::Ok, PromptAnswer::Ok, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok},
        {PromptButtons::OkCancel, PromptAnswer::Cancel, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel,
         QMessageBox::Cancel},
        {PromptButtons::YesNo, PromptAnswer::No, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
         QMessageBox::No},
        {PromptButtons::YesNoCancel, PromptAnswer::Yes, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
         QMessageBox::Yes, QMessageBox::Cancel},
        // A default the box does not have falls to its first button.
        {PromptButtons::YesNo, PromptAnswer::Ok, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes,
         QMessageBox::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.buttons));
        std::unique_ptr<QMessageBox> box(mvx::buildMessageBox(request(c.buttons, c.requestedDefault)));
        EXPECT_EQ(box->standardButtons(), c.expectedButtons);
        // button() returns null for a button the box lacks, and two nulls would compare equal. The
        // check of the button set just above rules that out, because each expected default and
        // escape button belongs to its expected set.
        EXPECT_EQ(box->defaultButton(), box->button(c.expectedDefault));
        // escapeButton() reports a button that was set, not the one Qt works out when a box is
        // shown, so the builder has to set it even for a lone OK.
        EXPECT_EQ(box->escapeButton(), box->button(c.expectedEscape));
    }
}

TEST(QtPrompt, TitleIconAndPlainText)
{
    // The tags would make Qt's automatic format detection choose rich text; as plain text they
    // appear as typed.
    PromptRequest r = request(PromptButtons::Ok, PromptAnswer::Ok, QStringLiteral("<b>jsmith</b> & co"));
    r.icon = PromptIcon::Warning;
    std::unique_ptr<QMessageBox> box(mvx::buildMessageBox(r));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Movarex"));
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->isModal());
    r.title = QStringLiteral("Warning!");
    r.icon = PromptIcon::Question;
    box.reset(mvx::buildMessageBox(r));
    EXPECT_EQ(box->windowTitle(), QStringLiteral("Warning!"));
    EXPECT_EQ(box->icon(), QMessageBox::Question);
}

// ask() blocks while the box is open, so the answer has to come from the driver inside the box's
// own event loop. In the click, Esc and close rows with more than one button, the expected answer
// differs from the default, so merely echoing the default fails.
TEST(QtPrompt, AnswersFromClicksKeysAndTheCloseBox)
{
    mvx::installQtPrompt();
    struct Case {
        const char* how;
        PromptButtons buttons;
        PromptAnswer def;
        DialogDriver::Action action;
        PromptAnswer expected;
    };
    const QList<Case> cases = {
        {"click Yes", PromptButtons::YesNo, PromptAnswer::No, DialogDriver::clickButton("&Yes"), PromptAnswer::Yes},
        {"click No by standard button", PromptButtons::YesNoCancel, PromptAnswer::Yes,
         DialogDriver::press(QMessageBox::No), PromptAnswer::No},
        {"Enter takes the default", PromptButtons::YesNo, PromptAnswer::No,
         [](QWidget* w) { sendKey(w, Qt::Key_Return); }, PromptAnswer::No},
        {"Esc in Yes/No is No", PromptButtons::YesNo, PromptAnswer::Yes,
         [](QWidget* w) { sendKey(w, Qt::Key_Escape); }, PromptAnswer::No},
        {"Esc in OK/Cancel is Cancel", PromptButtons::OkCancel, PromptAnswer::Ok,
         [](QWidget* w) { sendKey(w, Qt::Key_Escape); }, PromptAnswer::Cancel},
        {"close box in Yes/No/Cancel is Cancel", PromptButtons::YesNoCancel, PromptAnswer::Yes,
         [](QWidget* w) { w->close(); }, PromptAnswer::Cancel},
        {"close box in OK is OK", PromptButtons::Ok, PromptAnswer::Ok, [](QWidget* w) { w->close(); },
         PromptAnswer::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        DialogDriver driver;
        // The expectation must be in place before ask(), which returns only after the box has
        // closed. A new driver for each row keeps an unmet expectation out of the next one.
        driver.expect(c.how, DialogDriver::messageBoxContaining("Go on?"), c.action);
        EXPECT_EQ(mvx::prompt().ask(request(c.buttons, c.def)), c.expected);
        EXPECT_TRUE(driver.verify());
    }
    // The installed prompt is shared by the whole process, so it is taken out again before other
    // tests run.
    mvx::setPrompt(nullptr);
}

TEST(DialogDriver, AnswersDialogsInTheOrderExpected)
{
    mvx::installQtPrompt();
    DialogDriver driver;
    driver.expect("first", DialogDriver::messageBoxContaining("first"), DialogDriver::clickButton("OK"))
        .expect("second", DialogDriver::messageBoxContaining("second"), DialogDriver::clickButton("&No"));
    mvx::showMessage(QStringLiteral("first message"));
    EXPECT_EQ(mvx::prompt().ask(request(PromptButtons::YesNo, PromptAnswer::Yes, "second question")),
              PromptAnswer::No);
    EXPECT_TRUE(driver.verify());
    EXPECT_EQ(driver.handled(), 2);
    // value(1) gives an empty text when fewer than two dialogs were seen, so the check fails
    // instead of indexing out of range.
    EXPECT_TRUE(driver.seen().value(1).contains(QLatin1String("second question")));
    mvx::setPrompt(nullptr);
}

TEST(DialogDriver, MissingDialogFailsAndTheOpenOneIsClosed)
{
    mvx::installQtPrompt();
    testing::TestPartResultArray failures;
    // Starts as Yes, which is also the requested default, so the No expected below can come
    // neither from an untouched variable nor from the default button.
    PromptAnswer answer = PromptAnswer::Yes;
    {
        // Declared before the driver and so destroyed after it: what the driver reports, up to and
        // including its destructor, is collected instead of failing this test. The array lives
        // outside the block so that it can be read afterwards.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        DialogDriver driver(300);
        driver.expect("a box that never comes", DialogDriver::messageBoxContaining("never"),
                      DialogDriver::clickButton("Yes"));
        // Another box opens instead: the test must fail, and the box must not block it.
        answer = mvx::prompt().ask(request(PromptButtons::YesNo, PromptAnswer::Yes, "something else"));
    }
    EXPECT_EQ(answer, PromptAnswer::No);  // closed through its escape button
    // Stops here on an empty array, because asking it for entry 0 would abort the process.
    ASSERT_GE(failures.size(), 1);
    EXPECT_TRUE(std::string(failures.GetTestPartResult(0).message()).find("did not appear") != std::string::npos);
    EXPECT_TRUE(DialogDriver::openModalDialogs().isEmpty());
    mvx::setPrompt(nullptr);
}

TEST(DialogDriver, UnexpectedDialogFailsAndIsClosed)
{
    testing::TestPartResultArray failures;
    // Neither Rejected (0) nor Accepted (1), so the check below proves that exec() returned a
    // result.
    int result = -1;
    {
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        // With no expect() call, the first modal dialog is already one too many. The driver has to
        // close it, or exec() would not return.
        DialogDriver driver(300);
        QDialog dialog;
        dialog.setObjectName(QStringLiteral("dlgSomething"));
        result = dialog.exec();
    }
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(std::string(failures.GetTestPartResult(0).message()).find("Unexpected dialog") != std::string::npos);
}

TEST(DialogDriver, FillsFieldsAndAcceptsAnyDialog)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("dlgName"));
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName(QStringLiteral("txtName"));
    DialogDriver driver;
    // The text is set before accept(), which ends exec(). The dialog has no buttons, so it is
    // accepted without a click, and the field is found by its object name.
    driver.expect("name dialog", DialogDriver::named("dlgName"),
                  DialogDriver::all({DialogDriver::setText("txtName", "jsmith"), DialogDriver::accept()}));
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(edit->text(), QStringLiteral("jsmith"));
    EXPECT_TRUE(driver.verify());
}

} // namespace
