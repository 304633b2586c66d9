/*
 * Converts between the text of a ".reg" file and a tree of registry keys. Reading decodes the
 * bytes, splits them into lines and lets a parser fill the tree; a bad line is noted as a problem
 * and passed over, so the rest is still read. Writing walks the tree from the root and picks for
 * each value the form that keeps its type and bytes. The two directions must stay matched: what
 * the writer escapes, wraps or indents, the parser has to undo.
 */
#include "platform/registry/RegFile.h"

#include <QStringDecoder>

namespace platform {
namespace {

bool isBlank(QChar c)
{
    return c == QChar(' ') || c == QChar('\t');
}

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// A byte order mark selects UTF-16 or is removed from UTF-8, and text without a mark is taken as
// UTF-8. Decoding errors are noted, but the text is still parsed.
QString decode(const QByteArray& bytes, QStringList& problems)
{
    if (bytes.startsWith("\xFF\xFE")) {
        QStringDecoder decoder(QStringConverter::Utf16LE);
        QString text = decoder.decode(bytes.mid(2));
        // An odd size means that the last UTF-16 unit is cut in half. The mark's two bytes do not
        // alter whether the size is odd, so the whole size can be tested.
        if (decoder.hasError() || bytes.size() % 2 != 0)
            problems << QStringLiteral("file: incomplete UTF-16 text");
        return text;
    }
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Stateless makes a sequence cut off at the end count as an error, instead of being held back
    // for a next call that does not come.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    if (decoder.hasError())
        problems << QStringLiteral("file: invalid UTF-8 text (replaced)");
    return text;
}

// Reads a "..." text with the escapes \\ and \" starting at pos (the opening quote). Returns the
// position after the closing quote, or -1 with the reason in error.
qsizetype readQuoted(const QString& line, qsizetype pos, QString& out, QString& error)
{
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QChar('"'))
            return i + 1;
        if (c == QChar('\\')) {
            if (i + 1 >= line.size())
                break;
            const QChar next = line.at(++i);
            // Just these two escapes exist. A path typed with single backslashes, such as
            // "C:\temp", is rejected at \t rather than read wrongly.
            if (next != QChar('\\') && next != QChar('"')) {
                error = QStringLiteral("unknown escape \\") + next;
                return -1;
            }
            out += next;
            continue;
        }
        out += c;
    }
    error = QStringLiteral("unterminated text");
    return -1;
}

std::optional<quint32> readHexNumber(const QString& text, int maxDigits)
{
    // The digit limit also rules out overflow: eight digits fill a quint32 exactly, and two digits
    // fit a byte. No sign, prefix or blank is accepted.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    quint32 number = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= '0' && u <= '9')
            digit = u - '0';
        else if (u >= 'a' && u <= 'f')
            digit = u - 'a' + 10;
        else if (u >= 'A' && u <= 'F')
            digit = u - 'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // "1F" gives 1, then 1 * 16 + 15 = 31.
        number = number * 16 + quint32(digit);
    }
    return number;
}

std::optional<QByteArray> readHexBytes(const QString& text)
{
    QByteArray bytes;
    const QString trimmed = trimBlanks(text);
    // Nothing after the colon is a valid value of zero bytes, not an error.
    if (trimmed.isEmpty())
        return bytes;
    const QStringList tokens = trimmed.split(QChar(','));
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString token = trimBlanks(tokens.at(i));
        // "01,02," gives two bytes, but "01,,02" and a lone "," are refused, because an empty
        // token is allowed just at the end and after another token.
        if (token.isEmpty() && i == tokens.size() - 1 && i > 0)
            break; // a trailing comma
        const auto byte = readHexNumber(token, 2);
        if (!byte)
            return std::nullopt;
        bytes.append(char(*byte));
    }
    return bytes;
}

// Walks the lines with index_, which run() and joinContinuation() both advance. section() sets
// state_ and current_, and valueLine() depends on them: current_ points into the content's tree
// and is set just in the InKey state. The content must outlive the parser.
class Parser {
public:
    explicit Parser(RegFileContent& content) : content_(content) {}

