#pragma once
// The rules of the delete confirmation, without widgets: the last answer and the do-not-ask-again
// state. One instance lives for the whole run, so both last until the program ends.
namespace mvx {

class ConfirmLogic {
public:
    // The window's load: no answer yet, and the question is asked.
    void Form_Load();
    // True when the window is to hide at once, leaving the previous answer in force.
    bool Form_Activate() const { return fDontAskAgain_; }
    void cmdYes_Click() { fDeleteYes_ = true; }
    void cmdNo_Click() { fDeleteYes_ = false; }
    void chkDontAskAgain_Click(bool ticked) { fDontAskAgain_ = ticked; }
    // The close box or Esc: no deletion, and nothing is settled for later showings.
    void closeBox();

    // The last answer: true for Yes.
    bool fDeleteYes() const { return fDeleteYes_; }
    bool fDontAskAgain() const { return fDontAskAgain_; }

private:
    bool fDeleteYes_ = false;
    bool fDontAskAgain_ = false;
};

} // namespace mvx
