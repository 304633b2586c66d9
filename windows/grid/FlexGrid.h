#pragma once
// A grid bound to a recordset snapshot, with the members the windows use: columns found by key,
// hidden columns, picture and combo-list columns, sizing to contents, and whole-row selection of one
// or several rows that can be counted, listed in order and cleared.
//
// Rows and columns count from 0 over the data; the header is not a row.
#include "platform/recordset/Recordset.h"

#include <QHash>
#include <QStringList>
#include <QTableView>

namespace mvx {

class ImageList;
class RecordsetGridModel;

class FlexGrid : public QTableView {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);

    // Binds the grid to the recordset (kept by the caller) and shows its rows; nullptr unbinds.
    // Binding starts the columns afresh: headers from the field names, no keys, nothing hidden.
    void setDataSource(const platform::Recordset* rs);
    const platform::Recordset* dataSource() const { return source_; }
    // The field whose value tells the rows apart (an object id, a directory id).
    void setRowIdentityField(const QString& field) { identityField_ = field; }
    // Reads the bound recordset again. The selected rows that are still shown stay selected, found
    // by their place in the snapshot, as row numbers move when a filter hides rows; rows of another
    // snapshot are found by their identity only when it is neither empty nor shared, before or
    // after. No other row becomes selected. When that changes the selection, selChange is raised.
    void dataRefresh();
    // Empties the grid: no rows, no columns. The binding is dropped.
    void clear();
    // Repaints.
    void refresh();

    int rows() const;
    int cols() const;

    QString colKey(int col) const;
    void setColKey(int col, const QString& key);
    // The column with that key (exact), -1 when none has it.
    int colIndex(const QString& key) const;
    bool colHidden(int col) const;
    void setColHidden(int col, bool hidden);
    void setColImageList(int col, ImageList* images);
    void setColComboList(int col, const QString& list);
    QString colComboList(int col) const;
    QString headerText(int col) const;
    void setHeaderText(int col, const QString& text);
    // Sizes the columns from col1 to col2 (those that exist) to their contents and headers.
    void autoSize(int col1, int col2);

    // The stored value of a cell as text; what the cell shows may differ (pictures, combo names).
    QString textMatrix(int row, int col) const;
    QString displayText(int row, int col) const;

    int selectedRows() const;
    // The row number of the i-th selected row, in row order; -1 outside.
    int selectedRow(int i) const;
    bool isSelected(int row) const;
    // Deselects the selected rows whose identity field holds that value; an empty one names none.
    void deselectRowsOf(const QString& identity);
    void setIsSelected(int row, bool selected);

    RecordsetGridModel* gridModel() const { return model_; }

Q_SIGNALS:
    // The selection changed, by the user (mouse or keyboard) or by the program.
    void selChange();

private:
    void bind();
    int identityColumn() const;
    QList<int> selectedRowNumbers() const;
    // The snapshot places of the selected rows, in row order.
    QList<qsizetype> selectedRecords() const;
    // How many rows hold each identity.
    QHash<QString, int> identityCounts() const;
    // The identities of the selected rows that no other row shares, empty ones left out.
    QStringList selectedUniqueIdentities() const;
    void selectRecords(const QList<qsizetype>& records);
    void selectUniqueIdentities(const QStringList& identities);
    // Selects exactly these rows (in row order) and makes the first current.
    void selectRows(const QList<int>& rowNumbers);

    RecordsetGridModel* model_;
    const platform::Recordset* source_ = nullptr;
    QStringList keys_;
    QString identityField_;
    bool refilling_ = false;
};

} // namespace mvx
