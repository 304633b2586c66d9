/*
 * Asks whether a contact may be deleted and keeps the answer between showings. askDeleteContact
 * fetches the shared window, showModal runs it unless the logic object says to skip, and the
 * caller then reads the stored answer, not the result code of exec. The buttons and the check box
 * pass their clicks on to ConfirmLogic, which holds the state that outlives a showing.
 */
#include "windows/confirm/dlgConfirm.h"

#include "support/common/Twips.h"
#include "support/localize/modLocalize.h"
#include "support/dialogs/ControlPlacement.h"
#include "support/dialogs/IgnoredKeys.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace mvx {

namespace {

// Becomes null when the window is destroyed, also when its parent deletes it, so confirmDialog
// then builds a new one and does not follow a dead pointer.
QPointer<dlgConfirm> g_confirm;

} // namespace

dlgConfirm::dlgConfirm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgConfirm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    lblConfirm_ = placeControl<QLabel>(this, "lblConfirm", twipsRect(120, 60, 5835, 375));
    lblConfirm_->setWordWrap(true);
    chkDontAskAgain_ = placeControl<QCheckBox>(this, "chkDontAskAgain", twipsRect(180, 600, 5235, 315));
    cmdYes_ = placeControl<QPushButton>(this, "cmdYes", twipsRect(1620, 1020, 1215, 375));
    cmdNo_ = placeControl<QPushButton>(this, "cmdNo", twipsRect(2940, 1020, 1215, 375));
    // Neither button is the default, and a focused one does not take Enter either.
    neverDefault({cmdYes_, cmdNo_});
    setTabOrder(cmdYes_, cmdNo_);
    setTabOrder(cmdNo_, chkDontAskAgain_);
    setFixedSize(px(6030), px(1560));

    connect(cmdYes_, &QPushButton::clicked, this, &dlgConfirm::cmdYes_Click);
    connect(cmdNo_, &QPushButton::clicked, this, &dlgConfirm::cmdNo_Click);
    connect(chkDontAskAgain_, &QCheckBox::toggled, this,
            [this](bool ticked) { logic_.chkDontAskAgain_Click(ticked); });

    // Last, because it fills in and focuses the widgets created above.
    Form_Load();
}

dlgConfirm::~dlgConfirm() = default;

void dlgConfirm::Form_Load()
{
    setFontsForForm(this);
    dlgConfirm_Auto_Init();
    chkDontAskAgain_->setChecked(false);
    logic_.Form_Load();
    cmdYes_->setFocus();
}

void dlgConfirm::dlgConfirm_Auto_Init()
{
    setWindowTitle(myLoadResString(1066));
    lblConfirm_->setText(myLoadResString(1065));
    chkDontAskAgain_->setText(myLoadResString(1062));
    cmdYes_->setText(myLoadResString(1064));
    cmdNo_->setText(myLoadResString(1063));
}

void dlgConfirm::showModal()
{
    // A skipped showing leaves the stored answer alone: after a tick and Yes, later calls return
    // true without a window; after a tick and No, they return false.
    if (logic_.Form_Activate())
        return;
    exec();
}

void dlgConfirm::cmdYes_Click()
{
    logic_.cmdYes_Click();
    done(QDialog::Accepted);
}

void dlgConfirm::cmdNo_Click()
{
    logic_.cmdNo_Click();
    // done and not reject: the override below clears the tick, while an answered No has to keep
    // it.
    done(QDialog::Rejected);
}

void dlgConfirm::reject()
{
    // The close box and Esc.
    logic_.closeBox();
    // Keeps the visible box in step with the cleared flag; the toggled signal this may send stores
    // false once more, which changes nothing.
    chkDontAskAgain_->setChecked(false);
    QDialog::reject();
}

void dlgConfirm::keyPressEvent(QKeyEvent* event)
{
    if (!ignoreKeys(event, {Qt::Key_Return, Qt::Key_Enter}))
        QDialog::keyPressEvent(event);
}

dlgConfirm& confirmDialog(QWidget* parent)
{
    if (!g_confirm)
        g_confirm = new dlgConfirm(parent);
    return *g_confirm;
}

dlgConfirm* loadedConfirmDialog()
{
    return g_confirm;
}

void releaseConfirmDialog()
{
    delete g_confirm;
}

bool askDeleteContact(QWidget* parent)
{
    dlgConfirm& dialog = confirmDialog(parent);
    dialog.showModal();
    return dialog.fDeleteYes();
}

} // namespace mvx
