#pragma once
// The rows of a recordset snapshot as a table: one column per field, in the recordset's order. A
// column may show its number as a picture of an image list, or as a name of its combo list; the
// cell's text stays the stored value either way.
#include "platform/recordset/Recordset.h"
#include "windows/grid/ComboList.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

namespace mvx {

class ImageList;

class RecordsetGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The raw value of a cell (data role).
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit RecordsetGridModel(QObject* parent = nullptr);

    // Takes the recordset's fields and rows; a closed recordset leaves no rows and no columns.
    // Header texts, pictures and combo lists start afresh, as the columns may have changed.
    void setRecordset(const platform::Recordset& rs);
    void clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The stored value as text ("" for a null value or a cell outside the table).
    QString textMatrix(int row, int col) const;
    QVariant value(int row, int col) const;
    // What the cell shows: the combo list's name for its value, or its text; "" in a picture column.
    QString displayText(int row, int col) const;
    QString fieldName(int col) const { return fields_.value(col); }
    // The snapshot the rows come from, and each row's place in it (Recordset::recordNumbers).
    quint64 snapshot() const { return snapshot_; }
    qsizetype recordNumber(int row) const { return recordNumbers_.value(row, -1); }

    void setImageList(int col, ImageList* images);
    ImageList* imageList(int col) const;
    void setComboList(int col, const QString& list);
    QString comboList(int col) const;

private:
    bool inside(int row, int col) const;

    QStringList fields_;
    QList<QVariantList> rows_;
    QList<qsizetype> recordNumbers_;
    quint64 snapshot_ = 0;
    QHash<int, QString> headers_;
    QHash<int, QPointer<ImageList>> images_;
    QHash<int, ComboList> combos_;
};

} // namespace mvx
