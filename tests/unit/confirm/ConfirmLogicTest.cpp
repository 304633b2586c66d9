// The delete confirmation's answer and do-not-ask-again state over a run of showings.
#include "windows/confirm/ConfirmLogic.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using mvx::ConfirmLogic;

// One showing as the user handles it: 'T' ticks the box, 'U' unticks it, then the answer:
// 'Y' Yes, 'N' No, 'C' the close box or Esc.
void answer(ConfirmLogic& logic, const std::string& steps)
{
    for (char step : steps) {
        switch (step) {
        case 'T': logic.chkDontAskAgain_Click(true); break;
        case 'U': logic.chkDontAskAgain_Click(false); break;
        case 'Y': logic.cmdYes_Click(); break;
        case 'N': logic.cmdNo_Click(); break;
        case 'C': logic.closeBox(); break;
        default: FAIL() << step;
        }
    }
}

TEST(ConfirmLogic, AnswerAndWhetherTheNextShowingAsks)
{
    struct Case {
        std::vector<std::string> showings;
        bool fDeleteYes;
        bool asksNext;
    };
    const Case cases[] = {
        {{"Y"}, true, true},
        {{"N"}, false, true},
        {{"TN"}, false, false},           // stripped only, for the rest of the run
        {{"TY"}, true, false},            // deleted without a question, for the rest of the run
        {{"TUY"}, true, true},            // ticked and unticked: asks again
        {{"TC"}, false, true},            // a close settles nothing
        {{"Y", "C"}, false, true},        // and never leaves an earlier Yes in force
        {{"TY", "", ""}, true, false},    // later showings close at once, the answer stands
    };
    for (const Case& c : cases) {
        ConfirmLogic logic;
        logic.Form_Load();
        EXPECT_FALSE(logic.Form_Activate());
        for (const std::string& showing : c.showings) {
            if (logic.Form_Activate())
                continue;  // the window hid before the user could act
            answer(logic, showing);
        }
        EXPECT_EQ(logic.fDeleteYes(), c.fDeleteYes) << ::testing::PrintToString(c.showings);
        EXPECT_EQ(!logic.Form_Activate(), c.asksNext) << ::testing::PrintToString(c.showings);
    }
}

TEST(ConfirmLogic, LoadingClearsBothFlags)
{
    ConfirmLogic logic;
    answer(logic, "TY");
    logic.Form_Load();
    EXPECT_FALSE(logic.fDeleteYes());
    EXPECT_FALSE(logic.Form_Activate());
}

} // namespace
