/*
 * Loads a CSV file of alias pairs into the grid and handles the grid's check cells and the choice
 * of the file. A load counts the lines for the progress bar, empties the grid, sets its columns up
 * again and lets ValidateCSV read the file: the header tells where the two aliases stand, and each
 * pair found goes through AddToGrid to the verifier, which adds the row. The busy count, raised
 * for the length of a load, and otherWork(), which all instances share, keep a second load from
 * starting meanwhile.
 */
#include "windows/csv/CsvMigrateLogic.h"

#include "support/common/AppError.h"
#include "support/log/Log.h"
#include "support/prompt/Prompt.h"
#include "support/status/StatusWindow.h"
#include "support/status/frmStatus.h"
#include "windows/csv/CsvFile.h"

#include <limits>

namespace mvx {

namespace {

QString tag(const char* procedure)
{
    return QStringLiteral("[frmCSVMigrate]") + QLatin1String(procedure);
}

std::function<bool()>& otherWork()
{
    static std::function<bool()> running;
    return running;
}

void message(const QString& text)
{
    PromptRequest request;
    request.text = text;
    request.buttons = PromptButtons::Ok;
    prompt().ask(request);
}

struct ShownColumn {
    int col;
    int twips;
};
// These five columns are what the user sees; the other 16 stay hidden. Widths are in twips.
constexpr ShownColumn kShownColumns[] = {
    {csvcol::OndrelDisplayName, 1500}, {csvcol::OndrelAlias, 1250}, {csvcol::Check, 300},
    {csvcol::MailDisplayName, 1500},   {csvcol::MailAlias, 1250},
};

} // namespace

const QStringList& csvGridColumnKeys()
{
    // The position in the list is the column number, so the order has to agree with the csvcol
    // constants: the check key stands at index 12.
    static const QStringList keys = {
        QStringLiteral("SubscriberTypeImage"),
        QStringLiteral("Ondrel DirectoryID"),
        QStringLiteral("Ondrel SubscriberObjectID"),
        QStringLiteral("Ondrel DisplayName"),
        QStringLiteral("Ondrel Alias"),
        QStringLiteral("Ondrel FirstName"),
        QStringLiteral("Ondrel LastName"),
        QStringLiteral("Ondrel Extension"),
        QStringLiteral("Ondrel CallHandlerObjectID"),
        QStringLiteral("Ondrel SubscriberType"),
        QStringLiteral("Ondrel MailboxDN"),
        QStringLiteral("Ondrel HomeServer"),
        kCheckColumnKey,
        QStringLiteral("Mail DirectoryID"),
        QStringLiteral("Mail DisplayName"),
        QStringLiteral("Mail Alias"),
        QStringLiteral("Mail FirstName"),
        QStringLiteral("Mail LastName"),
        QStringLiteral("Mail Extension"),
        QStringLiteral("Mail MailboxDN"),
        QStringLiteral("Mail HomeServer"),
    };
    return keys;
}

CsvMigrateLogic::CsvMigrateLogic(CsvGridModel& grid, CsvFormControls& controls, CsvRowVerifier verifier,
                                 StatusWindow* status, QObject* parent)
    : QObject(parent), grid_(grid), controls_(controls), verifier_(std::move(verifier)), status_(status)
{
}

StatusWindow& CsvMigrateLogic::status()
{
    return status_ ? *status_ : static_cast<StatusWindow&>(frmStatus());
}

void CsvMigrateLogic::setOtherWorkRunning(std::function<bool()> running)
{
    otherWork() = std::move(running);
}

bool CsvMigrateLogic::otherWorkRunning()
{
    // An empty std::function throws when called, so it is tested first; with none installed the
    // answer is false.
    return otherWork() && otherWork()();
}

bool CsvMigrateLogic::mayStartWork() const
{
    return !isBusy() && !otherWorkRunning();
}

void CsvMigrateLogic::endBusy()
{
    // With two nested scopes the first to end takes the count from 2 to 1 and stays silent; idle
    // goes out on the step to 0. This runs in BusyScope's destructor, so an exception from a
    // directly connected slot would end the program.
    if (--busy_ == 0)
        Q_EMIT idle();
}

void CsvMigrateLogic::Form_Load()
{
    // Rows and columns have to exist before setupGridColumns writes the header texts into row 0.
    grid_.setRows(1);
    grid_.setCols(csvcol::Count);
    setupGridColumns();
}

void CsvMigrateLogic::setupGridColumns()
{
    ProcScope scope(tag("setupGridColumns"));
    try {
        const QStringList& keys = csvGridColumnKeys();
        for (int col = 1; col < keys.size(); ++col)
            grid_.setTextMatrix(0, col, keys.at(col));
        for (int col = 0; col < keys.size(); ++col)
            grid_.setColKey(col, keys.at(col));
        // All columns are hidden first and the shown ones revealed after, so a repeated call ends
        // in the same state.
        for (int col = 0; col < keys.size(); ++col)
            grid_.setColHidden(col, true);
        for (const ShownColumn& shown : kShownColumns) {
            grid_.setColHidden(shown.col, false);
            grid_.setColWidth(shown.col, shown.twips);
        }
    } catch (const AppError& e) {
        scope.logError(e);
        message(QString::number(e.number()));
    }
}

void CsvMigrateLogic::cmdSelectAll_Click()
{
    const int check = grid_.colIndex(kCheckColumnKey);
    for (int row = 1; row < grid_.rows(); ++row)
        grid_.setCellChecked(row, check, true);
}

void CsvMigrateLogic::cmdClearAll_Click()
{
    const int check = grid_.colIndex(kCheckColumnKey);
    for (int row = 1; row < grid_.rows(); ++row)
        grid_.setCellChecked(row, check, CsvGridModel::Unchecked);
}

void CsvMigrateLogic::myGrid_DblClick()
{
    // Row 0 is the header, or the position myGrid_AfterEdit leaves behind. Whichever column from 2
    // on is current, it is the check column that toggles.
    if (grid_.row() > 0 && grid_.col() > 1)
        grid_.toggleCellChecked(grid_.row(), grid_.colIndex(kCheckColumnKey));
}

void CsvMigrateLogic::myGrid_BeforeEdit(int row, int col, bool& cancel)
{
    if (col != grid_.colIndex(kCheckColumnKey))
        cancel = true;
}

void CsvMigrateLogic::myGrid_AfterEdit(int row, int col)
{
    // On a double click on a check cell the first click edits the cell; with row 0 current, the
    // myGrid_DblClick that follows finds no data row and does not toggle it back.
    grid_.setRow(0);
    grid_.setCol(0);
}

void CsvMigrateLogic::cmdBrowse_Click()
{
    ProcScope scope(tag("cmdBrowse_Click"));
    const QString remembered = controls_.csvPath();
    OpenFileRequest request;
    request.title = QStringLiteral("myLoadString(S48_Select_Location_of_)");
    request.filter = QStringLiteral("Comma-separated values (*.csv) | *.csv");
    const std::optional<QString> chosen = controls_.showOpenDialog(request);
    if (!chosen)
        return;
    if (chosen->size() < 4) {
        message(QStringLiteral("myLoadString(S26_Invalid_file_name)"));
        controls_.setCsvPath(remembered);
        return;
    }
    controls_.setCsvPath(*chosen);
    controls_.setLoadEnabled(true);
}

bool CsvMigrateLogic::cmdLoad_Click()
{
    // Asked before BusyScope raises the count, which would make this load refuse itself.
    if (!mayStartWork())
        return false;
    BusyScope busy(*this);
    ProcScope scope(tag("cmdLoad_Click"));
    StatusWindow& window = status();
    window.setStatus(QStringLiteral("Please wait while the CSV data is validated..."));
    window.displayStatus(statusProgressBar);
    window.progressBar().setMin(0);
    window.progressBar().setMax(CountCSVLines(controls_.csvPath()));
    // The old rows go before the file is opened, so a file that is then refused leaves an empty
    // grid, not the rows of an earlier load. True is returned then too: it says that the load ran,
    // not that rows came in.
    grid_.clear();
    grid_.setRows(1);
    setupGridColumns();
    ValidateCSV();
    window.hideStatus();
    return true;
}

qint32 CsvMigrateLogic::CountCSVLines(const QString& strPath) const
{
    // Without the qualifier the name would mean this member, which would call itself without end.
    return mvx::CountCSVLines(strPath);
}

bool CsvMigrateLogic::AddToGrid(const classSubData& objSub, const classSubData& objNonSub)
{
    return verifier_.AddToGrid(objSub, objNonSub, grid_);
}

void CsvMigrateLogic::ValidateCSV()
{
    ProcScope scope(tag("ValidateCSV"));
    controls_.setHourglass(true);
    // The destructor puts the pointer back on every way out, the early returns included.
    struct Pointer {
        CsvFormControls& controls;
        ~Pointer() { controls.setHourglass(false); }
    } pointer{controls_};

    const QString path = controls_.csvPath();
    const QString named = QStringLiteral("[") + path + QStringLiteral("]");
    CsvLineReader reader;
    QString reason;
    if (!reader.open(path, &reason)) {
        const QString text = QStringLiteral("Unable to open the CSV file ") + named + QStringLiteral(": ") + reason + u'.';
        scope.log(text, lvlError);
        message(text);
        return;
    }
    // A file that is refused says where and why in the log; the message stays the short one.
    const auto formatError = [&](const QString& fault) {
        scope.log(QStringLiteral("Error in CSV File Format: ") + named + QStringLiteral(" line 1: ") + fault + u'.', lvlError);
        message(QStringLiteral("Error in CSV File Format"));
        reader.close();
    };
    if (reader.encoding() == CsvEncoding::Utf16)
        return formatError(QStringLiteral("the file is UTF-16 text; it must be ANSI (Windows-1252) or UTF-8"));
    const std::optional<QByteArray> header = reader.readLine();
    if (!header)
        return formatError(QStringLiteral("the file is empty"));
    const QString headerText = reader.text(*header);
    const std::optional<CsvAliasColumns> columns = findAliasColumns(headerText);
    if (!columns)
        return formatError(headerFault(headerText));

    // Only the aliases are set here; the verifier looks up everything else.
    classSubData objSub;
    classSubData objNonSub;
    StatusProgressBar& bar = status().progressBar();
    qint16 counter = 0;  // the bar stops at the counter's limit; the reading goes on
    qint64 lineNumber = 1;
    while (!reader.atEnd()) {
        bar.setValue(counter);
        // In a file of 40000 lines the bar stays at 32767, while lineNumber goes on counting for
        // the log. That one starts at the header's 1, so the first data line is reported as 2.
        if (counter < std::numeric_limits<qint16>::max())
            ++counter;
        ++lineNumber;
        const std::optional<QByteArray> line = reader.readLine();
        if (!line) {
            // A file that cannot be read on gives no line to act on; the rows so far stay.
            scope.log(QStringLiteral("Unable to read the CSV file ") + named + QStringLiteral(" at line ") +
                          QString::number(lineNumber) + QStringLiteral(": ") + reader.errorString() + u'.',
                      lvlError);
            break;
        }
        const std::optional<CsvAliasPair> pair = aliasPairOf(reader.text(*line), *columns);
        // A line that yields no pair is passed over without a message.
        if (!pair)
            continue;
        objSub.strAlias = pair->ondrelAlias;
        objNonSub.strAlias = pair->mailAlias;
        if (AddToGrid(objSub, objNonSub)) {
            controls_.setMigrateEnabled(true);
            controls_.setSelectAllEnabled(true);
            controls_.setClearAllEnabled(true);
            continue;
        }
        // Ok goes on with the next line, Cancel ends the reading; the rows added so far stay in
        // either case.
        PromptRequest request;
        request.text = QStringLiteral("ERROR: Unable  to verify ONDREL_ALIAS [") + pair->ondrelAlias +
                       QStringLiteral("] with MAIL_ALIAS [") + pair->mailAlias + QStringLiteral("].");
        request.buttons = PromptButtons::OkCancel;
        request.defaultAnswer = PromptAnswer::Ok;
        if (prompt().ask(request) == PromptAnswer::Cancel)
            break;
    }
    reader.close();
}

} // namespace mvx
