#pragma once
// Points Vesk's run log at a file of a temporary folder for one test and reads back its lines.
#include "rightscheck/runlog/RunLog.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

namespace vesktest {

struct LogLine {
    QString message;
    QString code;   // eight hex digits
    QString source;
    int line = 0;
};

class LogCapture {
public:
    LogCapture() { vesk::gRunLog().Open(path()); }
    ~LogCapture() { vesk::gRunLog().Close(); }

    QString path() const { return dir_.filePath(QStringLiteral("VESKLOG.TXT")); }

    QByteArray bytes() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Every line, parsed; a line not of the common form has only its whole text as message.
    QList<LogLine> lines() const
    {
        static const QRegularExpression form(QStringLiteral(
            R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*) Error=\[([0-9a-f]{8})\]  (.*):line\((\d+)\) $)"));
        QList<LogLine> out;
        for (const QByteArray& raw : bytes().split('\n')) {
            if (raw.isEmpty())
                continue;
            QString text = QString::fromLatin1(raw);
            if (text.endsWith(u'\r'))
                text.chop(1);
            const QRegularExpressionMatch m = form.match(text);
            if (m.hasMatch())
                out << LogLine{m.captured(1), m.captured(2), m.captured(3), m.captured(4).toInt()};
            else
                out << LogLine{text, {}, {}, 0};
        }
        return out;
    }

    QStringList messages() const
    {
        QStringList out;
        for (const LogLine& l : lines())
            out << l.message;
        return out;
    }

    // The code logged with the first line of that message, or "" when none was written.
    QString codeOf(const QString& message) const
    {
        for (const LogLine& l : lines()) {
            if (l.message == message)
                return l.code;
        }
        return {};
    }

    bool has(const QString& message) const { return messages().contains(message); }

private:
    QTemporaryDir dir_;
};

} // namespace vesktest
