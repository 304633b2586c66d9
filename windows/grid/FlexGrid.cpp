/*
 * Shows a recordset in a table view and carries the user's row selection across refills. The grid
 * keeps only a pointer to the caller's recordset, so that object must outlive the binding. Both a
 * new binding and a refresh go through bind(), which hands the recordset to the model and resets
 * the columns. A refresh first notes what is selected, binds, then selects again by place in the
 * snapshot or by unique identity. Cell texts, headers, pictures and combo lists are passed on to
 * the model, while column keys and the identity field are held here.
 */
#include "windows/grid/FlexGrid.h"

#include "windows/grid/RecordsetGridModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSet>
#include <algorithm>

namespace mvx {

FlexGrid::FlexGrid(QWidget* parent) : QTableView(parent), model_(new RecordsetGridModel(this))
{
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Every row has the same height, so a long list lays out at once.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    // This must follow setModel(), which gives the view a new selection model; a connection made
    // earlier would listen to the old one. While refilling_ is set the signal is held back, so
    // dataRefresh() can decide once at its end.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!refilling_)
            Q_EMIT selChange();
    });
}

// Runs for a refresh too, so column keys and hidden columns have to be set again after each call.
// The keys are sized only after the model has its recordset, because the column count comes from
// there.
void FlexGrid::bind()
{
    keys_.clear();
    model_->setRecordset(source_ ? *source_ : platform::Recordset());
    keys_.resize(model_->columnCount());
    for (int c = 0; c < model_->columnCount(); ++c)
        setColumnHidden(c, false);
}

void FlexGrid::setDataSource(const platform::Recordset* rs)
{
    source_ = rs;
    bind();
}

void FlexGrid::dataRefresh()
{
    // A model reset drops the selection without a word: take it and give it back.
    const QList<qsizetype> recordsBefore = selectedRecords();
    // Compared before bind(), which gives the model the new recordset. A snapshot number of 0
    // never counts as the same.
    const bool sameSnapshot = source_ && model_->snapshot() != 0 && source_->snapshot() == model_->snapshot();
    const QStringList uniqueBefore = sameSnapshot ? QStringList() : selectedUniqueIdentities();
    refilling_ = true;
    bind();
    if (sameSnapshot)
        selectRecords(recordsBefore);
    else
        selectUniqueIdentities(uniqueBefore);
    refilling_ = false;
    // Within one snapshot the places can be compared: with records 2 and 5 selected and 5 now
    // filtered out, [2] differs from [2, 5] and the signal goes out. Places in different snapshots
    // are not comparable, so there any selection before or after is enough.
    if (sameSnapshot ? selectedRecords() != recordsBefore : !recordsBefore.isEmpty() || selectedRows() > 0)
        Q_EMIT selChange();
}

