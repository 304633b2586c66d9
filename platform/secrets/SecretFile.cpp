/*
 * Takes a password from the first line of a file, testing type and permissions on the open
 * descriptor before a byte is read. release() hands that descriptor over, so from there each way
 * out has to close it by hand. Error texts carry the path but not the content.
 */
#include "platform/secrets/SecretFile.h"

#include "platform/files/RegularFile.h"

#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

SecretFileResult failure(const QString& why) { return {std::nullopt, why}; }

} // namespace

SecretFileResult readSecretFile(const QString& path)
{
    // Open first and check the open file, so the file checked is the file read; the open never
    // waits on a FIFO or a device named in the file's place.
    RegularFile file = RegularFile::openForReading(path, O_NOFOLLOW);
    // Asked before isOpen(), so a wrong kind of file gets its own message.
    if (file.notRegular())
        return failure(QStringLiteral("the password file is not a regular file: ") + path);
    if (!file.isOpen())
        return failure(QStringLiteral("the password file cannot be opened: ") + path + QStringLiteral(": ") +
                       file.errorText());
    const int fd = file.release();
    struct stat st{};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return failure(QStringLiteral("the password file cannot be read: ") + path);
    }
    // The mask covers the group and other bits: 0600 and 0400 pass, while 0640 leaves 040 and is
    // refused.
    if ((st.st_mode & 077) != 0) {
        ::close(fd);
        return failure(QStringLiteral("the password file must be readable by its owner only (mode 0600): ") + path);
    }
    QByteArray content;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            std::fill(std::begin(buffer), std::end(buffer), '\0');
            content.fill('\0');
            return failure(QStringLiteral("the password file cannot be read: ") + path);
        }
        if (n == 0)
            break;
        content.append(buffer, n);
        // Bounds how much is read: with full 512-byte reads the loop stops after the ninth, at
        // 4608 bytes.
        if (content.size() > 4096)
            break;
    }
    ::close(fd);
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    const qsizetype eol = content.indexOf('\n');
    QByteArray secret = eol >= 0 ? content.left(eol) : content;
    content.fill('\0');
    // Lets a file with "\r\n" line ends give the same secret as one with "\n".
    if (secret.endsWith('\r'))
        secret.chop(1);
    // An empty first line gives a secret that is set but has no bytes, so ok() is true for it.
    return {secret, {}};
}

} // namespace platform
