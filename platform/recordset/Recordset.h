#pragma once
// A read-only snapshot of a query's rows with a cursor, the shape the program's code walks
// (BOF/EOF, MoveNext, fields by index or name). The database layer fills it; grids and log dumps read it.
#include "platform/recordset/RecordsetFilter.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

class Recordset {
public:
    Recordset() = default;  // closed
    Recordset(QStringList fieldNames, QList<QVariantList> rows);

    bool isOpen() const { return open_; }
    // Closes it; the filter stays set, for the next snapshot put in its place to take over.
    void close();

    // Only the rows that meet the filter are seen (rows, recordCount, the cursor); the cursor goes
    // back to the first of them. An empty filter shows every row again.
    void setFilter(const RecordsetFilter& filter);
    const RecordsetFilter& filter() const { return filter_; }

    // Cursor: BOF before the first row, EOF after the last; an empty recordset is at both.
    bool bof() const { return !open_ || rows_.isEmpty() || position_ < 0; }
    bool eof() const { return !open_ || rows_.isEmpty() || position_ >= rows_.size(); }
    void moveFirst() { position_ = 0; }
    void moveNext();
    qsizetype position() const { return position_; }
    qsizetype recordCount() const { return rows_.size(); }

    int fieldCount() const { return int(fieldNames_.size()); }
    QString fieldName(int index) const { return fieldNames_.value(index); }
    // Index of a field by name (case-insensitive, as the database compares names), -1 when absent.
    int fieldIndex(const QString& name) const;

    // Value of the current row; a null database value is a null QVariant.
    QVariant value(int index) const;
    QVariant value(const QString& name) const;

    const QStringList& fieldNames() const { return fieldNames_; }
    // The rows seen through the filter.
    const QList<QVariantList>& rows() const { return rows_; }
    // The place in the snapshot (0 for its first row) of each row seen through the filter: a row
    // keeps it whatever the filter hides.
    const QList<qsizetype>& recordNumbers() const { return recordNumbers_; }
    // Tells snapshots apart: the same for the copies of one snapshot, another for each snapshot read,
    // 0 for a closed recordset.
    quint64 snapshot() const { return snapshot_; }

private:
    QStringList fieldNames_;
    QList<QVariantList> allRows_;
    QList<QVariantList> rows_;
    QList<qsizetype> recordNumbers_;
    RecordsetFilter filter_;
    quint64 snapshot_ = 0;
    qsizetype position_ = 0;
    bool open_ = false;
};

} // namespace platform
