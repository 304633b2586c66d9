/*
 * Turns a position in the View menu into a caption id, a subscriber type and a grid filter, all
 * from one table indexed by that position.
 */
#include "windows/frmmain/SubscriberView.h"

namespace mvx {

namespace {

const QString kTypeField = QStringLiteral("SubscriberType");

struct Entry {
    int captionId;
    qint32 type;  // 0: all
};
constexpr Entry kEntries[kViewEntries] = {{1074, 0}, {1077, 1}, {1078, 2}, {1075, 5}, {1076, 7}, {1082, 8}};

} // namespace

int viewCaptionId(int index)
{
    return index >= 0 && index < kViewEntries ? kEntries[index].captionId : 0;
}

std::optional<qint32> viewSubscriberType(int index)
{
    // Entry 0 and positions outside the table both give no type, so viewFilter adds no type
    // condition for either.
    if (index <= 0 || index >= kViewEntries)
        return std::nullopt;
    return kEntries[index].type;
}

platform::RecordsetFilter viewFilter(int index, const platform::RecordsetFilter& current)
{
    QList<platform::FilterCondition> conditions;
    if (const auto type = viewSubscriberType(index))
        conditions << platform::FilterCondition::equal(kTypeField, *type);
    // The former type condition is dropped here: going from entry 1 to entry 3 leaves type 5
    // alone, not 5 and 1, which no row could meet.
    for (const platform::FilterCondition& c : current.conditions())
        if (c.field.compare(kTypeField, Qt::CaseInsensitive) != 0)
            conditions << c;
    return platform::RecordsetFilter(conditions);
}

} // namespace mvx
