#pragma once
// Vesk's run log: one line per event, "yyyy/mm/dd hh:mm:ss message", flushed as it is written so
// the file is whole up to the last line even when the program ends abruptly.
#include "rightscheck/comvalues/HResult.h"
#include "rightscheck/comvalues/WideFormat.h"

#include <QSet>
#include <QString>
#include <cstdint>
#include <memory>

class QFile;

namespace vesk {

// Win32 numbers the log reports.
constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;
constexpr std::int32_t ERROR_HANDLE_EOF = 38;
constexpr std::int32_t ERROR_HANDLE_DISK_FULL = 39;
constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;

class CRunLog {
public:
    CRunLog();
    ~CRunLog();
    CRunLog(const CRunLog&) = delete;
    CRunLog& operator=(const CRunLog&) = delete;

    // Creates or truncates the file. 0 opened, 87 no path, 2 not openable. A stream still open is
    // closed first.
    std::int32_t Open(const QString& path);
    // 0 written, E_FAIL when no file is open, 39 when the write failed. Line ends are written CR LF.
    std::int32_t Write(const QString& text, bool addNewline);
    void Close();

    bool IsOpen() const;
    const QString& Path() const { return m_path; }

    // True the first time a reason is offered since the log was opened, false after: a reason that
    // holds for every line of a run (a setting at fault) is written once.
    bool FirstTimeReason(const QString& reason);

private:
    std::unique_ptr<QFile> m_file;
    QString m_path;
    QSet<QString> m_reasons;
};

// The one log of the run; it closes its file when the program ends.
CRunLog& gRunLog();

// The longest message a line holds; a longer one is cut there.
constexpr int kMaxLogMessage = 1023;

// "yyyy/mm/dd hh:mm:ss", the local time.
QString RunLogTimeStamp();
// Writes one line: the time stamp, a blank and the message (cut at kMaxLogMessage characters).
HRESULT LogLine(const QString& message);

// printf-style: formats the message and writes it as one line.
template <typename... Args>
HRESULT LogMessage(const char16_t* format, const Args&... args)
{
    return LogLine(formatWideText(format, args...));
}

// The form of every line: the message, its result code and where it was written.
inline constexpr char16_t kLogLineFormat[] = u"%s Error=[%08x]  %s:line(%ld) ";

// A step's check: when `hr` is a failure, logs the message with it in the form of every line, naming the
// caller's source line (GCC's and clang's builtins, as clang 14 has no std::source_location). Returns `hr`.
inline HRESULT LogIfFailed(HRESULT hr, QStringView message, const char* file = __builtin_FILE(),
                           int line = __builtin_LINE())
{
    if (FAILED(hr))
        LogMessage(kLogLineFormat, message.toString(), static_cast<std::uint32_t>(hr), file, static_cast<long>(line));
    return hr;
}

// Why the step just logged failed, on a line of its own after it: "Reason: " and the reason, with the
// step's code, once per run for each reason. Nothing when the reason is empty.
inline void LogReasonOnce(const QString& reason, std::uint32_t code, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE())
{
    if (!reason.isEmpty() && gRunLog().FirstTimeReason(reason))
        LogMessage(kLogLineFormat, QStringLiteral("Reason: ") + reason, code, file, static_cast<long>(line));
}

} // namespace vesk

// Logs a message with a result code (0 for lines that only trace) and the source position.
#define VESK_LOG(message, code)                                                                      \
    ::vesk::LogMessage(::vesk::kLogLineFormat, (message), static_cast<std::uint32_t>(code), __FILE__, \
                       static_cast<long>(__LINE__))
