/*
 * Treats a settings file as a list of lines. readLines decodes and splits it, findSection and
 * findKey return indexes into that list, and the writer changes lines at those indexes before
 * saving the whole list. Nothing is kept between calls, so each one reads the file anew. Names and
 * value are checked before the file is touched, and the old content is replaced only by the final
 * commit.
 */
#include "platform/profile/ProfileString.h"

#include "platform/text/Ansi.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace platform {

namespace {

bool hasLineBreak(const QString& text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The section name of a header line, or nothing for any other line.
std::optional<QString> sectionOf(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = t.indexOf(u']');
    // "[ Main ] x" gives "Main", and so does "[Main" without its closing bracket.
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// The key of an entry line, or nothing for blank and comment lines.
std::optional<QString> keyOf(const QString& line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';'))
        return std::nullopt;
    const qsizetype eq = t.indexOf(u'=');
    // Cuts at the first '=', so "a=b=c" has the key "a"; a line without one is a key as a whole.
    return (eq < 0 ? t : t.left(eq)).trimmed();
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool readLines(const QString& file, QStringList* lines, QString* error)
{
    lines->clear();
    // A missing file counts as an empty one, which lets a write create it.
    if (!QFileInfo::exists(file))
        return true;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        setError(error, f.errorString());
        return false;
    }
    QString text = fromAnsi(f.readAll());
    // The pairs go first; otherwise each CR LF would turn into two breaks and add a blank line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    *lines = text.split(u'\n');
    // The line break that ends the last line leaves no line of its own.
    if (!lines->isEmpty() && lines->last().isEmpty())
        lines->removeLast();
    return true;
}

// Index of the section's header, and the index one past its last line.
struct SectionRange {
    // Both stay -1 when the section is absent.
    qsizetype header = -1;
    qsizetype end = -1;
};

// The first section of that name counts, and any later header ends it, even one with the same
// name. For "[A]", "x=1", "[B]", section A has header 0 and end 2.
SectionRange findSection(const QStringList& lines, const QString& section)
{
    SectionRange r;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const std::optional<QString> name = sectionOf(lines.at(i));
        if (!name)
            continue;
        if (r.header >= 0) {
            r.end = i;
            return r;
        }
        if (sameName(*name, section))
            r.header = i;
    }
    if (r.header >= 0)
        r.end = lines.size();
    return r;
}

// Of duplicate keys the first is found, so reading and writing agree on the same line.
qsizetype findKey(const QStringList& lines, const SectionRange& r, const QString& key)
{
    for (qsizetype i = r.header + 1; i < r.end; ++i) {
        const std::optional<QString> k = keyOf(lines.at(i));
        if (k && sameName(*k, key))
            return i;
    }
    return -1;
}

QString checkArguments(const QString& section, const std::optional<QString>& key, const std::optional<QString>& value)
{
    // A name like "a]b" would be read back as "a".
    if (section.trimmed().isEmpty() || hasLineBreak(section) || section.contains(u']'))
        return QStringLiteral("The section name cannot be stored: ") + section;
    if (key) {
        const QString k = key->trimmed();
        // Tested on the trimmed key because that is what gets stored: a leading '[' would read
        // back as a header, a leading ';' as a comment.
        if (k.isEmpty() || hasLineBreak(*key) || key->contains(u'=') || k.startsWith(u'[') || k.startsWith(u';'))
            return QStringLiteral("The key name cannot be stored: ") + *key;
    }
    if (value && hasLineBreak(*value))
        return QStringLiteral("A value with a line break cannot be stored");
    return {};
}

} // namespace

bool writePrivateProfileString(const QString& section, const std::optional<QString>& key,
                               const std::optional<QString>& value, const QString& file, QString* error)
{
    const QString invalid = checkArguments(section, key, value);
    if (!invalid.isEmpty()) {
        setError(error, invalid);
        return false;
    }
    QStringList lines;
    if (!readLines(file, &lines, error))
        return false;

    const QString name = section.trimmed();
    SectionRange r = findSection(lines, name);
    // Without a key the value is ignored. Removing something absent succeeds without writing, so
    // no file is created for it.
    if (!key) {
        if (r.header < 0)
            return true;
        lines.remove(r.header, r.end - r.header);
    } else {
        const QString k = key->trimmed();
        const qsizetype at = r.header < 0 ? -1 : findKey(lines, r, k);
        if (!value) {
            if (at < 0)
                return true;
            lines.removeAt(at);
        } else if (at >= 0) {
            // The whole line is replaced, so the key takes the caller's spelling and blanks around
            // '=' go.
            lines[at] = k + u'=' + *value;
        } else if (r.header >= 0) {
            // After the section's last entry, ahead of the blank lines that part it from the next one.
            qsizetype last = r.header;
            for (qsizetype i = r.header + 1; i < r.end; ++i)
                if (!lines.at(i).trimmed().isEmpty())
                    last = i;
            // With the header at 0, an entry at 1, a blank at 2 and the next header at 3, the new
            // entry goes in at 2. An empty section gets it right below its header.
            lines.insert(last + 1, k + u'=' + *value);
        } else {
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines.append(QString());
            lines.append(u'[' + name + u']');
            lines.append(k + u'=' + *value);
        }
    }

    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    // QSaveFile writes to a temporary file that takes the target's place on commit, so leaving
    // early keeps the old file.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(error, out.errorString());
        return false;
    }
    // The result is not needed here: commit fails if a write before it failed.
    out.write(toAnsi(text));
    if (!out.commit()) {
        setError(error, out.errorString());
        return false;
    }
    return true;
}

QString getPrivateProfileString(const QString& section, const QString& key, const QString& fallback,
                                const QString& file)
{
    QStringList lines;
    if (!readLines(file, &lines, nullptr))
        return fallback;
    const SectionRange r = findSection(lines, section.trimmed());
    if (r.header < 0)
        return fallback;
    const qsizetype at = findKey(lines, r, key.trimmed());
    if (at < 0)
        return fallback;
    const QString line = lines.at(at);
    // A key line without '=' gives an empty string, not the fallback.
    const qsizetype eq = line.indexOf(u'=');
    QString v = eq < 0 ? QString() : line.mid(eq + 1).trimmed();
    // The size test keeps a lone quote from counting as both ends. Blanks inside the quotes
    // survive, as trimming came before.
    if (v.size() >= 2 && v.startsWith(u'"') && v.endsWith(u'"'))
        v = v.mid(1, v.size() - 2);
    return v;
}

} // namespace platform
