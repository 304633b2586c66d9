/*
 * Keeps the full snapshot in allRows_ and the filtered view in rows_, with recordNumbers_ parallel
 * to that view. setFilter rebuilds both from the full rows, so a new filter replaces the earlier
 * one instead of narrowing it further. The cursor indexes the view.
 */
#include "platform/recordset/Recordset.h"

#include <atomic>
#include <numeric>

namespace platform {

namespace {

quint64 nextSnapshot()
{
    // Counting up before returning makes the first number 1, which leaves 0 for closed recordsets;
    // the atomic keeps numbers distinct across threads.
    static std::atomic<quint64> last{0};
    return ++last;
}

QList<qsizetype> everyRecord(qsizetype count)
{
    QList<qsizetype> numbers(count);
    std::iota(numbers.begin(), numbers.end(), qsizetype(0));
    return numbers;
}

} // namespace

// The view is copied from allRows_, not from the moved-out parameter, so allRows_ must stay
// declared first.
Recordset::Recordset(QStringList fieldNames, QList<QVariantList> rows)
    : fieldNames_(std::move(fieldNames)),
      allRows_(std::move(rows)),
      rows_(allRows_),
      recordNumbers_(everyRecord(allRows_.size())),
      snapshot_(nextSnapshot()),
      open_(true)
{
}

void Recordset::close()
{
    open_ = false;
    allRows_.clear();
    rows_.clear();
    recordNumbers_.clear();
    snapshot_ = 0;
    position_ = 0;
}

void Recordset::setFilter(const RecordsetFilter& filter)
{
    filter_ = filter;
    if (filter_.isEmpty()) {
        rows_ = allRows_;
        recordNumbers_ = everyRecord(allRows_.size());
    } else {
        rows_.clear();
        recordNumbers_.clear();
        for (qsizetype i = 0; i < allRows_.size(); ++i) {
            if (filter_.matches(fieldNames_, allRows_.at(i))) {
                rows_.append(allRows_.at(i));
                // If only the first of three rows is hidden, the numbers are 1 and 2.
                recordNumbers_.append(i);
            }
        }
    }
    position_ = 0;
}

void Recordset::moveNext()
{
    if (position_ < rows_.size())
        ++position_;
}

int Recordset::fieldIndex(const QString& name) const
{
    for (int i = 0; i < fieldNames_.size(); ++i)
        if (fieldNames_.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant Recordset::value(int index) const
{
    if (eof() || index < 0 || index >= fieldNames_.size())
        return {};
    // A row shorter than the field list gives a null QVariant.
    return rows_.at(position_).value(index);
}

// An unknown name becomes index -1 and so gives a null QVariant.
QVariant Recordset::value(const QString& name) const { return value(fieldIndex(name)); }

} // namespace platform
