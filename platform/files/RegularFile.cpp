/*
 * Opens a path without blocking, checks the open descriptor with fstat and returns a move-only
 * owner that holds either the descriptor or the reason there is none. The QFile helper builds on
 * it and gives up ownership only once the QFile has taken the descriptor.
 */
#include "platform/files/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RegularFile RegularFile::openForReading(const QString& path, int extraFlags)
{
    RegularFile file;
    const QByteArray name = QFile::encodeName(path);
    int fd;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | extraFlags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        file.error_ = errno;
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved before close(), which may overwrite it.
        file.error_ = errno;
        ::close(fd);
        return file;
    }
    if (!S_ISREG(info.st_mode)) {
        file.notRegular_ = true;
        file.fileType_ = info.st_mode & S_IFMT;
        ::close(fd);
        return file;
    }
    // Only O_NONBLOCK is cleared; the other status flags are written back as read.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        file.error_ = errno;
        ::close(fd);
        return file;
    }
    file.fd_ = fd;
    return file;
}

RegularFile::~RegularFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(other.fd_), error_(other.error_), notRegular_(other.notRegular_), fileType_(other.fileType_)
{
    // Without this both destructors would close the same descriptor number, which may by then
    // belong to another file.
    other.fd_ = -1;
}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    // A self-move would otherwise close the descriptor and then lose it.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        error_ = other.error_;
        notRegular_ = other.notRegular_;
        fileType_ = other.fileType_;
        other.fd_ = -1;
    }
    return *this;
}

int RegularFile::release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

bool RegularFile::missing() const
{
    // ENOENT also covers a missing folder in the path and a dangling symbolic link.
    return !notRegular_ && error_ == ENOENT;
}

QString RegularFile::errorText() const
{
    if (notRegular_) {
        if (S_ISDIR(fileType_))
            return QStringLiteral("it is a folder, not a file");
        if (S_ISFIFO(fileType_))
            return QStringLiteral("it is a FIFO, not a regular file");
        if (S_ISCHR(fileType_) || S_ISBLK(fileType_))
            return QStringLiteral("it is a device, not a regular file");
        if (S_ISSOCK(fileType_))
            return QStringLiteral("it is a socket, not a regular file");
        return QStringLiteral("it is not a regular file");
    }
    return QString::fromLocal8Bit(std::strerror(error_));
}

bool openRegularFileForReading(QFile& file, QString* why)
{
    RegularFile opened = RegularFile::openForReading(file.fileName());
    if (!opened.isOpen()) {
        if (why)
            *why = opened.errorText();
        return false;
    }
    if (!file.open(opened.fd(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    // The QFile now closes the descriptor (AutoCloseHandle), so opened must let go of it. On the
    // failure return above, opened still owns it and its destructor closes it.
    opened.release();
    return true;
}

} // namespace platform
