#pragma once
// Texts with characters that Windows-1252 cannot hold in their middle, and their bytes on disk:
// each such character becomes one '?', and everything after it stays as it was.
#include <QByteArray>
#include <QList>
#include <QString>

namespace ansisamples {

struct Sample {
    const char* name;
    QString text;
    QByteArray ansi;
};

// Adjacent literals keep a hex escape from swallowing the letter after it ("\x80" "b").
inline const QList<Sample>& samples()
{
    static const QList<Sample> all = {
        {"Polish n-acute", QStringLiteral("Zieli\u0144ski Nowak"), QByteArray("Zieli?ski Nowak")},
        {"Polish L-stroke then Latin-1", QStringLiteral("\u0141ukasik \u00c4rger"), QByteArray("?ukasik \xc4rger")},
        {"CJK then the euro sign", QStringLiteral("\u65b0 mail \u20ac" "5"), QByteArray("? mail \x80" "5")},
        {"outside the BMP", QString::fromUtf8("a\xf0\x9f\x98\x80" "b \u0160 \u0178"), QByteArray("a?b \x8a \x9f")},
        {"Cyrillic among mapped letters", QStringLiteral("a\u20ac" "b\u0416cd\u00fc"), QByteArray("a\x80" "b?cd\xfc")},
    };
    return all;
}

} // namespace ansisamples
