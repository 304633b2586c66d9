#pragma once
// The run log's lines read back in their parts: "<time> <level>:(<tag>) <indent><text>", CRLF ended.
#include <QList>
#include <QString>
#include <QStringList>

namespace mvxtest {

struct LogLine {
    QString level;
    QString tag;
    QString text;  // without the nesting indent
};

// Every line of the log's text; lines of another form (the header, the stars) are passed over.
inline QList<LogLine> parseLogLines(const QString& logText)
{
    QList<LogLine> lines;
    for (const QString& raw : logText.split(QStringLiteral("\r\n"))) {
        const qsizetype open = raw.indexOf(QStringLiteral(":("));
        const qsizetype close = raw.indexOf(QStringLiteral(") "), open);
        if (open < 0 || close < 0)
            continue;
        const qsizetype levelStart = raw.lastIndexOf(u' ', open) + 1;
        QString text = raw.mid(close + 2);
        while (text.startsWith(u' '))
            text.remove(0, 1);
        lines.append({raw.mid(levelStart, open - levelStart), raw.mid(open + 2, close - open - 2).trimmed(), text});
    }
    return lines;
}

// The texts of the lines with this tag, of this level when one is given.
inline QStringList logTextsOf(const QList<LogLine>& lines, const QString& tag, const QString& level = QString())
{
    QStringList texts;
    for (const LogLine& l : lines) {
        if (l.tag == tag && (level.isEmpty() || l.level == level))
            texts << l.text;
    }
    return texts;
}

} // namespace mvxtest
