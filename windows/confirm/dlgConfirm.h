#pragma once
// The modal Yes/No question before the directory contact of a moved Internet subscriber is deleted.
// Its one instance is loaded at the first showing and only ever hidden, so its answer and its
// do-not-ask-again state last for the run. The close box and Esc answer No; Enter answers nothing.
#include "windows/confirm/ConfirmLogic.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace mvx {

class dlgConfirm : public QDialog {
    Q_OBJECT
public:
    // Builds and loads the window (fonts, captions, both flags cleared).
    explicit dlgConfirm(QWidget* parent = nullptr);
    ~dlgConfirm() override;

    // Runs the window modally until an answer hides it; returns at once while the user asked not
    // to be asked again.
    void showModal();
    // The last answer: true for Yes.
    bool fDeleteYes() const { return logic_.fDeleteYes(); }
    const ConfirmLogic& logic() const { return logic_; }

public Q_SLOTS:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    // Private on purpose: a language switch gives this window new fonts but keeps its captions.
    void dlgConfirm_Auto_Init();
    void cmdYes_Click();
    void cmdNo_Click();

    ConfirmLogic logic_;
    QLabel* lblConfirm_ = nullptr;
    QCheckBox* chkDontAskAgain_ = nullptr;
    QPushButton* cmdYes_ = nullptr;
    QPushButton* cmdNo_ = nullptr;
};

// The run's confirmation window, loaded at its first use (parent only matters then).
dlgConfirm& confirmDialog(QWidget* parent = nullptr);
// nullptr while it has not been loaded.
dlgConfirm* loadedConfirmDialog();
// Tests: deletes the window, so the next use loads it afresh.
void releaseConfirmDialog();

// Shows the run's confirmation modally and returns its answer: true when the contact may be deleted.
bool askDeleteContact(QWidget* parent = nullptr);

} // namespace mvx
