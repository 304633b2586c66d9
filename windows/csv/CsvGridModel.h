#pragma once
// The cells of the CSV window's grid, numbered the way the window's code addresses them: row 0 is
// the header row, every further row one alias pair; columns are found by key. Each cell holds a text
// and a check state. The view shows rows 1 and up, with row 0 as its header; columns that are hidden
// here, and the widths set here (in twips), are applied by the view.
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace mvx {

class CsvGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Check states of a cell, as the grid control numbers them.
    enum CheckState : int { NoCheckBox = 0, Checked = 1, Unchecked = 2 };
    // Raised (as AppError) for a row or column outside the grid.
    static constexpr qint32 kInvalidCell = 381;

    explicit CsvGridModel(QObject* parent = nullptr);

    // Row and column counts; the header row counts as a row. Cutting rows drops their cells; new rows
    // and columns start empty. A grid has at least its header row.
    int rows() const { return int(cells_.size()); }
    void setRows(int rows);
    int cols() const { return cols_; }
    void setCols(int cols);
    // Empties every cell (texts and check states), the header row's too; rows, keys and layout stay.
    void clear();
    // Appends a row whose column 0 holds the text.
    void addItem(const QString& col0Text);
    // Appends a row that holds the texts (by column, column 0 first; columns past them stay empty)
    // and a checked check cell in checkCol, in one insertion: a view that shows the grid while rows
    // come lays each row out once, not once for every cell. Nothing is appended when a column is
    // outside the grid.
    void addFilledItem(const QStringList& texts, int checkCol);

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);

    // The current cell and its text.
    int row() const { return row_; }
    int col() const { return col_; }
    void setRow(int row);
    void setCol(int col);
    QString text() const { return textMatrix(row_, col_); }
    void setText(const QString& text) { setTextMatrix(row_, col_, text); }

    QString colKey(int col) const;
    void setColKey(int col, const QString& key);
    // The column with that key (exact), -1 when none has it.
    int colIndex(const QString& key) const;
    bool colHidden(int col) const;
    void setColHidden(int col, bool hidden);
    // Width in twips; -1 leaves the view's default.
    int colWidth(int col) const;
    void setColWidth(int col, int twips);

    int cellChecked(int row, int col) const;
    void setCellChecked(int row, int col, CheckState state);
    // Setting a boolean stores it as Checked or Unchecked.
    void setCellChecked(int row, int col, bool checked) { setCellChecked(row, col, checked ? Checked : Unchecked); }
    // The one toggle of a check cell: Checked becomes Unchecked, anything else Checked.
    void toggleCellChecked(int row, int col);

    // Qt model: one model row per data row (grid row = model row + 1); the header from row 0.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

Q_SIGNALS:
    // Keys, hidden columns or widths changed.
    void columnLayoutChanged();

private:
    struct Cell {
        QString text;
        int check = NoCheckBox;
    };
    void requireCell(int row, int col) const;
    void requireCol(int col) const;
    void cellChanged(int row, int col, int role);

    int cols_ = 0;
    QList<QList<Cell>> cells_;  // [row][col], row 0 the header
    QStringList keys_;
    QList<bool> hidden_;
    QList<int> widths_;
    int row_ = 0;
    int col_ = 0;
};

} // namespace mvx
