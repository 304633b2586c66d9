// The View menu's filters: the type condition of each entry, and the moved rows' conditions kept behind it.
#include "windows/frmmain/SubscriberView.h"

#include <gtest/gtest.h>

using platform::FilterCondition;
using platform::RecordsetFilter;

TEST(SubscriberView, EachEntrySetsItsTypeConditionAndKeepsTheExclusions)
{
    const RecordsetFilter moved({FilterCondition::notEqual("SubscriberObjectID", "{A}"),
                                 FilterCondition::notEqual("SubscriberObjectID", "{B}")});
    const QString exclusions = QStringLiteral("SubscriberObjectID <> '{A}' AND SubscriberObjectID <> '{B}'");
    struct Case {
        int index;
        int caption;
        const char* alone;
    };
    const QList<Case> cases = {{0, 1074, "0"},
                               {1, 1077, "SubscriberType = 1"},
                               {2, 1078, "SubscriberType = 2"},
                               {3, 1075, "SubscriberType = 5"},
                               {4, 1076, "SubscriberType = 7"},
                               {5, 1082, "SubscriberType = 8"}};
    for (const Case& c : cases) {
        EXPECT_EQ(mvx::viewCaptionId(c.index), c.caption) << c.index;
        EXPECT_EQ(mvx::viewFilter(c.index, RecordsetFilter()).text(), QLatin1String(c.alone)) << c.index;
        const QString withMoved = c.index == 0 ? exclusions : QLatin1String(c.alone) + QStringLiteral(" AND ") + exclusions;
        EXPECT_EQ(mvx::viewFilter(c.index, moved).text(), withMoved) << c.index;
        // Another View entry replaces the type condition, it does not add a second one.
        const RecordsetFilter internet = mvx::viewFilter(2, moved);
        EXPECT_EQ(mvx::viewFilter(c.index, internet).text(), withMoved) << c.index;
    }
}
