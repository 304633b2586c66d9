#pragma once
// Reads Vesk's input list the way a text-mode stream hands it out: each byte is one character
// (Windows-1252), CR LF ends a line, and a line longer than the piece size comes in pieces.
#include <QByteArray>
#include <QString>

class QIODevice;

namespace vesk {

class CInputLineReader {
public:
    static constexpr int kMaxPiece = 2047;

    enum class Status { Line, End, Error };

    // The device stays the caller's and must be open for reading.
    explicit CInputLineReader(QIODevice& device) : m_device(device) {}

    // The next line, or piece of a long line, as it will be processed: cut at a NUL character
    // (the text ends there for everything that uses it) and without trailing blanks, tabs, CR
    // and LF; leading white space stays. End at the end of the input, Error when a read failed.
    Status ReadLine(QString& line);

private:
    bool next(char& c, Status& failure);
    void skipLineEnd();

    QIODevice& m_device;
};

// Trailing blanks, tabs, CR and LF removed.
QString TrimTrailingWhiteSpace(const QString& text);

} // namespace vesk
