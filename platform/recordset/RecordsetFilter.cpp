/*
 * Writes filter conditions as text and tests rows against them in memory. Both paths branch on the
 * type of the condition's value: numbers are written bare and compared as doubles, while other
 * values are quoted and compared as text. A filter is a list of conditions, which one path joins
 * and the other checks in turn until one fails.
 */
#include "platform/recordset/RecordsetFilter.h"

namespace platform {

namespace {

bool isNumber(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace

QString FilterCondition::text() const
{
    QString literal;
    if (isNumber(value)) {
        literal = value.toString();
    } else {
        QString s = value.toString();
        // Doubling the quote keeps it inside the literal: a'b becomes 'a''b'.
        s.replace(u'\'', QStringLiteral("''"));
        literal = u'\'' + s + u'\'';
    }
    return field + (op == Op::Equal ? QStringLiteral(" = ") : QStringLiteral(" <> ")) + literal;
}

bool FilterCondition::matches(const QVariant& fieldValue) const
{
    // A null field value equals nothing, so it passes every "<>" condition.
    bool same = false;
    if (fieldValue.isNull()) {
        same = false;
    } else if (isNumber(value)) {
        bool ok = false;
        const double d = fieldValue.toDouble(&ok);
        // A text field "12" equals the number 12; "abc" does not convert, so it counts as
        // different and passes "<>".
        same = ok && d == value.toDouble();
    } else {
        same = fieldValue.toString().compare(value.toString(), Qt::CaseInsensitive) == 0;
    }
    return op == Op::Equal ? same : !same;
}

RecordsetFilter RecordsetFilter::andAlso(const FilterCondition& condition) const
{
    RecordsetFilter f = *this;
    f.conditions_.append(condition);
    return f;
}

QString RecordsetFilter::text() const
{
    if (conditions_.isEmpty())
        return QStringLiteral("0");
    QStringList parts;
    for (const FilterCondition& c : conditions_)
        parts << c.text();
    return parts.join(QStringLiteral(" AND "));
}

bool RecordsetFilter::matches(const QStringList& fieldNames, const QVariantList& row) const
{
    for (const FilterCondition& c : conditions_) {
        qsizetype index = -1;
        for (qsizetype i = 0; i < fieldNames.size(); ++i) {
            if (fieldNames.at(i).compare(c.field, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        // A field name that is not found fails even a "<>" condition, unlike a null value. A row
        // shorter than the names yields an invalid QVariant here, which counts as null.
        if (index < 0 || !c.matches(row.value(index)))
            return false;
    }
    return true;
}

} // namespace platform
