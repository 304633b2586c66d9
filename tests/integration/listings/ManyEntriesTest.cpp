// More mail users than a page of the server holds, listed whole.
#include "ListingsDomain.h"
#include "ManyEntries.h"

#include "server/state/ServerState.h"
#include "windows/picker/results/PickerResults.h"

using listingtest::kManyEntries;
using listingtest::ListingsDomain;
using listingtest::setOf;

using ManyEntries = ListingsDomain;

TEST_F(ManyEntries, EveryPageOfTheSearchIsRead)
{
    const QString ou = listingtest::manyEntriesOu();
    const QString path = platform::AdsPath::globalCatalog(ou).toString();
    // getADUsers counts the entries with a location too, so all 1,050 are expected here, more than
    // one page can bring.
    EXPECT_EQ(mvx::getADUsers(path).recordCount(), kManyEntries);

    mvx::strNodeTag = path;
    ASSERT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    const QStringList aliases = column(1);
    // 1050 - 105 = 945: the listing drops every tenth entry, as it carries a location.
    EXPECT_EQ(aliases.size(), kManyEntries - kManyEntries / 10);
    EXPECT_EQ(setOf(aliases).size(), aliases.size()) << "no entry twice";
    EXPECT_TRUE(aliases.contains(QStringLiteral("many.1049")));
    // Number 1050 is a multiple of ten and so is left out, while 1049 is listed.
    EXPECT_FALSE(aliases.contains(QStringLiteral("many.1050")));
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}
