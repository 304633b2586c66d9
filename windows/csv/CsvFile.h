#pragma once
// The CSV input file of a batch migration: ANSI text, a header line naming the columns "ondrel_alias"
// and "mail_alias", then one alias pair per line. Fields are split at every comma; there is no quoting.
// A line ends at a carriage return, a line feed or a carriage-return/line-feed pair, so files written
// on Windows and on Linux read alike. A UTF-8 byte-order mark is skipped and the file read as UTF-8.
#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <optional>

namespace mvx {

// How the text of the file is written, as its first bytes tell.
enum class CsvEncoding {
    Ansi,   // no byte-order mark: Windows-1252
    Utf8,   // a UTF-8 byte-order mark, which the reader skips
    Utf16,  // a UTF-16 byte-order mark: not a form the reader reads
};

// Reads the lines of an 8-bit file, or of any readable device, one by one, as bytes.
class CsvLineReader {
public:
    CsvLineReader() = default;
    // Reads the device (open for reading, not owned).
    explicit CsvLineReader(QIODevice& device) : device_(&device) { readByteOrderMark(); }
    // False when the path names no regular file that can be read (reason, when given, says why);
    // never waits on a FIFO or a device.
    bool open(const QString& path, QString* reason = nullptr);
    void close();
    bool isOpen() const { return device_ && device_->isOpen(); }
    bool atEnd() const;
    // The next line without its line break; nullopt at the end or on a read failure.
    std::optional<QByteArray> readLine();
    CsvEncoding encoding() const { return encoding_; }
    // A line as text, in the file's encoding.
    QString text(const QByteArray& line) const;
    // Why the last read stopped before the end of the file.
    QString errorString() const { return device_ ? device_->errorString() : QString(); }

private:
    void readByteOrderMark();

    QFile file_;
    QIODevice* device_ = nullptr;
    CsvEncoding encoding_ = CsvEncoding::Ansi;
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
// What keeps a header line from naming both columns, for the log; empty when it names them.
QString headerFault(const QString& headerLine);

struct CsvAliasPair {
    QString ondrelAlias;  // the subscriber to move
    QString mailAlias;    // the mail user that takes it over
};

// The pair of a data line; nullopt when the line has a field at neither column's position. A line with
// a field at one position only gives an empty alias for the other.
std::optional<CsvAliasPair> aliasPairOf(const QString& line, const CsvAliasColumns& columns);

} // namespace mvx
