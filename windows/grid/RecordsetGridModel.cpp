/*
 * Serves a recordset snapshot to Qt item views as a table whose cells cannot be edited.
 * setRecordset replaces fields, rows and record numbers together inside one model reset, and cell
 * reads then go through the bounds check in inside. A cell is refined in stages: value gives the
 * raw variant, textMatrix its text, displayText what a view shows, and data hands these out by
 * role. Header texts, image lists and combo lists are sparse hashes keyed by column, so a column
 * without an entry falls back to its field name or plain text.
 */
#include "windows/grid/RecordsetGridModel.h"

#include "windows/grid/ImageList.h"

namespace mvx {

RecordsetGridModel::RecordsetGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordsetGridModel::setRecordset(const platform::Recordset& rs)
{
    beginResetModel();
    if (rs.isOpen()) {
        fields_ = rs.fieldNames();
        rows_ = rs.rows();  // shared, not copied
        recordNumbers_ = rs.recordNumbers();
        snapshot_ = rs.snapshot();
    } else {
        fields_.clear();
        rows_.clear();
        recordNumbers_.clear();
        snapshot_ = 0;
    }
    // These settings are keyed by column number, so a leftover would attach to whatever field now
    // has that number. They go before endResetModel because views read headers and cells again
    // once the reset ends.
    headers_.clear();
    images_.clear();
    combos_.clear();
    endResetModel();
}

void RecordsetGridModel::clear()
{
    setRecordset(platform::Recordset());
}

int RecordsetGridModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int RecordsetGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(fields_.size());
}

bool RecordsetGridModel::inside(int row, int col) const
{
    return row >= 0 && row < rows_.size() && col >= 0 && col < fields_.size();
}

QVariant RecordsetGridModel::value(int row, int col) const
{
    if (!inside(row, col))
        return {};
    // A row holding fewer values than there are fields gives an invalid variant here instead of a
    // read past its end.
    return rows_[row].value(col);
}

QString RecordsetGridModel::textMatrix(int row, int col) const
{
    const QVariant v = value(row, col);
    return v.isNull() ? QStringLiteral("") : v.toString();
}

QString RecordsetGridModel::displayText(int row, int col) const
{
    // This test comes before the combo list, so a column with both shows its picture. The QPointer
    // turns null when its image list is destroyed, and the column then shows text again.
    if (images_.value(col))
        return QStringLiteral("");
    const QString text = textMatrix(row, col);
    const auto combo = combos_.constFind(col);
    return combo == combos_.cend() ? text : combo->display(text);
}

QVariant RecordsetGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !inside(index.row(), index.column()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return displayText(index.row(), index.column());
    case Qt::DecorationRole:
        if (ImageList* images = images_.value(index.column())) {
            bool ok = false;
            // The number is parsed from the cell's text, so a number stored as a string works too:
            // "3" asks for image 3, while a null cell or "x" leaves the cell without a picture.
            const int n = textMatrix(index.row(), index.column()).toInt(&ok);
            return ok ? QVariant(images->image(n)) : QVariant();
        }
        return {};
    case ValueRole:
        return value(index.row(), index.column());
    default:
        return {};
    }
}

QVariant RecordsetGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers end up in the base class, which numbers them from 1: row 0 is headed 1.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= fields_.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Until a header is written, a column is headed by its field's name.
    const auto it = headers_.constFind(section);
    return it == headers_.cend() ? fields_[section] : *it;
}

bool RecordsetGridModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    if (orientation != Qt::Horizontal || section < 0 || section >= fields_.size() ||
        (role != Qt::EditRole && role != Qt::DisplayRole))
        return false;
    headers_[section] = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

Qt::ItemFlags RecordsetGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void RecordsetGridModel::setImageList(int col, ImageList* images)
{
    if (col < 0 || col >= fields_.size())
        return;
    images_[col] = images;
    // Without rows the last index would be built from row -1 and be invalid, so nothing is
    // announced for an empty table.
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, col), index(int(rows_.size()) - 1, col));
}

ImageList* RecordsetGridModel::imageList(int col) const
{
    return images_.value(col);
}

void RecordsetGridModel::setComboList(int col, const QString& list)
{
    if (col < 0 || col >= fields_.size())
        return;
    combos_[col] = ComboList(list);
    if (!rows_.isEmpty())
        Q_EMIT dataChanged(index(0, col), index(int(rows_.size()) - 1, col));
}

QString RecordsetGridModel::comboList(int col) const
{
    // The lookup by value gives a default list for a column without one and adds no entry to the
    // hash.
    return combos_.value(col).text();
}

} // namespace mvx
