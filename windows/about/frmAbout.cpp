/*
 * Shows the about box with its version line and a language menu, and carries out the language
 * switch. Construction builds the controls and then loads their texts and menu entries. A click on
 * the language label opens the menu, and the chosen entry's stored tag goes to switchLanguage,
 * which works on the program's windows through a small host class. One box is shared through a
 * guarded global pointer: it is made on first request and merely hidden when closed, so later
 * showings reuse it until it is released or its parent deletes it.
 */
#include "windows/about/frmAbout.h"

#include "platform/app/ProgramInfo.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "windows/about/AboutLogic.h"
#include "windows/common/GuardedStep.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace mvx {

namespace {

// Becomes null by itself when the parent deletes the box, so the next aboutBox call makes a new
// one.
QPointer<frmAbout> g_about;

// The program's loaded windows, as the switch sees them: every top-level window or dialog, shown or
// hidden; popup menus and tool tips are parts of their windows.
class QtLanguageSwitchHost final : public LanguageSwitchHost {
public:
    explicit QtLanguageSwitchHost(QWidget* box) : box_(box) {}

    void setWaitCursor(bool wait) override
    {
        // The switch sets the cursor at its start and resets it at its end; the box may have been
        // deleted in between.
        if (!box_)
            return;
        if (wait)
            box_->setCursor(Qt::WaitCursor);
        else
            box_->unsetCursor();
    }
    void initializeLanguages() override { InitalizeLanguages(); }
    QList<QObject*> loadedWindows() override
    {
        QList<QObject*> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            switch (w->windowType()) {
            case Qt::Window:
            case Qt::Dialog:
            case Qt::Sheet:
            case Qt::Tool:
                windows.append(w);
                break;
            default:
                break;
            }
        }
        return windows;
    }
    void setFontsForWindow(QObject* window) override { setFontsForForm(qobject_cast<QWidget*>(window)); }
    // Covers nested controls too, as findChildren searches the whole tree. update() only schedules
    // the repaint, which happens back in the event loop.
    void redrawControls(QObject* window) override
    {
        for (QWidget* control : window->findChildren<QWidget*>())
            control->update();
    }

private:
    QPointer<QWidget> box_;
};

} // namespace

