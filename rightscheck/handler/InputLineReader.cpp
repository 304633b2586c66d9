/*
 * Splits a device's bytes into trimmed text lines. ReadLine gathers bytes through next until a
 * line end, the piece limit or a failed read, then cuts, decodes and trims what it has. What
 * follows a CR is only peeked at, so a byte that is no LF stays in the device for the next read.
 */
#include "rightscheck/handler/InputLineReader.h"

#include "platform/text/Ansi.h"

#include <QIODevice>

namespace vesk {

QString TrimTrailingWhiteSpace(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const QChar c = text.at(end - 1);
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            break;
        --end;
    }
    return text.left(end);
}

bool CInputLineReader::next(char& c, Status& failure)
{
    if (m_device.getChar(&c))
        return true;
    failure = m_device.atEnd() ? Status::End : Status::Error;
    return false;
}

// Takes LF or CR LF; a lone CR stays, since ReadLine treats it as data.
void CInputLineReader::skipLineEnd()
{
    char c = 0;
    if (!m_device.peek(&c, 1))
        return;
    if (c == '\n') {
        m_device.getChar(&c);
        return;
    }
    char pair[2] = {0, 0};
    if (c == '\r' && m_device.peek(pair, 2) == 2 && pair[1] == '\n') {
        m_device.getChar(&c);
        m_device.getChar(&c);
    }
}

CInputLineReader::Status CInputLineReader::ReadLine(QString& line)
{
    QByteArray piece;
    bool lineEnded = false;
    Status failure = Status::End;
    bool failed = false;
    // A 2048-byte line comes as pieces of 2047 bytes and 1 byte.
    while (piece.size() < kMaxPiece) {
        char c = 0;
        if (!next(c, failure)) {
            failed = true;
            break;
        }
        if (c == '\r') {
            char following = 0;
            if (m_device.peek(&following, 1) == 1 && following == '\n') {
                m_device.getChar(&following);
                c = '\n';
            }
        }
        if (c == '\n') {
            lineEnded = true;
            break;
        }
        piece.append(c);
    }
    // Bytes gathered before the failure still make a line, so a last line without a line end is
    // not lost.
    if (failed && piece.isEmpty())
        return failure;
    // A piece that filled up exactly at its line's end is the whole line: its line end is not a
    // line of its own.
    if (!lineEnded && !failed)
        skipLineEnd();

    const qsizetype nul = piece.indexOf('\0');
    if (nul >= 0)
        piece.truncate(nul);
    line = TrimTrailingWhiteSpace(platform::fromAnsi(piece));
    return Status::Line;
}

} // namespace vesk
