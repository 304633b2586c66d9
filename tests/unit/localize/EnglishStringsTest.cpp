/*
 * Checks the built-in English texts: the ids from firstTextId to lastTextId each give a text that
 * is not empty, ids outside give none, and a sample must match to the letter.
 */
#include "resources/strings/EnglishStrings.h"

#include "QStringPrinter.h"

#include <gtest/gtest.h>

TEST(EnglishStrings, EveryIdOfTheTableHasAText)
{
    for (int id = mvx::firstTextId; id <= mvx::lastTextId; ++id) {
        std::optional<QString> text = mvx::englishText(id);
        // Stops the test at a gap, because the next line reads through the optional and needs a
        // value in it.
        ASSERT_TRUE(text) << id;
        EXPECT_FALSE(text->isEmpty()) << id;
    }
    // 999 and 1110 lie just outside 1000 and 1109, so a bound that is off by one shows here.
    for (int id : {0, 999, 1110, -1})
        EXPECT_FALSE(mvx::englishText(id)) << id;
}

// Callers join these texts to others without adding blanks, so the blanks are part of them.
TEST(EnglishStrings, KeepsBlanksAndAccessKeys)
{
    // An ampersand marks the letter after it as the access key, x in "E&xit".
    const std::pair<int, const char*> cases[] = {
        {1002, " Not Running on a Ondrel Server"},
        {1005, " must be run from the Ondrel server that contains the subscribers you wish to move."},
        {1009, " with "},
        {1013, "&Movarex >>>"},
        {1026, "E&xit"},
        {1039, "Please wait while syncing with the directory.  There will be some time before all directory "
               "changes are visible..."},
        {1052, "Migrating "},
        {1060, " Confirm Delete: No"},
        {1061, " Type: "},
        {1062, "&Do not display this confirmation again during this session."},
        {1073, "#1;Exchange Subscriber|#2;Internet Subscriber|#5;Amis Subscriber|#7;Bridge Subscriber|#8;VPIM "
               "Subscriber"},
        {1083, "An error occurred during the merging of the user's inbox.  Do you want to view the log file?"},
        {1087, ".  This doesn't match a defined type.  Exiting."},
        {1089, " does not have 'Send as' and 'Receive as' rights to access mailboxes on: "},
        {1093, "The mailstore rights check failed.  The account you are running under may not have rights to see "
               "the Exchange mailstores Ondrel is monitoring.  Please contact KVD for assistance."},
        {1099, "Mail Server"},
        {1103, " has 'Send as' and 'Receive as' rights to access mailboxes on:"},
        {1109, "Warning!"},
    };
    // An optional without a value never equals a text, so a missing id fails here too.
    for (const auto& [id, text] : cases)
        EXPECT_EQ(mvx::englishText(id), QString::fromLatin1(text)) << id;
}
