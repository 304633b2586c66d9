/*
 * Reads a comma-separated file line by line as bytes and picks the two alias fields out of each
 * line. The byte-order mark is examined once, when the reader gets its device, and decides how
 * text() decodes the lines afterwards. The header line has to be turned into column positions by
 * findAliasColumns first, since aliasPairOf needs them for the data lines. headerFault words the
 * reason when findAliasColumns refuses a header.
 */
#include "windows/csv/CsvFile.h"

#include "platform/files/RegularFile.h"
#include "platform/text/Ansi.h"

#include <limits>

namespace mvx {

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");
const QByteArray kUtf16LeMark("\xFF\xFE");
const QByteArray kUtf16BeMark("\xFE\xFF");

const QLatin1String kOndrelColumn("ondrel_alias");
const QLatin1String kMailColumn("mail_alias");

// The columns of the header as far as it names them; -1 where it does not.
CsvAliasColumns scanHeader(const QString& headerLine)
{
    CsvAliasColumns columns;
    const QStringList fields = splitCsvFields(headerLine);
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = trimBlanks(fields.at(i));
        // The test for a negative position lets the first matching field win. "Mail_Alias,
        // ondrel_alias" gives mailAlias 0 and ondrelAlias 1.
        if (columns.ondrelAlias < 0 && name.compare(kOndrelColumn, Qt::CaseInsensitive) == 0)
            columns.ondrelAlias = i;
        if (columns.mailAlias < 0 && name.compare(kMailColumn, Qt::CaseInsensitive) == 0)
            columns.mailAlias = i;
    }
    return columns;
}

} // namespace

bool CsvLineReader::open(const QString& path, QString* reason)
{
    // Drops the previous device first; device_ is set again only after a successful open, so a
    // failed one leaves the reader closed.
    close();
    file_.setFileName(path);
    if (!platform::openRegularFileForReading(file_, reason))
        return false;
    device_ = &file_;
    readByteOrderMark();
    return true;
}

void CsvLineReader::readByteOrderMark()
{
    encoding_ = CsvEncoding::Ansi;
    if (!isOpen())
        return;
    // peek leaves the bytes in the device, so a file without a mark loses nothing. A file of fewer
    // than three bytes gives a shorter array, which can still match a two-byte mark.
    const QByteArray start = device_->peek(kUtf8Mark.size());
    if (start == kUtf8Mark) {
        device_->skip(kUtf8Mark.size());
        encoding_ = CsvEncoding::Utf8;
    } else if (start.startsWith(kUtf16LeMark) || start.startsWith(kUtf16BeMark)) {
        // The mark is not skipped, and text() would decode such lines as ANSI, so a caller has to
        // look at encoding() before it uses them.
        encoding_ = CsvEncoding::Utf16;
    }
}

QString CsvLineReader::text(const QByteArray& line) const
{
    return encoding_ == CsvEncoding::Utf8 ? QString::fromUtf8(line) : platform::fromAnsi(line);
}

void CsvLineReader::close()
{
    file_.close();
    device_ = nullptr;
}

bool CsvLineReader::atEnd() const
{
    return !isOpen() || device_->atEnd();
}

// Works byte by byte because three kinds of line break are accepted. "a\r\n\r\nb" gives "a", an
// empty line and "b"; "a\n" gives one line, as nothing follows its break.
std::optional<QByteArray> CsvLineReader::readLine()
{
    if (atEnd())
        return std::nullopt;
    QByteArray line;
    char c = 0;
    while (device_->getChar(&c)) {
        if (c == '\n')
            return line;
        if (c == '\r') {
            char next = 0;
            // Only looks at the next byte: after a lone carriage return it already belongs to the
            // following line and must stay unread.
            if (device_->peek(&next, 1) == 1 && next == '\n')
                device_->getChar(&next);
            return line;
        }
        line.append(c);
    }
    // Stopped before the end: the device could not be read on.
    if (!device_->atEnd() && line.isEmpty())
        return std::nullopt;
    // A last line without a line break ends up here and counts like the others.
    return line;
}

qint32 CountCSVLines(const QString& strPath)
{
    CsvLineReader reader;
    if (!reader.open(strPath))
        return 0;
    qint32 count = 0;
    // An empty line is still a value, not nullopt, so it is counted and does not end the loop. The
    // limit keeps the counter from overflowing.
    while (reader.readLine() && count < std::numeric_limits<qint32>::max())
        ++count;
    reader.close();
    return count;
}

QStringList splitCsvFields(const QString& line)
{
    // An empty line has no field at all, not one empty field.
    if (line.isEmpty())
        return {};
    // Empty parts are kept so that positions match the header's: "a,,b" has three fields, with "b"
    // at index 2.
    return line.split(u',', Qt::KeepEmptyParts);
}

QString trimBlanks(const QString& field)
{
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && field.at(begin) == u' ')
        ++begin;
    // Stops at begin, so a field of spaces only becomes empty and the length below is never
    // negative.
    while (end > begin && field.at(end - 1) == u' ')
        --end;
    return field.mid(begin, end - begin);
}

std::optional<CsvAliasColumns> findAliasColumns(const QString& headerLine)
{
    if (headerLine.size() < 2)
        return std::nullopt;
    const CsvAliasColumns columns = scanHeader(headerLine);
    if (columns.ondrelAlias < 0 || columns.mailAlias < 0)
        return std::nullopt;
    return columns;
}

// Uses the same length limit and the same scan as findAliasColumns, so it returns an empty text
// exactly when that function finds both columns. A change to one rule has to be made in both.
QString headerFault(const QString& headerLine)
{
    if (headerLine.size() < 2)
        return QStringLiteral("the header is shorter than 2 characters");
    const CsvAliasColumns columns = scanHeader(headerLine);
    const auto quoted = [](QLatin1String name) { return u'"' + QString(name) + u'"'; };
    if (columns.ondrelAlias < 0 && columns.mailAlias < 0)
        return QStringLiteral("the header names neither the column ") + quoted(kOndrelColumn) +
               QStringLiteral(" nor the column ") + quoted(kMailColumn) + QStringLiteral(" (fields are separated by commas)");
    if (columns.ondrelAlias < 0)
        return QStringLiteral("the header does not name the column ") + quoted(kOndrelColumn);
    if (columns.mailAlias < 0)
        return QStringLiteral("the header does not name the column ") + quoted(kMailColumn);
    return QString();
}

std::optional<CsvAliasPair> aliasPairOf(const QString& line, const CsvAliasColumns& columns)
{
    const QStringList fields = splitCsvFields(line);
    // Both positions must be 0 or more, as findAliasColumns delivers them; -1 would pass this test
    // and then index outside the list. With positions 0 and 2, the line "x,y" gives the pair "x"
    // and an empty mail alias.
    const bool hasOndrel = columns.ondrelAlias < fields.size();
    const bool hasMail = columns.mailAlias < fields.size();
    if (!hasOndrel && !hasMail)
        return std::nullopt;
    CsvAliasPair pair;
    if (hasOndrel)
        pair.ondrelAlias = trimBlanks(fields.at(columns.ondrelAlias));
    if (hasMail)
        pair.mailAlias = trimBlanks(fields.at(columns.mailAlias));
    return pair;
}

} // namespace mvx
