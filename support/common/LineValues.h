#pragma once
// Values written into the line-based files that outside programs read (ExMerge's INI file and
// mailbox list, Vesk's input list): those programs split at line ends and tabs and echo values
// between double quotes, so a value holding one of these would change what they read.
#include <QString>

namespace mvx {

// False when the value holds a CR, LF, TAB or double quote.
inline bool isSafeLineValue(const QString& value)
{
    return !value.contains(u'\r') && !value.contains(u'\n') && !value.contains(u'\t') && !value.contains(u'"');
}

// The value as it may stand in a log line: CR, LF and TAB shown as \r, \n and \t.
inline QString shownInLog(const QString& value)
{
    QString s = value;
    s.replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
    return s;
}

} // namespace mvx
