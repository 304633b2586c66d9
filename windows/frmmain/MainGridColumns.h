#pragma once
// The columns of the main window's two grids as tables: key, header, width and visibility of each
// column, in the recordset's order. One routine writes a table onto its grid, after every fill, View
// change, move and language switch.
#include <QList>
#include <QString>

namespace mvx {

class FlexGrid;
class ImageList;

struct GridColumn {
    enum class Header {
        FieldName,  // left as the recordset names the field
        Fixed,      // text, the same in every language
        Localised,  // textId in the current language
        English,    // textId from the built-in English table, in every language
    };
    QString key;
    Header header = Header::FieldName;
    int textId = 0;
    QString text;
    bool hidden = false;
    bool autoSize = false;
    // The cell's number picks an icon of the subscriber-type image list.
    bool pictures = false;
    // Text id of the combo list that names the cell's number; 0 for none.
    int comboListId = 0;
};

// gridSubscribers: the subscriber query's 12 columns.
const QList<GridColumn>& subscriberGridColumns();
// gridNonSubscribers: the 9 columns of the mail-user table.
const QList<GridColumn>& nonSubscriberGridColumns();

// Writes the table onto the grid: pictures, combo lists and headers, then the sizes, the keys and the
// hidden columns. Columns past the table stay hidden.
void setUpGridColumns(FlexGrid& grid, const QList<GridColumn>& columns, ImageList* subscriberTypeImages);

} // namespace mvx
