#include "windows/csv/CsvFile.h"

#include <limits>

namespace mvx {

bool CsvLineReader::open(const QString& path)
{
    close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    device_ = &file_;
    return true;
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

std::optional<QByteArray> CsvLineReader::readLine()
{
    if (atEnd())
        return std::nullopt;
    QByteArray line;
    char c = 0;
    while (device_->getChar(&c)) {
        if (c == '\r') {
            char next = 0;
            if (device_->peek(&next, 1) == 1 && next == '\n')
                device_->getChar(&next);
            return line;
        }
        line.append(c);
    }
    // Stopped before the end: the device could not be read on.
    if (!device_->atEnd() && line.isEmpty())
        return std::nullopt;
    return line;
}

qint32 CountCSVLines(const QString& strPath)
{
    CsvLineReader reader;
    if (!reader.open(strPath))
        return 0;
    qint32 count = 0;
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
    return line.split(u',', Qt::KeepEmptyParts);
}

QString trimBlanks(const QString& field)
{
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && field.at(begin) == u' ')
        ++begin;
    while (end > begin && field.at(end - 1) == u' ')
        --end;
    return field.mid(begin, end - begin);
}

std::optional<CsvAliasColumns> findAliasColumns(const QString& headerLine)
{
    if (headerLine.size() < 2)
        return std::nullopt;
    CsvAliasColumns columns;
    const QStringList fields = splitCsvFields(headerLine);
    for (int i = 0; i < fields.size(); ++i) {
        const QString name = trimBlanks(fields.at(i));
        if (columns.ondrelAlias < 0 && name.compare(QLatin1String("ondrel_alias"), Qt::CaseInsensitive) == 0)
            columns.ondrelAlias = i;
        if (columns.mailAlias < 0 && name.compare(QLatin1String("mail_alias"), Qt::CaseInsensitive) == 0)
            columns.mailAlias = i;
    }
    if (columns.ondrelAlias < 0 || columns.mailAlias < 0)
        return std::nullopt;
    return columns;
}

std::optional<CsvAliasPair> aliasPairOf(const QString& line, const CsvAliasColumns& columns)
{
    const QStringList fields = splitCsvFields(line);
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
