/*
 * One pass over the characters gathers text in a buffer and cuts it at each semicolon that really
 * ends a statement; the quote state and the buffer's own text decide which ones do.
 */
#include "servercomponents/serverdb/SqlScript.h"

#include <QRegularExpression>

namespace mvx {

QStringList splitSqlScript(const QString& script)
{
    static const QRegularExpression triggerStart(QStringLiteral("^\\s*CREATE\\s+(TEMP\\s+|TEMPORARY\\s+)?TRIGGER\\b"),
                                                 QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression endWord(QStringLiteral("\\bEND\\s*$"), QRegularExpression::CaseInsensitiveOption);

    QStringList statements;
    QString current;
    QChar quote;  // the open quote character, or null
    auto finish = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty())
            statements << s;
        current.clear();
    };
    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script.at(i);
        // A doubled quote, as in 'it''s', closes the literal and at once reopens it, so it needs
        // no case of its own.
        if (!quote.isNull()) {
            current += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            current += c;
        } else if (c == u'-' && i + 1 < script.size() && script.at(i + 1) == u'-') {
            while (i < script.size() && script.at(i) != u'\n')
                ++i;
            // The scan stopped on the newline, which the loop's ++i now skips; this one stands in
            // for it, so the words on both sides of the comment stay apart.
            current += u'\n';
        } else if (c == u';') {
            // A trigger body holds statements of its own; the trigger ends with "END;".
            if (triggerStart.match(current).hasMatch() && !endWord.match(current).hasMatch()) {
                current += c;
                continue;
            }
            finish();
        } else {
            current += c;
        }
    }
    // The last statement may lack its semicolon.
    finish();
    return statements;
}

} // namespace mvx
