// The recordset's filter: which rows it lets through, its text form, and the cursor over the rows seen.
#include "platform/recordset/Recordset.h"

#include <gtest/gtest.h>

using platform::FilterCondition;
using platform::Recordset;
using platform::RecordsetFilter;

namespace {

// Four rows with types 1, 2, 2 and 8, so an equality on the type can pick one row, two rows or
// none. The object ids bring in mixed letter case, an apostrophe and a null, which the comparisons
// below depend on. Each call builds a separate recordset, so a test can filter or close its own
// without touching another's.
Recordset subscribers()
{
    return Recordset({QStringLiteral("SubscriberType"), QStringLiteral("Alias"), QStringLiteral("SubscriberObjectID")},
                     {
                         {qlonglong(1), QStringLiteral("amy"), QStringLiteral("AAA-1")},
                         {qlonglong(2), QStringLiteral("bob"), QStringLiteral("bbb-2")},
                         {qlonglong(2), QStringLiteral("o'neil"), QStringLiteral("it's")},
                         {qlonglong(8), QStringLiteral("vic"), QVariant()},
                     });
}

QStringList aliases(const Recordset& rs)
{
    QStringList list;
    // Goes through rows(), so only what the current filter lets through is listed. Index 1 is
    // Alias in the field order above.
    for (const QVariantList& row : rs.rows())
        list << row.value(1).toString();
    return list;
}

} // namespace

TEST(RecordsetFilter, LetsThroughTheRowsThatMeetEveryCondition)
{
    struct Case {
        const char* what;
        RecordsetFilter filter;
        QStringList expected;
    };
    // A null counts as different from a text: vic passes the test against "aaa-1" but does not
    // equal "". A field the rows lack lets nothing through, even with notEqual. In the AND case,
    // type 2 leaves bob and o'neil, then "BBB-2" matches bob's "bbb-2" and drops him.
    const QList<Case> cases = {
        {"none", RecordsetFilter(), {"amy", "bob", "o'neil", "vic"}},
        {"type as a number", RecordsetFilter({FilterCondition::equal("SubscriberType", 2)}), {"bob", "o'neil"}},
        {"field name in another case", RecordsetFilter({FilterCondition::equal("subscribertype", 8)}), {"vic"}},
        {"text without regard to case", RecordsetFilter({FilterCondition::notEqual("SubscriberObjectID", "aaa-1")}),
         {"bob", "o'neil", "vic"}},
        {"joined by AND",
         RecordsetFilter({FilterCondition::equal("SubscriberType", 2), FilterCondition::notEqual("SubscriberObjectID", "BBB-2")}),
         {"o'neil"}},
        {"a null value equals nothing", RecordsetFilter({FilterCondition::equal("SubscriberObjectID", "")}), {}},
        {"a field the rows lack", RecordsetFilter({FilterCondition::notEqual("Nothing", "x")}), {}},
    };
    for (const Case& c : cases) {
        Recordset rs = subscribers();
        rs.setFilter(c.filter);
        EXPECT_EQ(aliases(rs), c.expected) << c.what;
        // The count has to follow the filter too, not the four rows underneath.
        EXPECT_EQ(rs.recordCount(), c.expected.size()) << c.what;
    }
}

TEST(RecordsetFilter, TextFormQuotesTextAndReadsZeroWithoutConditions)
{
    EXPECT_EQ(RecordsetFilter().text(), QStringLiteral("0"));
    const RecordsetFilter f = RecordsetFilter({FilterCondition::equal("SubscriberType", 1)})
                                  .andAlso(FilterCondition::notEqual("SubscriberObjectID", QStringLiteral("it's")));
    // The number stands bare, while the text is quoted and its apostrophe doubled.
    EXPECT_EQ(f.text(), QStringLiteral("SubscriberType = 1 AND SubscriberObjectID <> 'it''s'"));
}

TEST(RecordsetFilter, ANewFilterStartsFromAllRowsAndPutsTheCursorOnTheFirstSeen)
{
    Recordset rs = subscribers();
    // Two moves take the cursor off its starting row, so the filter itself has to place it on vic.
    rs.moveNext();
    rs.moveNext();
    rs.setFilter(RecordsetFilter({FilterCondition::equal("SubscriberType", 8)}));
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value(QStringLiteral("Alias")).toString(), QStringLiteral("vic"));

    // Not narrowed further by the filter before it.
    rs.setFilter(RecordsetFilter({FilterCondition::equal("SubscriberType", 1)}));
    // No row has both type 8 and type 1, so combined filters would give an empty list here.
    EXPECT_EQ(aliases(rs), QStringList{"amy"});
    rs.setFilter(RecordsetFilter());
    EXPECT_EQ(rs.recordCount(), 4);

    rs.setFilter(RecordsetFilter({FilterCondition::equal("SubscriberType", 5)}));
    // With no row of type 5 the view is empty, which shows as bof and eof both true.
    EXPECT_TRUE(rs.bof());
    EXPECT_TRUE(rs.eof());
}

TEST(RecordsetFilter, RowsKeepTheirPlaceInTheirSnapshot)
{
    Recordset rs = subscribers();
    const Recordset copy = rs;
    EXPECT_NE(rs.snapshot(), 0u);
    EXPECT_EQ(copy.snapshot(), rs.snapshot());
    // Equal content built by another call gets another number, while a copy keeps the number of
    // its source.
    EXPECT_NE(subscribers().snapshot(), rs.snapshot());
    EXPECT_EQ(rs.recordNumbers(), (QList<qsizetype>{0, 1, 2, 3}));

    rs.setFilter(RecordsetFilter({FilterCondition::equal("SubscriberType", 2)}));
    EXPECT_EQ(rs.recordNumbers(), (QList<qsizetype>{1, 2}));
    rs.setFilter(RecordsetFilter({FilterCondition::notEqual("Alias", QStringLiteral("bob"))}));
    // Numbers are zero-based places among all rows, not among those seen: leaving out bob, at 1,
    // gives 0, 2, 3.
    EXPECT_EQ(rs.recordNumbers(), (QList<qsizetype>{0, 2, 3}));
    EXPECT_EQ(rs.snapshot(), copy.snapshot());

    rs.close();
    // Zero stands for a closed recordset, which is why an open one is checked above to be
    // non-zero.
    EXPECT_EQ(rs.snapshot(), 0u);
    EXPECT_TRUE(rs.recordNumbers().isEmpty());
}
