#pragma once
// The CSV input file of a batch migration: ANSI text, a header line naming the columns "ondrel_alias"
// and "mail_alias", then one alias pair per line. Fields are split at every comma; there is no quoting.
// A line ends at a carriage return or a carriage-return/line-feed pair; a line feed alone stays
// inside the line.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <optional>

namespace mvx {

// Reads the lines of an 8-bit file, or of any readable device, one by one, as bytes.
class CsvLineReader {
public:
    CsvLineReader() = default;
    // Reads the device (open for reading, not owned).
    explicit CsvLineReader(QIODevice& device) : device_(&device) {}
    // False when the file cannot be opened for reading.
    bool open(const QString& path);
    void close();
    bool isOpen() const { return device_ && device_->isOpen(); }
    bool atEnd() const;
    // The next line without its line break; nullopt at the end or on a read failure.
    std::optional<QByteArray> readLine();

private:
    QFile file_;
    QIODevice* device_ = nullptr;
};

// The lines of the file, the header included; 0 for a missing, unreadable or empty file.
qint32 CountCSVLines(const QString& strPath);

// Where the two columns stand in the header.
struct CsvAliasColumns {
    int ondrelAlias = -1;
    int mailAlias = -1;
};

// The fields of a line, split at every comma; an empty line has none.
QStringList splitCsvFields(const QString& line);
// A field without its leading and trailing blanks (spaces only: tabs stay).
QString trimBlanks(const QString& field);

// The two columns of a header line: a field names a column when, without its surrounding blanks, it
// equals the name regardless of case; the first such field wins. nullopt when the line is shorter than
// 2 characters or either column is missing.
std::optional<CsvAliasColumns> findAliasColumns(const QString& headerLine);

struct CsvAliasPair {
    QString ondrelAlias;  // the subscriber to move
    QString mailAlias;    // the mail user that takes it over
};

// The pair of a data line; nullopt when the line has a field at neither column's position. A line with
// a field at one position only gives an empty alias for the other.
std::optional<CsvAliasPair> aliasPairOf(const QString& line, const CsvAliasColumns& columns);

} // namespace mvx
