/*
 * Keeps one text file open as the run log and writes to it as ANSI text, flushing after each
 * write. LogLine stamps and trims a message and hands it to the shared log that gRunLog returns;
 * until Open has succeeded there, writes give E_FAIL and the text is dropped.
 */
#include "rightscheck/runlog/RunLog.h"

#include "platform/text/Ansi.h"

#include <QDateTime>
#include <QFile>

namespace vesk {

CRunLog::CRunLog() = default;

CRunLog::~CRunLog()
{
    Close();
}

std::int32_t CRunLog::Open(const QString& path)
{
    if (path.isEmpty())
        return ERROR_INVALID_PARAMETER;
    m_path = path;
    Close();
    // Reasons are forgotten here and not in Close, so a failed open clears them too.
    m_reasons.clear();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadWrite | QIODevice::Truncate))
        return ERROR_FILE_NOT_FOUND;
    m_file = std::move(file);
    return 0;
}

std::int32_t CRunLog::Write(const QString& text, bool addNewline)
{
    if (!m_file)
        return E_FAIL;
    QString out = text;
    if (addNewline)
        out += u'\n';
    // The file is text: every line end is CR LF on disk.
    out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    // The check below compares converted bytes, since characters and ANSI bytes can differ in
    // number.
    const QByteArray bytes = platform::toAnsi(out);
    const bool written = m_file->write(bytes) == bytes.size();
    const bool flushed = m_file->flush();
    return written && flushed ? 0 : ERROR_HANDLE_DISK_FULL;
}

void CRunLog::Close()
{
    if (!m_file)
        return;
    m_file->flush();
    m_file->close();
    m_file.reset();
}

bool CRunLog::IsOpen() const
{
    return m_file != nullptr;
}

bool CRunLog::FirstTimeReason(const QString& reason)
{
    if (m_reasons.contains(reason))
        return false;
    m_reasons.insert(reason);
    return true;
}

CRunLog& gRunLog()
{
    static CRunLog log;
    return log;
}

QString RunLogTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

HRESULT LogLine(const QString& message)
{
    QString line = RunLogTimeStamp();
    line += u' ';
    line += message.left(kMaxLogMessage);
    return gRunLog().Write(line, true);
}

} // namespace vesk