    void run(const QString& text)
    {
        lines_ = text.split(QChar('\n'));
        for (QString& line : lines_) {
            if (line.endsWith(QChar('\r')))
                line.chop(1);
        }
        // Text that ends in a newline splits into one empty piece too many. With that piece
        // removed, a backslash on the last line is seen as cut short instead of continuing into an
        // empty line.
        if (lines_.size() > 1 && lines_.back().isEmpty())
            lines_.removeLast();

        bool headerSeen = false;
        for (index_ = 0; index_ < lines_.size(); ++index_) {
            const QString trimmed = trimBlanks(lines_.at(index_));
            if (trimmed.isEmpty() || trimmed.startsWith(QChar(';')))
                continue;
            if (!headerSeen) {
                headerSeen = true;
                if (trimmed == QLatin1String(kRegFileHeader))
                    continue;
                // The line is not lost: after the message it is handled as a key or a value like
                // the lines that follow.
                problem(QStringLiteral("missing header \"%1\"").arg(QLatin1String(kRegFileHeader)));
            }
            if (trimmed.startsWith(QChar('[')))
                section(trimmed);
            else
                valueLine(trimmed);
        }
        if (!headerSeen) {
            index_ = 0;
            problem(QStringLiteral("missing header \"%1\"").arg(QLatin1String(kRegFileHeader)));
        }
    }

private:
    enum class State { BeforeSections, InKey, Skipping };

    void problem(const QString& what)
    {
        content_.problems << QStringLiteral("line %1: %2").arg(index_ + 1).arg(what);
    }

    void section(const QString& line)
    {
        // Skipping is set before the checks, so each early return below makes the values under a
        // bad key be ignored, not added to the key before it.
        state_ = State::Skipping;
        current_ = nullptr;
        if (!line.endsWith(QChar(']'))) {
            problem(QStringLiteral("unterminated key name"));
            return;
        }
        const QString path = line.mid(1, line.size() - 2);
        if (path.startsWith(QChar('-'))) {
            problem(QStringLiteral("key deletion is not kept in this file"));
            return;
        }
        const qsizetype slash = path.indexOf(QChar('\\'));
        const QString hive = slash < 0 ? path : path.left(slash);
        if (hive.compare(QLatin1String(kLocalMachineName), Qt::CaseInsensitive) != 0) {
            problem(QStringLiteral("key outside %1 skipped").arg(QLatin1String(kLocalMachineName)));
            return;
        }
        const auto parts = splitKeyPath(slash < 0 ? QString() : path.mid(slash + 1));
        if (!parts) {
            problem(QStringLiteral("invalid key name"));
            return;
        }
        // Missing keys on the path are created, so a file need not list the parents of a key.
        current_ = &content_.root.ensurePath(*parts);
        state_ = State::InKey;
    }

    void valueLine(const QString& line)
    {
        // Continuation lines of a value are consumed with it, so every line here starts a value.
        if (state_ == State::BeforeSections) {
            problem(QStringLiteral("value outside a key"));
            skipContinuation(line);
            return;
        }
        if (state_ == State::Skipping) {
            // No message here: section() has already reported the key, and one message covers its
            // values.
            skipContinuation(line);
            return;
        }

        QString name;
        qsizetype pos = 0;
        QString error;
        // "@" leaves the name empty, which is how the unnamed value is kept; the writer turns an
        // empty name back into "@".
        if (line.startsWith(QChar('@'))) {
            pos = 1;
        } else if (line.startsWith(QChar('"'))) {
            pos = readQuoted(line, 0, name, error);
            if (pos < 0) {
                problem(QStringLiteral("value name: ") + error);
                skipContinuation(line);
                return;
            }
        } else {
            problem(QStringLiteral("not a key or a value"));
            skipContinuation(line);
            return;
        }
        while (pos < line.size() && isBlank(line.at(pos)))
            ++pos;
        // The search for '=' starts after the closing quote, so a name may itself hold one, as in
        // "a=b"=dword:1.
        if (pos >= line.size() || line.at(pos) != QChar('=')) {
            problem(QStringLiteral("missing '=' after the value name"));
            skipContinuation(line);
            return;
        }
        ++pos;
        while (pos < line.size() && isBlank(line.at(pos)))
            ++pos;
        if (!isStorableValueName(name)) {
            problem(QStringLiteral("invalid value name"));
            skipContinuation(line);
            return;
        }

        const QString data = line.mid(pos);
        // readData() reports its own problems, so a bad value is just left out and reading goes
        // on.
        const auto value = readData(data);
        if (value)
            current_->setValue(name, *value);
    }