frmAbout::frmAbout(QWidget* parent) : QDialog(parent)
{
    // The language switch forms the caption routine's name from this object name plus
    // "_Auto_Init", so it has to match frmAbout_Auto_Init.
    setObjectName(QStringLiteral("frmAbout"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    lblVersionTitle1_ = new QLabel(this);
    lblVersionTitle1_->setObjectName(QStringLiteral("lblVersionTitle"));
    lblVersionTitle1_->setProperty("index", 1);
    lblVersion_ = new QLabel(this);
    lblVersion_->setObjectName(QStringLiteral("lblVersion"));
    lblChangeLanguage_ = new QLabel(this);
    lblChangeLanguage_->setObjectName(QStringLiteral("lblChangeLanguage"));
    lblChangeLanguage_->setCursor(Qt::PointingHandCursor);
    QFont underlined = lblChangeLanguage_->font();
    underlined.setUnderline(true);
    lblChangeLanguage_->setFont(underlined);
    // A QLabel has no clicked signal, so eventFilter watches its mouse events instead.
    lblChangeLanguage_->installEventFilter(this);
    cmdOK_ = new QPushButton(this);
    cmdOK_->setObjectName(QStringLiteral("cmdOK"));
    cmdOK_->setDefault(true);

    mnuSelectLanguage_ = new QMenu(this);
    mnuSelectLanguage_->setObjectName(QStringLiteral("mnuSelectLanguage"));
    languageItem(0);  // the element that exists at design time

    auto* layout = new QGridLayout(this);
    layout->addWidget(lblVersionTitle1_, 0, 0);
    layout->addWidget(lblVersion_, 0, 1);
    layout->addWidget(lblChangeLanguage_, 1, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK_);
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog that still fits its texts

    connect(cmdOK_, &QPushButton::clicked, this, &frmAbout::cmdOK_Click);

    // Comes last because it fills the labels and the menu made above.
    Form_Load();
}

frmAbout::~frmAbout() = default;

// Returns the entry at the index, first adding those missing up to it: with one entry present,
// index 2 adds entries 1 and 2. The index must not be negative.
QAction* frmAbout::languageItem(int index)
{
    while (mnuLanguageList_.size() <= index) {
        auto* item = new QAction(mnuSelectLanguage_);
        item->setObjectName(QStringLiteral("mnuLanguageList"));
        item->setProperty("index", int(mnuLanguageList_.size()));
        // Captured by value, so each entry reports its own position however long the list grows.
        const int i = int(mnuLanguageList_.size());
        connect(item, &QAction::triggered, this, [this, i] { mnuLanguageList_Click(i); });
        mnuSelectLanguage_->addAction(item);
        mnuLanguageList_.append(item);
    }
    return mnuLanguageList_.at(index);
}

void frmAbout::Form_Load()
{
    ProcScope scope(QStringLiteral("[frmAbout]Form_Load"));
    guardedStep(scope, [&] { setFontsForForm(this); });
    guardedStep(scope, [&] { frmAbout_Auto_Init(); });
    // Replaces the title frmAbout_Auto_Init has just set, so the order of these two steps decides
    // the title shown after loading.
    guardedStep(scope, [&] { setWindowTitle(myLoadResString(1059)); });
    guardedStep(scope, [&] { lblVersion_->setText(programVersionText(platform::ProgramInfo::version())); });
    guardedStep(scope, [&] { InitalizeLanguages(); });
    // The menu is built from strLanguages, so the languages are initialised before it.
    guardedStep(scope, [&] { buildLanguageMenu(); });
}

void frmAbout::buildLanguageMenu()
{
    const QList<LanguageItem> items = languageMenuItems(strLanguages);
    for (int i = 0; i < items.size(); ++i) {
        QAction* item = languageItem(i);
        item->setText(items.at(i).caption);
        // The tag travels with the action, and mnuLanguageList_Click reads it back from there.
        item->setData(items.at(i).tag);
    }
}

// Runs at loading and is the routine a language switch looks for, so it only sets texts and can be
// repeated. The version line is not among them.
void frmAbout::frmAbout_Auto_Init()
{
    setWindowTitle(myLoadResString(1051));
    cmdOK_->setText(myLoadResString(1037));
    lblChangeLanguage_->setText(myLoadResString(1018));
    lblVersionTitle1_->setText(myLoadResString(1056));
    mnuSelectLanguage_->setTitle(myLoadResString(1043));
}

void frmAbout::mnuLanguageList_Click(int index)
{
    if (index < 0 || index >= mnuLanguageList_.size())
        return;
    QtLanguageSwitchHost host(this);
    // The switch finishes before this returns, so a host on the stack lives long enough.
    switchLanguage(mnuLanguageList_.at(index)->data().toString(), host);
}

void frmAbout::lblChangeLanguage_Click()
{
    // popup() returns at once; the choice arrives later through the action's triggered signal.
    mnuSelectLanguage_->popup(QCursor::pos());
}

void frmAbout::cmdOK_Click()
{
    // Ends exec() and hides the box without deleting it.
    done(QDialog::Accepted);
}

bool frmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Counts as a click only when the left button is released inside the label, so dragging off it
    // before letting go cancels. The position is relative to the label, as is rect().
    if (watched == lblChangeLanguage_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        lblChangeLanguage_->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        lblChangeLanguage_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The parent matters only when the box is made; while one exists, a different parent is ignored.
frmAbout& aboutBox(QWidget* parent)
{
    if (!g_about)
        g_about = new frmAbout(parent);
    return *g_about;
}

// Null while no box exists; unlike aboutBox it never makes one.
frmAbout* loadedAboutBox()
{
    return g_about;
}

void releaseAboutBox()
{
    // Does nothing without a box, and the pointer clears itself after the deletion.
    delete g_about;
}

void showAboutBox(QWidget* parent)
{
    // Blocks until the box is closed. Form_Load is not run again for a box that already exists.
    aboutBox(parent).exec();
}

} // namespace mvx
