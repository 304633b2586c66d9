#include "windows/grid/FlexGrid.h"

#include "windows/grid/RecordsetGridModel.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>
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
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!refilling_)
            Q_EMIT selChange();
    });
}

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
    // A model reset drops the selection without a word: take it by identity and give it back.
    const QStringList before = selectedIdentities();
    const int countBefore = selectedRows();
    refilling_ = true;
    bind();
    selectRowsOf(before);
    refilling_ = false;
    if (selectedRows() != countBefore || selectedIdentities() != before)
        Q_EMIT selChange();
}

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

QStringList FlexGrid::selectedIdentities() const
{
    QStringList identities;
    const int col = identityColumn();
    if (col < 0)
        return identities;
    QList<int> rowNumbers;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rowNumbers.append(index.row());
    std::sort(rowNumbers.begin(), rowNumbers.end());
    for (int row : rowNumbers)
        identities.append(textMatrix(row, col));
    return identities;
}

void FlexGrid::selectRowsOf(const QStringList& identities)
{
    const int col = identityColumn();
    if (col < 0 || identities.isEmpty())
        return;
    const QSet<QString> wanted(identities.cbegin(), identities.cend());
    // One range for each run of neighbouring rows, so a large selection stays cheap.
    QItemSelection selection;
    int first = -1;
    int runStart = -1;
    for (int row = 0; row <= rows(); ++row) {
        const bool keep = row < rows() && wanted.contains(textMatrix(row, col));
        if (keep && runStart < 0)
            runStart = row;
        if (!keep && runStart >= 0) {
            selection.select(model_->index(runStart, 0), model_->index(row - 1, 0));
            runStart = -1;
        }
        if (keep && first < 0)
            first = row;
    }
    if (first < 0)
        return;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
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

int FlexGrid::selectedRow(int i) const
{
    QList<int> rowNumbers;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rowNumbers.append(index.row());
    std::sort(rowNumbers.begin(), rowNumbers.end());
    return i >= 0 && i < rowNumbers.size() ? rowNumbers[i] : -1;
}

bool FlexGrid::isSelected(int row) const
{
    return row >= 0 && row < rows() && selectionModel()->isRowSelected(row, QModelIndex());
}

int FlexGrid::rowOf(const QString& identity) const
{
    const int col = identityColumn();
    for (int row = 0; col >= 0 && row < rows(); ++row) {
        if (textMatrix(row, col) == identity)
            return row;
    }
    return -1;
}

void FlexGrid::setIsSelected(int row, bool selected)
{
    if (row < 0 || row >= rows())
        return;
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->select(index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                        QItemSelectionModel::Rows);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        Q_EMIT gridClicked();
}

} // namespace mvx