    std::optional<RegistryValue> readData(const QString& data)
    {
        if (data.startsWith(QChar('"'))) {
            QString text;
            QString error;
            const qsizetype end = readQuoted(data, 0, text, error);
            if (end < 0) {
                problem(QStringLiteral("value text: ") + error);
                return std::nullopt;
            }
            // Blanks may follow the closing quote, but other text rejects the value as a whole.
            if (!trimBlanks(data.mid(end)).isEmpty()) {
                problem(QStringLiteral("text after the value"));
                return std::nullopt;
            }
            return RegistryValue::fromText(text);
        }
        if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            // Fewer than eight digits are accepted too: dword:1f is 31.
            const auto number = readHexNumber(trimBlanks(data.mid(6)), 8);
            if (!number) {
                problem(QStringLiteral("invalid dword value"));
                return std::nullopt;
            }
            return RegistryValue::fromDword(*number);
        }
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            // Take the continuation lines first, so none of them is read as a value of its own.
            bool complete = true;
            const QString full = joinContinuation(data, &complete);
            quint32 type = RegBinary;
            // 3 is the length of "hex", where the colon stands when no type is given. For
            // "hex(7):" the bracket closes at 5, the type is read from position 4, and the colon
            // is expected at 6.
            qsizetype colon = 3;
            if (full.mid(3, 1) == QLatin1String("(")) {
                const qsizetype close = full.indexOf(QChar(')'), 4);
                const auto number = close < 0 ? std::nullopt : readHexNumber(full.mid(4, close - 4), 8);
                if (!number) {
                    problem(QStringLiteral("invalid value type"));
                    return std::nullopt;
                }
                type = *number;
                colon = close + 1;
            }
            // mid() past the end gives an empty string, so a text that stops early fails here
            // without a separate length check.
            if (full.mid(colon, 1) != QLatin1String(":")) {
                problem(QStringLiteral("invalid hex value"));
                return std::nullopt;
            }
            // A value cut short is dropped whole, so that a part of its bytes is not stored as if
            // it were all of them.
            if (!complete) {
                problem(QStringLiteral("hex value cut short at the end of the file"));
                return std::nullopt;
            }
            const auto bytes = readHexBytes(full.mid(colon + 1));
            if (!bytes) {
                problem(QStringLiteral("invalid hex bytes"));
                return std::nullopt;
            }
            return RegistryValue::raw(type, *bytes);
        }
        if (trimBlanks(data) == QLatin1String("-"))
            problem(QStringLiteral("value deletion is not kept in this file"));
        else
            problem(QStringLiteral("unknown value form"));
        return std::nullopt;
    }

    // A line that ends in '\' goes on in the next line. Consumes the continuation lines and
    // returns the whole text; complete is false when the file ends first.
    QString joinContinuation(const QString& first, bool* complete = nullptr)
    {
        QString text = first;
        if (complete)
            *complete = true;
        while (true) {
            // Blanks are removed before the test, so a backslash followed by spaces still
            // continues the line.
            while (!text.isEmpty() && isBlank(text.back()))
                text.chop(1);
            if (!text.endsWith(QChar('\\')))
                return text;
            text.chop(1);
            if (index_ + 1 >= lines_.size()) {
                if (complete)
                    *complete = false;
                return text;
            }
            // This moves run()'s own loop index, which is what consumes the line. A problem
            // reported afterwards therefore names the last line of the value.
            ++index_;
            // Trimming removes the writer's indent: "hex:01,\" and "  02" join to "hex:01,02".
            text += trimBlanks(lines_.at(index_));
        }
    }

    void skipContinuation(const QString& line) { joinContinuation(line); }

    RegFileContent& content_;
    QStringList lines_;
    qsizetype index_ = 0;
    State state_ = State::BeforeSections;
    RegistryKey* current_ = nullptr;
};

