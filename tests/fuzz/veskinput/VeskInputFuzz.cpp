// Vesk's input list: any bytes read as lines that are short enough, end in no white space, hold
// no NUL, and give result lines of the form "<line>","0" that end where they should.
#include "rightscheck/comvalues/CBstr.h"
#include "rightscheck/handler/InputLineReader.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!buffer.open(QIODevice::ReadOnly))
        return 0;
    vesk::CInputLineReader reader(buffer);
    QString line;
    size_t lines = 0;
    while (reader.ReadLine(line) == vesk::CInputLineReader::Status::Line) {
        if (++lines > size + 1)
            std::abort();   // the reader must move on at every line
        if (line.size() > vesk::CInputLineReader::kMaxPiece || line.contains(QChar(u'\0')))
            std::abort();
        if (!line.isEmpty()) {
            const QChar last = line.back();
            if (last == u' ' || last == u'\t' || last == u'\r' || last == u'\n')
                std::abort();
        }
        vesk::CBstr result;
        result.Format(u"\"%s\",\"%d\"", line, 0);
        const char* bytes = result.ToAnsi();
        const size_t length = std::strlen(bytes);
        if (length != size_t(line.size()) + 6 || bytes[0] != '"' || std::memcmp(bytes + length - 5, "\",\"0\"", 5) != 0)
            std::abort();
    }
    if (!buffer.atEnd())
        std::abort();
    return 0;
}
