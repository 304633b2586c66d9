/*
 * Shows the grid model in a table view and turns clicks, keys and double clicks into onBeforeEdit,
 * onAfterEdit and onDblClick. A view row r is grid row r + 1, since the header is grid row 0, and
 * the methods convert on the way in and out. A mouse press or a new current index writes its row
 * and column into the model, so that handlers can read the current cell there. Edit attempts go
 * through edit(), which opens no editor: it toggles a check cell or just lets onBeforeEdit know.
 */
#include "windows/csv/CsvGridView.h"

#include "windows/csv/CsvGridModel.h"
#include "windows/csv/CsvMigrateLogic.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

namespace mvx {

namespace {
// A pixel is taken as 15 twips, which is 96 dpi; 300 twips give 20 pixels and 1250 give 83, the
// fraction dropped.
constexpr int px(int twips) { return twips / 15; }
}

CsvGridView::CsvGridView(CsvGridModel& grid, QWidget* parent) : QTableView(parent), grid_(grid)
{
    setModel(&grid_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    // The check column is narrower than the style's default minimum.
    horizontalHeader()->setMinimumSectionSize(1);
    connect(&grid_, &CsvGridModel::columnLayoutChanged, this, &CsvGridView::applyColumnLayout);
    connect(&grid_, &QAbstractItemModel::modelReset, this, &CsvGridView::applyColumnLayout);
    // Moving with the keys makes another cell current, as a click does.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (current.isValid()) {
            grid_.setRow(current.row() + 1);
            grid_.setCol(current.column());
        }
    });
    applyColumnLayout();
}

void CsvGridView::applyColumnLayout()
{
    for (int col = 0; col < grid_.cols(); ++col) {
        setColumnHidden(col, grid_.colHidden(col));
        // A negative width leaves the column at the width the view has.
        if (grid_.colWidth(col) >= 0)
            setColumnWidth(col, px(grid_.colWidth(col)));
    }
}

int CsvGridView::selectedRows() const
{
    return int(selectionModel()->selectedRows().size());
}

int CsvGridView::selectedRow(int i) const
{
    // Qt gives the rows in no promised order, hence the sort: view rows 4 and 1 become 2 and 5, so
    // i = 0 gives 2 and i = 2 gives -1.
    QList<int> rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.append(index.row() + 1);
    std::sort(rows.begin(), rows.end());
    return i >= 0 && i < rows.size() ? rows.at(i) : -1;
}

bool CsvGridView::isSelected(int row) const
{
    return row >= 1 && row < grid_.rows() && selectionModel()->isRowSelected(row - 1, QModelIndex());
}

void CsvGridView::setIsSelected(int row, bool selected)
{
    if (row < 1 || row >= grid_.rows())
        return;
    // Adds or removes this row and leaves the selection of the others alone; the Rows flag widens
    // column 0 to the whole row.
    selectionModel()->select(grid_.index(row - 1, 0), (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                         QItemSelectionModel::Rows);
}

QRect CsvGridView::cellRect(int row, int col) const
{
    return row >= 1 ? visualRect(grid_.index(row - 1, col)) : QRect();
}

void CsvGridView::mousePressEvent(QMouseEvent* event)
{
    // A press on the cell that is already current fires no currentChanged, yet the model may hold
    // row 0 after myGrid_AfterEdit, so the position is written here as well, ahead of the base
    // class.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        grid_.setRow(index.row() + 1);
        grid_.setCol(index.column());
    }
    QTableView::mousePressEvent(event);
}

void CsvGridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const bool onRow = indexAt(event->position().toPoint()).isValid();
    QTableView::mouseDoubleClickEvent(event);
    // Only a double click on a data row toggles: the space below the rows belongs to no row.
    if (event->button() == Qt::LeftButton && onRow && onDblClick)
        onDblClick();
}

bool CsvGridView::editCheckCell(int row, int col)
{
    // Nothing is toggled when the callback sets cancel, and onAfterEdit is then not called. True
    // tells the base class that the event was used as an edit.
    bool cancel = false;
    if (onBeforeEdit)
        onBeforeEdit(row, col, cancel);
    if (cancel)
        return false;
    grid_.toggleCellChecked(row, col);
    if (onAfterEdit)
        onAfterEdit(row, col);
    return true;
}

bool CsvGridView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    if (!index.isValid())
        return false;
    const int row = index.row() + 1;
    const int col = index.column();
    const bool onCheckCell = col == grid_.colIndex(kCheckColumnKey);
    if (event && event->type() == QEvent::MouseButtonRelease) {
        // The click that ends on a check cell edits it; a click elsewhere edits nothing.
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || !onCheckCell)
            return false;
        return editCheckCell(row, col);
    }
    if (event && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Arrow keys carry no text and Enter's carriage return is not printable, so moving about
        // the grid starts no edit.
        const bool startsEdit = key->key() == Qt::Key_Space || key->key() == Qt::Key_F2 ||
                                (!key->text().isEmpty() && key->text().at(0).isPrint());
        if (!startsEdit)
            return false;
        if (onCheckCell)
            return editCheckCell(row, col);
        // Typing into a text cell begins an edit that the window cancels.
        bool cancel = false;
        if (onBeforeEdit)
            onBeforeEdit(row, col, cancel);
        return false;
    }
    if (trigger == DoubleClicked && !onCheckCell) {
        bool cancel = false;
        if (onBeforeEdit)
            onBeforeEdit(row, col, cancel);
        return false;  // text cells never take an edit
    }
    // A double click on a check cell: its first click has edited it already.
    return false;
}

} // namespace mvx
