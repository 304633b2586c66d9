/*
 * Puts small hand-built windows through setFontsForForm and InitalizeLanguages and checks the font
 * family and the "charset" property that come out on their controls. The language travels through
 * the global nLanguageID, so a test sets it before the call it wants to observe, and the fixture
 * puts the language globals back afterwards. One test covers the East Asian fonts, one the way
 * back to the design fonts, and one the pass over the loaded windows at initialisation.
 */
#include "support/localize/modLocalize.h"

#include "platform/app/ProgramInfo.h"
#include "platform/locale/UserLocale.h"
#include "support/prompt/Prompt.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString lives. With it a failed comparison prints readable text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace mvx;

namespace {

const QString pMingLiU = QString::fromUtf16(u"\u65B0\u7D30\u660E\u9AD4");
const QString msPGothic = QString::fromUtf16(u"\uFF2D\uFF33\u0020\uFF30\u30B4\u30B7\u30C3\u30AF");
const QString gulim = QString::fromUtf16(u"\uAD74\uB9BC");
const QString simSun = QString::fromUtf16(u"\u5B8B\u4F53");

// A window with controls at two depths and a dialog of its own.
struct Form {
    // The window is the parent of everything built here, directly or through the frame and the
    // dialog, so deleting it frees the whole form. The button sits one level deeper than the
    // labels, which makes a walk over direct children alone miss it.
    Form()
    {
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("frmTest"));
        auto* layout = new QVBoxLayout(window.get());
        label = new QLabel(QStringLiteral("Alias"), window.get());
        frame = new QGroupBox(window.get());
        button = new QPushButton(QStringLiteral("OK"), frame);
        fixedFont = new QLabel(QStringLiteral("fixed"), window.get());
        // Setting a family on the label itself cuts it off from the window's family. It is the
        // control whose own font must survive a language switch, while the others inherit theirs.
        QFont courier = fixedFont->font();
        courier.setFamily(QStringLiteral("Courier"));
        fixedFont->setFont(courier);
        layout->addWidget(label);
        layout->addWidget(frame);
        layout->addWidget(fixedFont);
        dialog = new QDialog(window.get());
        dialogLabel = new QLabel(QStringLiteral("in the dialog"), dialog);
    }
    // The dialog and its label are left out, because the tests expect setFontsForForm to pass over
    // them.
    QList<QWidget*> controls() const { return {label, frame, button, fixedFont}; }

    std::unique_ptr<QWidget> window;
    QLabel* label;
    QGroupBox* frame;
    QPushButton* button;
    QLabel* fixedFont;
    QDialog* dialog;
    QLabel* dialogLabel;
};

class Fonts : public ::testing::Test {
protected:
    void TearDown() override
    {
        nLanguageID = 0;
        hLanguageDll.reset();
        strLanguages.clear();
    }
};

} // namespace

TEST_F(Fonts, EastAsianLanguagesGiveEveryControlTheirFontAndCharacterSet)
{
    const std::tuple<qint32, int, QString> cases[] = {
        {1028, 136, pMingLiU}, {1041, 128, msPGothic}, {1042, 129, gulim}, {2052, 134, simSun}};
    for (const auto& [language, charset, family] : cases) {
        SCOPED_TRACE(language);
        Form form;
        // The default families depend on the platform, so they are read before the call and
        // compared afterwards instead of being written down.
        const QString windowFamily = form.window->font().family();
        const QString dialogFamily = form.dialogLabel->font().family();
        nLanguageID = language;
        setFontsForForm(form.window.get());
        for (QWidget* control : form.controls()) {
            EXPECT_EQ(control->font().family(), family);
            EXPECT_EQ(control->property("charset").toInt(), charset);
        }
        // The window itself, and a window it owns, are not its controls.
        EXPECT_EQ(form.window->font().family(), windowFamily);
        EXPECT_FALSE(form.window->property("charset").isValid());
        EXPECT_EQ(form.dialogLabel->font().family(), dialogFamily);
        EXPECT_FALSE(form.dialogLabel->property("charset").isValid());
    }
}

TEST_F(Fonts, WesternLanguagesKeepOrRestoreTheDesignFonts)
{
    Form form;
    QFont windowFont = form.window->font();
    windowFont.setFamily(QStringLiteral("Helvetica"));
    form.window->setFont(windowFont);  // the controls take it from the window
    const QString designFamily = QStringLiteral("Helvetica");
    ASSERT_EQ(form.button->font().family(), designFamily);

    nLanguageID = 1031;
    setFontsForForm(form.window.get());
    EXPECT_EQ(form.label->font().family(), designFamily);
    EXPECT_EQ(form.fixedFont->font().family(), QStringLiteral("Courier"));
    EXPECT_EQ(form.label->property("charset").toInt(), 1);

    nLanguageID = 1041;
    setFontsForForm(form.window.get());
    ASSERT_EQ(form.fixedFont->font().family(), msPGothic);

    // Two East Asian switches in a row show that the design font is remembered from before the
    // first one. If the second switch saved the current font, the return to 1033 would bring back
    // msPGothic.
    nLanguageID = 1028;  // from one East Asian font to another and back to Western
    setFontsForForm(form.window.get());
    nLanguageID = 1033;
    setFontsForForm(form.window.get());
    EXPECT_EQ(form.label->font().family(), designFamily);
    EXPECT_EQ(form.button->font().family(), designFamily);
    EXPECT_EQ(form.fixedFont->font().family(), QStringLiteral("Courier"));
    EXPECT_EQ(form.fixedFont->property("charset").toInt(), 1);

    // Restored controls follow their window's font again.
    windowFont.setFamily(QStringLiteral("Times"));
    // The button can follow only if the restore removed its own family. Had the restore set
    // Helvetica on it explicitly, it would stay at Helvetica here.
    form.window->setFont(windowFont);
    EXPECT_EQ(form.button->font().family(), QStringLiteral("Times"));

    // Null arguments must simply be accepted; the test passes if both calls return.
    setFontForControl(nullptr);
    setFontsForForm(nullptr);
}

TEST_F(Fonts, InitialisationGivesEveryLoadedWindowTheLanguagesFonts)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    platform::ProgramInfo::overrideProgramFolder(folder.path());
    ScriptedPrompt answers;
    ScopedPrompt scoped(answers);

    Form shown;
    Form hidden;
    // One form is shown and the other is not, because being loaded is what counts, not being
    // visible.
    shown.window->show();

    // 0x0412 is 1042, the Korean row of the first test, hence gulim and 129 below. It is set
    // before the call, which is expected to keep it.
    nLanguageID = 0x0412;
    InitalizeLanguages();
    for (Form* form : {&shown, &hidden}) {
        EXPECT_EQ(form->button->font().family(), gulim);
        EXPECT_EQ(form->dialogLabel->font().family(), gulim);  // the dialog is a loaded window too
        EXPECT_EQ(form->dialogLabel->property("charset").toInt(), 129);
    }
    EXPECT_TRUE(answers.asked().isEmpty());
    platform::ProgramInfo::clearOverrides();
}
