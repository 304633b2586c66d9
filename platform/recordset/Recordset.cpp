#include "platform/recordset/Recordset.h"

namespace platform {

Recordset::Recordset(QStringList fieldNames, QList<QVariantList> rows)
    : fieldNames_(std::move(fieldNames)), rows_(std::move(rows)), open_(true)
{
}

void Recordset::close()
{
    open_ = false;
    rows_.clear();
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
