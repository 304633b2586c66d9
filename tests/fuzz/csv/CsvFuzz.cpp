// The CSV input file: any bytes split into lines that hold no line break and rebuild the input behind
// a UTF-8 byte-order mark, if any; a header that names both columns or is refused with a reason, and
// data lines whose aliases are fields of the line.
#include "windows/csv/CsvFile.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(input);
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    mvx::CsvLineReader reader(buffer);
    QList<QByteArray> lines;
    while (!reader.atEnd()) {
        const std::optional<QByteArray> line = reader.readLine();
        if (!line)
            std::abort();  // a buffer never fails to read on
        if (line->contains('\r') || line->contains('\n') || qsizetype(lines.size()) > input.size())
            std::abort();
        lines << *line;
    }
    // The mark, the lines and their breaks are the input: each break is CR, LF or CR LF, the last may
    // be missing.
    const bool marked = input.startsWith("\xEF\xBB\xBF");
    if (marked != (reader.encoding() == mvx::CsvEncoding::Utf8))
        std::abort();
    qsizetype at = marked ? 3 : 0;
    for (const QByteArray& line : lines) {
        if (input.mid(at, line.size()) != line)
            std::abort();
        at += line.size();
        if (at < input.size()) {
            const char brk = input.at(at);
            if (brk != '\r' && brk != '\n')
                std::abort();
            ++at;
            if (brk == '\r' && at < input.size() && input.at(at) == '\n')
                ++at;
        }
    }
    if (at != input.size())
        std::abort();

    if (lines.isEmpty())
        return 0;
    const QString headerLine = reader.text(lines.first());
    const std::optional<mvx::CsvAliasColumns> columns = mvx::findAliasColumns(headerLine);
    if (columns.has_value() != mvx::headerFault(headerLine).isEmpty())
        std::abort();
    if (!columns)
        return 0;
    const QStringList header = mvx::splitCsvFields(headerLine);
    if (mvx::trimBlanks(header.value(columns->ondrelAlias)).compare(QLatin1String("ondrel_alias"), Qt::CaseInsensitive) != 0 ||
        mvx::trimBlanks(header.value(columns->mailAlias)).compare(QLatin1String("mail_alias"), Qt::CaseInsensitive) != 0)
        std::abort();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = reader.text(lines.at(i));
        const std::optional<mvx::CsvAliasPair> pair = mvx::aliasPairOf(line, *columns);
        if (!pair)
            continue;
        const QStringList fields = mvx::splitCsvFields(line);
        for (const QString& alias : {pair->ondrelAlias, pair->mailAlias}) {
            if (alias.contains(u',') || alias.startsWith(u' ') || alias.endsWith(u' '))
                std::abort();
        }
        if (pair->ondrelAlias != mvx::trimBlanks(fields.value(columns->ondrelAlias)) ||
            pair->mailAlias != mvx::trimBlanks(fields.value(columns->mailAlias)))
            std::abort();
    }
    return 0;
}