// Escapes the same two characters that readQuoted() undoes: C:\a is written as "C:\\a".
QString quoted(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QChar('\\') || c == QChar('"'))
            out += QChar('\\');
        out += c;
    }
    out += QChar('"');
    return out;
}

// A REG_SZ is written as "text" only when that reads back to the very same bytes.
bool writesAsText(const RegistryValue& value)
{
    // Other values, including a REG_SZ that fails this test, are written as hex bytes with their
    // type number.
    if (value.type != RegSz || !value.isTerminatedText())
        return false;
    return isStorableValueName(value.text());
}

QString hexData(const QString& prefix, const QByteArray& bytes)
{
    static const char digits[] = "0123456789abcdef";
    QString line = prefix;
    qsizetype width = line.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            line += QChar(',');
            ++width;
            // The comma is already counted, and the next byte needs two more columns. A
            // continuation line holds 25 bytes: they end at column 76, the comma makes 77, and 77
            // + 2 is over 78.
            if (width + 2 > 78) {
                line += QStringLiteral("\\\n  ");
                width = 2;
            }
        }
        const auto byte = uchar(bytes.at(i));
        line += QChar(digits[byte >> 4]);
        line += QChar(digits[byte & 0xF]);
        width += 2;
    }
    return line;
}

QString valueLine(const QString& name, const RegistryValue& value)
{
    const QString prefix = (name.isEmpty() ? QStringLiteral("@") : quoted(name)) + QChar('=');
    if (writesAsText(value))
        return prefix + quoted(value.text());
    // The dword form can hold just four bytes, so a dword of another size falls through to the hex
    // form with its type number. The number is padded to eight digits: 31 becomes 0000001f.
    if (value.type == RegDword && value.data.size() == 4)
        return prefix + QStringLiteral("dword:%1").arg(value.dword(), 8, 16, QChar('0'));
    if (value.type == RegBinary)
        return hexData(prefix + QStringLiteral("hex:"), value.data);
    return hexData(prefix + QStringLiteral("hex(%1):").arg(value.type, 0, 16), value.data);
}

void formatKey(const RegistryKey& key, const QString& path, bool isRoot, QString& out)
{
    // The root gets a section just when it has values. Other keys are written even when empty,
    // since they would otherwise vanish on the next read.
    if (!isRoot || !key.values().empty()) {
        out += QStringLiteral("\n[") + path + QStringLiteral("]\n");
        for (const auto& [name, value] : key.values())
            out += valueLine(name, value) + QChar('\n');
    }
    // Children follow their parent's values, each under its full path, because a section line
    // carries no nesting.
    for (const RegistryKey& child : key.children())
        formatKey(child, path + QChar('\\') + child.name(), false, out);
}

} // namespace

RegFileContent parseRegFile(const QByteArray& bytes)
{
    RegFileContent content;
    const QString text = decode(bytes, content.problems);
    Parser(content).run(text);
    return content;
}

QByteArray formatRegFile(const RegistryKey& root)
{
    QString out = QLatin1String(kRegFileHeader) + QChar('\n');
    formatKey(root, QLatin1String(kLocalMachineName), true, out);
    // The output is UTF-8 without a mark, so a file that was read as UTF-16 changes its encoding
    // when it is saved.
    return out.toUtf8();
}

} // namespace platform
