/*
 * Runs the whole batch: it opens the result file, then the input, and passes each line to one
 * rights object, writing a quoted result line after each. The result file is opened first because
 * even a missing input is reported in it. A line that fails is written as "0" and the loop goes
 * on, so lines do not stop one another. All output passes through Write, which needs m_file to be
 * set and keeps a write failure out of DoWork's return code.
 */
#include "rightscheck/handler/VeskHandler.h"

#include "rightscheck/comvalues/CBstr.h"
#include "rightscheck/handler/InputLineReader.h"
#include "rightscheck/rights/VeskRights.h"
#include "rightscheck/runlog/RunLog.h"

#include "platform/files/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

// Joins the LineRights interface to a single CVeskRights, which therefore serves all lines of a
// run and has to reset its own state for each of them.
class RightsOnDirectory final : public LineRights {
public:
    HRESULT CheckRights(const CBstr& line, bool& granted) override { return m_rights.CheckRights(line, granted); }
    HRESULT GrantRights(const CBstr& line, bool& granted) override { return m_rights.GrantRights(line, granted); }

private:
    CVeskRights m_rights;
};

// The failure line, written when no input can be read.
constexpr char kFailureLine[] = "\"\",\"0\"\r\n";

} // namespace

LineRightsFactory DefaultLineRightsFactory()
{
    return [] { return std::make_unique<RightsOnDirectory>(); };
}

// The result file: written without buffering of its own, so each write is on disk when it returns.
class CVeskHandler::OutputFile {
public:
    ~OutputFile() { Close(); }

    // 0, or the system's error number. The open never waits: a FIFO that nobody reads is refused
    // (ENXIO) rather than waited for.
    int Open(const QString& path)
    {
        const QByteArray name = QFile::encodeName(path);
        m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
        if (m_fd < 0)
            return errno;
        // O_NONBLOCK was wanted for the open alone; it is cleared here so that later writes wait
        // instead of failing with EAGAIN.
        const int flags = ::fcntl(m_fd, F_GETFL);
        if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            // Saved before Close, because close() may overwrite errno.
            const int error = errno;
            Close();
            return error;
        }
        return 0;
    }

    // 0, or the system's error number of the failed write.
    int Append(const char* bytes, size_t size)
    {
        if (m_fd < 0)
            return EBADF;
        if (::lseek(m_fd, 0, SEEK_END) < 0)
            return errno;
        // write() may take only part of the bytes, so the loop moves on by what was taken. An
        // interrupted call is repeated, and a count of 0 is turned into EIO because it would
        // otherwise loop forever.
        while (size > 0) {
            const ssize_t n = ::write(m_fd, bytes, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO;
            bytes += n;
            size -= size_t(n);
        }
        return 0;
    }

    void Close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

CVeskHandler::CVeskHandler(const QString& inputFile, const QString& outputFile, bool fix, LineRightsFactory factory)
    : m_strInputFile(inputFile), m_strOutputFile(outputFile), m_bFix(fix), m_factory(std::move(factory))
{
}

// Defined here, where OutputFile is complete, because the unique_ptr member must be able to delete
// it.
CVeskHandler::~CVeskHandler() = default;

void CVeskHandler::WriteFailureLine()
{
    // The size leaves out the literal's terminator: 8 of its 9 bytes are written.
    Write(kFailureLine, sizeof(kFailureLine) - 1);
    m_file->Close();
}

void CVeskHandler::Write(const char* bytes, size_t size)
{
    const int error = m_file->Append(bytes, size);
    // A result that is lost counts as failed for the reader; the first loss of the run says why.
    if (error == 0 || m_bWriteFailureLogged)
        return;
    m_bWriteFailureLogged = true;
    VESK_LOG(formatWideText(u"Could not write to output file %s", m_strOutputFile), error);
    LogReasonOnce(QString::fromLocal8Bit(std::strerror(error)), std::uint32_t(error));
}

HRESULT CVeskHandler::DoWork()
{
    VESK_LOG(u"Entering CVeskHandler::DoWork()", 0);

    if (m_strOutputFile.isEmpty()) {
        VESK_LOG(u"Setting output file to VESK.OUT", 0);
        m_strOutputFile = QStringLiteral("Vesk.out");
    }

    m_file = std::make_unique<OutputFile>();
    // Opening truncates, so an earlier result is gone from here on, even when the input then turns
    // out to be unreadable.
    if (const int error = m_file->Open(m_strOutputFile); error != 0) {
        VESK_LOG(formatWideText(u"Could not open output file %s - VESK exiting", m_strOutputFile), error);
        m_file.reset();
        return E_FAIL;
    }

    if (m_strInputFile.isEmpty()) {
        WriteFailureLine();
        VESK_LOG(u"No input file name specified - VESK exiting", E_FAIL);
        return E_FAIL;
    }

    QFile input(m_strInputFile);
    // Never waits on a FIFO or a device named as the input.
    QString why;
    if (!platform::openRegularFileForReading(input, &why)) {
        WriteFailureLine();
        LogReasonOnce(formatWideText(u"the input file %s cannot be opened: %s", m_strInputFile, why), E_FAIL);
        return E_FAIL;
    }
    // Made only once the input is open, and used without a null test, so a factory must return an
    // object.
    std::unique_ptr<LineRights> rights = m_factory();

    CInputLineReader reader(input);
    HRESULT hr = S_OK;
    for (;;) {
        bool granted = false;
        QString text;
        // Anything but a line ends the loop, and hr keeps the code of the last line processed.
        if (reader.ReadLine(text) != CInputLineReader::Status::Line)
            break;
        const CBstr line(text);

        // A value holder that fails (out of memory, a bad argument) costs this line only.
        try {
            if (m_bFix) {
                VESK_LOG(formatWideText(u"Granting rights to DN: %s", text), 0);
                hr = rights->GrantRights(line, granted);
                if (FAILED(hr)) {
                    VESK_LOG(u"CVeskRights::GrantRights() failed", hr);
                    granted = false;
                }
            } else {
                VESK_LOG(formatWideText(u"Checking rights on DN: %s", text), 0);
                hr = rights->CheckRights(line, granted);
                if (FAILED(hr)) {
                    VESK_LOG(u"CVeskRights::CheckRights() failed", hr);
                    granted = false;
                }
            }
        } catch (const ComFailure& failure) {
            // The flag is cleared again because the call may have set it before throwing.
            hr = failure.code();
            granted = false;
            VESK_LOG(m_bFix ? u"CVeskRights::GrantRights() failed" : u"CVeskRights::CheckRights() failed", hr);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
            granted = false;
            VESK_LOG(m_bFix ? u"CVeskRights::GrantRights() failed" : u"CVeskRights::CheckRights() failed", hr);
        }

        CBstr result;
        // A granted line CN=Store1 becomes "CN=Store1","1" and CR LF.
        result.Format(u"\"%s\",\"%d\"", text, granted ? 1 : 0);
        QByteArray bytes = result.ToAnsi();
        bytes += "\r\n";
        Write(bytes.constData(), size_t(bytes.size()));
    }

    m_file->Close();
    input.close();
    rights.reset();
    return hr;
}

} // namespace vesk
