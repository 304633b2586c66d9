/*
 * Describes the main window's two grids as lists of GridColumn and writes such a list onto a grid.
 * A column's place in the list is its number in the grid, so the order must match the data the
 * grid is filled with. The lists hold text ids instead of localised texts, so setUpGridColumns()
 * can run again after a language switch.
 */
#include "windows/frmmain/MainGridColumns.h"

#include "resources/strings/EnglishStrings.h"
#include "support/localize/modLocalize.h"
#include "windows/grid/FlexGrid.h"

namespace mvx {

namespace {

using H = GridColumn::Header;

// Single bits, to be combined with |.
enum ColumnFlag { Hidden = 1, AutoSize = 2, Pictures = 4 };

// Each flag test becomes a bool: Hidden | AutoSize is 3, which sets hidden and autoSize and leaves
// pictures false.
GridColumn column(const char* key, H header, int flags, int textId = 0, const char* text = "", int comboListId = 0)
{
    GridColumn c;
    c.key = QLatin1String(key);
    c.header = header;
    c.textId = textId;
    c.text = QLatin1String(text);
    c.hidden = flags & Hidden;
    c.autoSize = flags & AutoSize;
    c.pictures = flags & Pictures;
    c.comboListId = comboListId;
    return c;
}

QString headerText(const GridColumn& c)
{
    switch (c.header) {
    case H::Fixed: return c.text;
    case H::Localised: return myLoadResString(c.textId);
    // An id missing from the English table gives an empty header.
    case H::English: return englishText(c.textId).value_or(QString());
    case H::FieldName: break;
    }
    return QString();
}

// The columns both grids begin with: the type's picture, then the person's names and extension.
QList<GridColumn> personColumns()
{
    return {
        column("SubscriberTypeImage", H::Fixed, AutoSize | Pictures),
        column("Alias", H::Localised, AutoSize, 1016),
        column("DisplayName", H::Localised, AutoSize, 1022),
        column("FirstName", H::Localised, AutoSize, 1030),
        column("LastName", H::Localised, AutoSize, 1033),
        column("Extension", H::Localised, AutoSize, 1028),
    };
}

} // namespace

// Built once, at the first call. The person columns take 0 to 5, so SubscriberType is column 6 and
// HomeServer column 10.
const QList<GridColumn>& subscriberGridColumns()
{
    static const QList<GridColumn> columns = personColumns() + QList<GridColumn>{
        // The cell keeps the type's number; the combo list 1073 shows its name.
        column("SubscriberType", H::Localised, AutoSize, 1072, "", 1073),
        column("DirectoryID", H::FieldName, Hidden | AutoSize),
        column("SubscriberObjectID", H::FieldName, Hidden),
        column("CallHandlerObjectID", H::FieldName, Hidden),
        // "Mail Server" stays English in every language; it keeps its width.
        column("HomeServer", H::English, 0, 1099),
        column("MailboxDN", H::FieldName, Hidden),
    };
    return columns;
}

// HomeServer is column 7 here, unlike in the subscriber grid, so code serving both grids should go
// by key and not by number.
const QList<GridColumn>& nonSubscriberGridColumns()
{
    static const QList<GridColumn> columns = personColumns() + QList<GridColumn>{
        column("DirectoryID", H::Fixed, Hidden | AutoSize, 0, "DirectoryID"),
        column("HomeServer", H::English, 0, 1099),
        column("MailboxDN", H::Fixed, Hidden, 0, "MailboxDN"),
    };
    return columns;
}

void setUpGridColumns(FlexGrid& grid, const QList<GridColumn>& columns, ImageList* subscriberTypeImages)
{
    const int n = int(columns.size());
    for (int c = 0; c < n; ++c) {
        const GridColumn& spec = columns[c];
        // Pictures and combo lists are set before the sizing pass, since they change what the
        // cells show.
        if (spec.pictures)
            grid.setColImageList(c, subscriberTypeImages);
        if (spec.comboListId != 0)
            grid.setColComboList(c, myLoadResString(spec.comboListId));
        // headerText() returns an empty string for FieldName, which would wipe out the name the
        // recordset gave the column.
        if (spec.header != H::FieldName)
            grid.setHeaderText(c, headerText(spec));
    }
    // Sized once every header is written, so a header counts in its column's width.
    for (int c = 0; c < n; ++c) {
        if (columns[c].autoSize)
            grid.autoSize(c, c);
    }
    for (int c = 0; c < n; ++c)
        grid.setColKey(c, columns[c].key);
    // Covers the grid's own columns, not just the table's. c >= n is tested first, so columns is
    // never read past its end: with a table of 9 and a grid of 12, columns 9 to 11 are hidden.
    for (int c = 0; c < grid.cols(); ++c)
        grid.setColHidden(c, c >= n || columns[c].hidden);
}

} // namespace mvx
