#pragma once
// The filter of a recordset: conditions on its fields, all of which a row must meet to be seen.
// Its text form is the one the data layer's filter syntax writes ("SubscriberType = 1 AND
// SubscriberObjectID <> 'a''b'"); no filter reads as "0".
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

struct FilterCondition {
    enum class Op { Equal, NotEqual };

    QString field;
    Op op = Op::Equal;
    // A number is compared as a number; anything else as text, without regard to case. A null field
    // value equals nothing.
    QVariant value;

    static FilterCondition equal(const QString& field, const QVariant& value) { return {field, Op::Equal, value}; }
    static FilterCondition notEqual(const QString& field, const QVariant& value) { return {field, Op::NotEqual, value}; }

    // "Field = 1", "Field <> 'it''s'".
    QString text() const;
    bool matches(const QVariant& fieldValue) const;
    friend bool operator==(const FilterCondition&, const FilterCondition&) = default;
};

class RecordsetFilter {
public:
    RecordsetFilter() = default;  // no filter
    explicit RecordsetFilter(QList<FilterCondition> conditions) : conditions_(std::move(conditions)) {}

    bool isEmpty() const { return conditions_.isEmpty(); }
    const QList<FilterCondition>& conditions() const { return conditions_; }
    // This filter with one more condition joined by AND.
    RecordsetFilter andAlso(const FilterCondition& condition) const;

    // The conditions joined by " AND "; "0" for no filter.
    QString text() const;
    // A condition on a field that the row does not have fails.
    bool matches(const QStringList& fieldNames, const QVariantList& row) const;

    friend bool operator==(const RecordsetFilter&, const RecordsetFilter&) = default;

private:
    QList<FilterCondition> conditions_;
};

} // namespace platform