// Looked up at each call, since a new binding can move or drop the field. Returns -1 when no field
// is set or no column matches; callers then do without identities.
int FlexGrid::identityColumn() const
{
    if (identityField_.isEmpty())
        return -1;
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (model_->fieldName(c).compare(identityField_, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}

QList<int> FlexGrid::selectedRowNumbers() const
{
    QList<int> rowNumbers;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rowNumbers.append(index.row());
    // Qt promises no order for selectedRows(), while selectRows() and selectedRow() depend on
    // ascending numbers.
    std::sort(rowNumbers.begin(), rowNumbers.end());
    return rowNumbers;
}

QList<qsizetype> FlexGrid::selectedRecords() const
{
    QList<qsizetype> records;
    for (int row : selectedRowNumbers())
        records.append(model_->recordNumber(row));
    return records;
}

QHash<QString, int> FlexGrid::identityCounts() const
{
    QHash<QString, int> counts;
    const int col = identityColumn();
    for (int row = 0; col >= 0 && row < rows(); ++row)
        ++counts[textMatrix(row, col)];
    return counts;
}

QStringList FlexGrid::selectedUniqueIdentities() const
{
    QStringList identities;
    const int col = identityColumn();
    const QList<int> selected = selectedRowNumbers();
    if (col < 0 || selected.isEmpty())
        return identities;
    const QHash<QString, int> counts = identityCounts();
    for (int row : selected) {
        const QString identity = textMatrix(row, col);
        // An identity shared by two rows could bring back the wrong one, so it is left out here
        // and checked again in the new rows.
        if (!identity.isEmpty() && counts.value(identity) == 1)
            identities.append(identity);
    }
    return identities;
}

void FlexGrid::selectRecords(const QList<qsizetype>& records)
{
    if (records.isEmpty())
        return;
    const QSet<qsizetype> wanted(records.cbegin(), records.cend());
    QList<int> rowNumbers;
    for (int row = 0; row < rows(); ++row) {
        if (wanted.contains(model_->recordNumber(row)))
            rowNumbers.append(row);
    }
    selectRows(rowNumbers);
}

void FlexGrid::selectUniqueIdentities(const QStringList& identities)
{
    const int col = identityColumn();
    if (col < 0 || identities.isEmpty())
        return;
    const QSet<QString> wanted(identities.cbegin(), identities.cend());
    const QHash<QString, int> counts = identityCounts();
    QList<int> rowNumbers;
    for (int row = 0; row < rows(); ++row) {
        const QString identity = textMatrix(row, col);
        if (wanted.contains(identity) && counts.value(identity) == 1)
            rowNumbers.append(row);
    }
    selectRows(rowNumbers);
}

// Needs ascending row numbers. An empty list changes nothing, it does not clear the selection.
void FlexGrid::selectRows(const QList<int>& rowNumbers)
{
    if (rowNumbers.isEmpty())
        return;
    // One range for each run of neighbouring rows, so a large selection stays cheap.
    QItemSelection selection;
    int runStart = rowNumbers.first();
    // The loop goes one step past the end to close the last run. Rows 2, 3, 4, 7 give the range 2
    // to 4 when i is 3, then 7 to 7 when i is 4.
    for (int i = 1; i <= rowNumbers.size(); ++i) {
        if (i < rowNumbers.size() && rowNumbers[i] == rowNumbers[i - 1] + 1)
            continue;
        selection.select(model_->index(runStart, 0), model_->index(rowNumbers[i - 1], 0));
        if (i < rowNumbers.size())
            runStart = rowNumbers[i];
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves the current cell without touching the selection just made.
    selectionModel()->setCurrentIndex(model_->index(rowNumbers.first(), 0), QItemSelectionModel::NoUpdate);
}

void FlexGrid::clear()
{
    source_ = nullptr;
    bind();
}

void FlexGrid::refresh()
{
    viewport()->update();
    horizontalHeader()->viewport()->update();
}

int FlexGrid::rows() const { return model_->rowCount(); }
int FlexGrid::cols() const { return model_->columnCount(); }

QString FlexGrid::colKey(int col) const { return keys_.value(col); }

void FlexGrid::setColKey(int col, const QString& key)
{
    if (col >= 0 && col < keys_.size())
        keys_[col] = key;
}

// When several columns share a key the first wins; an empty key finds the first column that has
// none.
int FlexGrid::colIndex(const QString& key) const
{
    return int(keys_.indexOf(key));
}

bool FlexGrid::colHidden(int col) const { return isColumnHidden(col); }

void FlexGrid::setColHidden(int col, bool hidden)
{
    if (col >= 0 && col < cols())
        setColumnHidden(col, hidden);
}

void FlexGrid::setColImageList(int col, ImageList* images) { model_->setImageList(col, images); }
void FlexGrid::setColComboList(int col, const QString& list) { model_->setComboList(col, list); }
QString FlexGrid::colComboList(int col) const { return model_->comboList(col); }

QString FlexGrid::headerText(int col) const
{
    return model_->headerData(col, Qt::Horizontal).toString();
}

void FlexGrid::setHeaderText(int col, const QString& text)
{
    model_->setHeaderData(col, Qt::Horizontal, text);
}

void FlexGrid::autoSize(int col1, int col2)
{
    for (int c = qMax(0, col1); c <= col2 && c < cols(); ++c)
        resizeColumnToContents(c);
}

QString FlexGrid::textMatrix(int row, int col) const { return model_->textMatrix(row, col); }
QString FlexGrid::displayText(int row, int col) const { return model_->displayText(row, col); }

int FlexGrid::selectedRows() const
{
    return int(selectionModel()->selectedRows().size());
}

// Collects and sorts the selection at every call, so the positions shift once a row is deselected.
int FlexGrid::selectedRow(int i) const
{
    const QList<int> rowNumbers = selectedRowNumbers();
    return i >= 0 && i < rowNumbers.size() ? rowNumbers[i] : -1;
}

bool FlexGrid::isSelected(int row) const
{
    return row >= 0 && row < rows() && selectionModel()->isRowSelected(row, QModelIndex());
}

void FlexGrid::deselectRowsOf(const QString& identity)
{
    const int col = identityColumn();
    if (col < 0 || identity.isEmpty())
        return;
    // Walks a list taken beforehand, so deselecting does not disturb the loop. Each row deselected
    // raises selChange separately.
    for (int row : selectedRowNumbers()) {
        if (textMatrix(row, col) == identity)
            setIsSelected(row, false);
    }
}

void FlexGrid::setIsSelected(int row, bool selected)
{
    if (row < 0 || row >= rows())
        return;
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
}

} // namespace mvx
