#include "platform/recordset/Recordset.h"

namespace platform {

Recordset::Recordset(QStringList fieldNames, QList<QVariantList> rows)
    : fieldNames_(std::move(fieldNames)), allRows_(std::move(rows)), rows_(allRows_), open_(true)
{
}

void Recordset::close()
{
    open_ = false;
    allRows_.clear();
    rows_.clear();
    position_ = 0;
}

void Recordset::setFilter(const RecordsetFilter& filter)
{
    filter_ = filter;
    if (filter_.isEmpty()) {
        rows_ = allRows_;
    } else {
        rows_.clear();
        for (const QVariantList& row : std::as_const(allRows_))
            if (filter_.matches(fieldNames_, row))
                rows_.append(row);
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
    return rows_.at(position_).value(index);
}

QVariant Recordset::value(const QString& name) const { return value(fieldIndex(name)); }

} // namespace platform
