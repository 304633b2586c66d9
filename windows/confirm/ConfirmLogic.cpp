#include "windows/confirm/ConfirmLogic.h"

namespace mvx {

void ConfirmLogic::Form_Load()
{
    fDeleteYes_ = false;
    fDontAskAgain_ = false;
}

void ConfirmLogic::closeBox()
{
    // Closing is not an answer the user can be held to for the rest of the run: the contact stays,
    // and the next deletion asks again.
    fDeleteYes_ = false;
    fDontAskAgain_ = false;
}

} // namespace mvx
