#pragma once
// The CSV window's grid myGrid: a table of the model's data rows under its header row. A click on a
// check cell, or the space bar on one, is an edit of that cell: the window may cancel it before it
// starts (myGrid_BeforeEdit) and hears when it has ended (myGrid_AfterEdit). A double click reports
// myGrid_DblClick. The check cells are toggled only by the window's code, never by the view itself,
// so one gesture never toggles a cell twice.
//
// Rows are numbered as in the model: row 0 is the header, data rows from 1.
#include <QTableView>
#include <functional>

namespace mvx {

class CsvGridModel;

class CsvGridView : public QTableView {
    Q_OBJECT
public:
    explicit CsvGridView(CsvGridModel& grid, QWidget* parent = nullptr);

    CsvGridModel& grid() const { return grid_; }

    // The selection, by grid row.
    int selectedRows() const;
    // The grid row of the i-th selected row, in row order; -1 outside.
    int selectedRow(int i) const;
    bool isSelected(int row) const;
    void setIsSelected(int row, bool selected);

    // The view's rectangle of a grid cell (tests, and where a cell is shown).
    QRect cellRect(int row, int col) const;

    std::function<void()> onDblClick;
    std::function<void(int row, int col, bool& cancel)> onBeforeEdit;
    std::function<void(int row, int col)> onAfterEdit;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void applyColumnLayout();
    bool editCheckCell(int row, int col);

    CsvGridModel& grid_;
};

} // namespace mvx
