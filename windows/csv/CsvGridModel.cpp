/*
 * Stores a grid of texts and check states and presents it to a Qt view. The header row sits in the
 * same list as the data rows, so a grid row number is one higher than the model row announced to
 * the view. Row insertions and removals are bracketed by Qt's begin and end calls, and single cell
 * changes are announced through cellChanged. The grid-style accessors raise AppError for a bad
 * position before they touch a cell, whereas the Qt overrides answer with an empty or default
 * value.
 */
#include "windows/csv/CsvGridModel.h"

#include "support/common/AppError.h"

namespace mvx {

namespace {
const QString kInvalidCellText = QStringLiteral("Subscript out of range");
}

CsvGridModel::CsvGridModel(QObject* parent) : QAbstractTableModel(parent)
{
    // The header row exists from the start and setRows never removes it, so reading row 0 is valid
    // and rowCount cannot become negative.
    cells_.append(QList<Cell>());
}

void CsvGridModel::setRows(int rows)
{
    rows = qMax(1, rows);
    if (rows == this->rows())
        return;
    if (rows < this->rows()) {
        // Model rows, first and last inclusive: cutting 5 grid rows to 3 drops grid rows 3 and 4,
        // which are model rows 2 and 3.
        beginRemoveRows({}, rows - 1, this->rows() - 2);
        cells_.resize(rows);
        endRemoveRows();
    } else {
        // Growing from 3 grid rows to 5 adds grid rows 3 and 4, announced as model rows 2 and 3.
        // The call must come before the cells are appended.
        beginInsertRows({}, this->rows() - 1, rows - 2);
        while (this->rows() < rows)
            cells_.append(QList<Cell>(cols_));
        endInsertRows();
    }
    // Keeps the current row inside the grid after a cut; growing leaves it where it was.
    row_ = qMin(row_, rows - 1);
}

void CsvGridModel::setCols(int cols)
{
    cols = qMax(0, cols);
    if (cols == cols_)
        return;
    // A column change touches each row and the header at once, so the whole model is reset. The
    // rows, keys, hidden flags and widths are resized together, because requireCol compares with
    // cols_ alone before any of these lists is indexed.
    beginResetModel();
    cols_ = cols;
    for (QList<Cell>& r : cells_)
        r.resize(cols);
    keys_.resize(cols);
    hidden_.resize(cols, false);
    widths_.resize(cols, -1);
    // Without columns this settles at 0, which is no valid cell: text() then raises AppError.
    col_ = qMin(col_, qMax(0, cols - 1));
    endResetModel();
    Q_EMIT columnLayoutChanged();
}

void CsvGridModel::clear()
{
    for (QList<Cell>& r : cells_)
        for (Cell& c : r)
            c = Cell();
    // Without a data row or a column there is no valid index to announce. The header texts need
    // their own signal, since dataChanged covers model rows only.
    if (rowCount() > 0 && cols_ > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, cols_ - 1));
    if (cols_ > 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

void CsvGridModel::addItem(const QString& col0Text)
{
    const int newRow = rows();
    // The new grid row equals the old row count, so its model row is one less: the first item
    // under the header becomes model row 0.
    beginInsertRows({}, newRow - 1, newRow - 1);
    cells_.append(QList<Cell>(cols_));
    if (cols_ > 0)
        cells_.last()[0].text = col0Text;
    endInsertRows();
}

void CsvGridModel::addFilledItem(const QStringList& texts, int checkCol)
{
    // Both checks come before beginInsertRows, so an error leaves the grid unchanged and no
    // insertion half announced. The row is also filled before it is appended, so no cell signals
    // are needed.
    requireCol(checkCol);
    if (texts.size() > cols_)
        throw AppError(kInvalidCell, kInvalidCellText);
    QList<Cell> cells(cols_);
    for (qsizetype col = 0; col < texts.size(); ++col)
        cells[col].text = texts.at(col);
    cells[checkCol].check = Checked;
    const int newRow = rows();
    beginInsertRows({}, newRow - 1, newRow - 1);
    cells_.append(cells);
    endInsertRows();
}

void CsvGridModel::requireCell(int row, int col) const
{
    if (row < 0 || row >= rows() || col < 0 || col >= cols_)
        throw AppError(kInvalidCell, kInvalidCellText);
}

void CsvGridModel::requireCol(int col) const
{
    if (col < 0 || col >= cols_)
        throw AppError(kInvalidCell, kInvalidCellText);
}

void CsvGridModel::cellChanged(int row, int col, int role)
{
    // Grid row 0 has no model index, so its change goes out as a header change. The role tells the
    // view whether the text or the check state is new.
    if (row == 0)
        Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
    else
        Q_EMIT dataChanged(index(row - 1, col), index(row - 1, col), {role});
}

QString CsvGridModel::textMatrix(int row, int col) const
{
    requireCell(row, col);
    return cells_.at(row).at(col).text;
}

void CsvGridModel::setTextMatrix(int row, int col, const QString& text)
{
    requireCell(row, col);
    cells_[row][col].text = text;
    cellChanged(row, col, Qt::DisplayRole);
}

void CsvGridModel::setRow(int row)
{
    // Row 0 is accepted: the header row can be the current row too.
    if (row < 0 || row >= rows())
        throw AppError(kInvalidCell, kInvalidCellText);
    row_ = row;
}

void CsvGridModel::setCol(int col)
{
    requireCol(col);
    col_ = col;
}

QString CsvGridModel::colKey(int col) const
{
    requireCol(col);
    return keys_.at(col);
}

void CsvGridModel::setColKey(int col, const QString& key)
{
    requireCol(col);
    keys_[col] = key;
}

int CsvGridModel::colIndex(const QString& key) const
{
    // An exact, case-sensitive match; if two columns share a key, the first one is returned.
    return int(keys_.indexOf(key));
}

bool CsvGridModel::colHidden(int col) const
{
    requireCol(col);
    return hidden_.at(col);
}

void CsvGridModel::setColHidden(int col, bool hidden)
{
    requireCol(col);
    // An unchanged value sends no signal, which spares the view from applying its layout again.
    if (hidden_.at(col) == hidden)
        return;
    hidden_[col] = hidden;
    Q_EMIT columnLayoutChanged();
}

int CsvGridModel::colWidth(int col) const
{
    requireCol(col);
    return widths_.at(col);
}

void CsvGridModel::setColWidth(int col, int twips)
{
    requireCol(col);
    if (widths_.at(col) == twips)
        return;
    widths_[col] = twips;
    Q_EMIT columnLayoutChanged();
}

int CsvGridModel::cellChecked(int row, int col) const
{
    requireCell(row, col);
    return cells_.at(row).at(col).check;
}

void CsvGridModel::setCellChecked(int row, int col, CheckState state)
{
    requireCell(row, col);
    cells_[row][col].check = state;
    cellChanged(row, col, Qt::CheckStateRole);
}

void CsvGridModel::toggleCellChecked(int row, int col)
{
    setCellChecked(row, col, cellChecked(row, col) == Checked ? Unchecked : Checked);
}

int CsvGridModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has to yield 0.
    return parent.isValid() ? 0 : rows() - 1;
}

int CsvGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : cols_;
}

QVariant CsvGridModel::data(const QModelIndex& index, int role) const
{
    // The index is a model row, hence the added 1: model row 0 reads grid row 1. An index past the
    // grid gets an empty value here, not an AppError.
    if (!index.isValid() || index.row() + 1 >= rows() || index.column() >= cols_)
        return {};
    const Cell& cell = cells_.at(index.row() + 1).at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::CheckStateRole:
        if (cell.check == Checked)
            return Qt::Checked;
        if (cell.check == Unchecked)
            return Qt::Unchecked;
        // With NoCheckBox the role has no value, which makes a standard Qt view draw no box at
        // all, not an unticked one.
        return {};
    default:
        return {};
    }
}

QVariant CsvGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and roles other than the text fall back to Qt's defaults, which number the
    // rows from 1, matching the grid row.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= cols_)
        return QAbstractTableModel::headerData(section, orientation, role);
    return cells_.at(0).at(section).text;
}

Qt::ItemFlags CsvGridModel::flags(const QModelIndex& index) const
{
    // Nothing is edited through the model: the check cells are toggled by the window's own code.
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace mvx
