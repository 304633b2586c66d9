// Writes the program's English table as a resource script, so the tests can build a real English
// language library from the very texts the program carries.
#include "resources/strings/EnglishStrings.h"

#include <QFile>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <out.rc>\n", argv[0]);
        return 2;
    }
    QFile out(QString::fromLocal8Bit(argv[1]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream rc(&out);
    rc.setEncoding(QStringConverter::Utf8);
    rc << "LANGUAGE 0x09, 0x01\nSTRINGTABLE\nBEGIN\n";
    for (int id = mvx::firstTextId; id <= mvx::lastTextId; ++id) {
        QString text = mvx::englishText(id).value_or(QString());
        text.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\"\""));
        rc << "  " << id << " \"" << text << "\"\n";
    }
    rc << "END\n";
    return 0;
}
