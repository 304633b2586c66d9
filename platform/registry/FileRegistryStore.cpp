/*
 * Reads and replaces a registry file on disk for the operations of the base class. A read loads
 * the whole file and hands the parsed tree to a callback. A change takes the lock first, then
 * loads, edits, keeps a copy of a damaged file and saves, in that order, so that two writers using
 * this lock cannot overwrite each other's work. Problems go to reportRegistryProblem, and the
 * callers see just a status.
 */
#include "platform/registry/FileRegistryStore.h"

#include "platform/registry/RegFile.h"

#include "platform/files/RegularFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Holds an exclusive flock on "<file>.lock" for one read-change-save.
class SaveLock {
public:
    // The lock sits on a separate file because a save renames a new file over the registry file: a
    // lock on the old one would not stop a process that opens the new one. The lock file is left
    // in place afterwards.
    explicit SaveLock(const QString& file)
    {
        const QByteArray lockPath = QFile::encodeName(file + QStringLiteral(".lock"));
        fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            error_ = errnoText();
            return;
        }
        int rc;
        // The call waits for another holder, and a signal may interrupt that wait, so it is
        // started again.
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            // The error text is taken before close(), which may change errno.
            error_ = errnoText();
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SaveLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }
    const QString& error() const { return error_; }

private:
    int fd_ = -1;
    QString error_;
};

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // write() may take fewer bytes than asked for, so the loop moves on by what was written
        // until nothing is left. An empty array succeeds at once.
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

} // namespace

QString defaultRegistryPath()
{
    const QString fromEnv = qEnvironmentVariable("MOVAREX_REGISTRY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty())
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/movarex/HKEY_LOCAL_MACHINE.reg");
}

QString FileRegistryStore::path() const
{
    return path_.isEmpty() ? defaultRegistryPath() : path_;
}

QString FileRegistryStore::location() const
{
    return QStringLiteral("the settings file ") + path();
}

QString FileRegistryStore::unreadableReason()
{
    const RegularFile file = RegularFile::openForReading(path());
    if (file.isOpen())
        return {};
    if (file.missing())
        return location() + QStringLiteral(" does not exist");
    if (file.notRegular())
        return location() + QStringLiteral(" is not a regular file");
    return location() + QStringLiteral(" cannot be read: ") + file.errorText();
}

void FileRegistryStore::reportOnce(const QString& path, const QByteArray& bytes, const QStringList& problems)
{
    // The key joins the path, the hash of the content and the problem texts, so a change in one of
    // them is reported anew. Just the last key is kept: problems alternating between two files are
    // reported each time.
    const QByteArray key = QFile::encodeName(path) + '\0' +
                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256) + '\0' +
                           problems.join(QChar('\n')).toUtf8();
    if (key == reportedKey_)
        return;
    reportedKey_ = key;
    for (const QString& problem : problems)
        reportRegistryProblem(path + QStringLiteral(": ") + problem);
}

FileRegistryStore::Load FileRegistryStore::load(const QString& path, RegistryKey& root, QByteArray& bytes,
                                                bool& damaged)
{
    damaged = false;
    // The root is reset before the first return, so a missing file gives an empty hive, and an
    // update can go on from there to create the file. The bytes are appended to the caller's
    // array, which must therefore start empty.
    root = RegistryKey(QString::fromLatin1(kLocalMachineName));
    // One open decides between missing and present: a save may replace the file at any moment.
    // The open never waits on a FIFO or a device put in the file's place.
    RegularFile file = RegularFile::openForReading(path);
    if (!file.isOpen()) {
        if (file.missing())
            return Load::Missing;
        // No content is available here, so the error text alone tells one read failure of this
        // path from another.
        reportOnce(path, {}, {QStringLiteral("cannot be read: ") + file.errorText()});
        return Load::Unreadable;
    }
    const int fd = file.fd();
    QString error;
    char buffer[16384];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errnoText();
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    if (!error.isEmpty()) {
        reportOnce(path, {}, {QStringLiteral("cannot be read: ") + error});
        return Load::Unreadable;
    }
    RegFileContent content = parseRegFile(bytes);
    if (!content.problems.isEmpty()) {
        // Damage is not a failure: what could be parsed is still returned, and the flag tells
        // update() to keep the original bytes before it saves.
        damaged = true;
        reportOnce(path, bytes, content.problems);
    }
    root = std::move(content.root);
    return Load::Ok;
}

bool FileRegistryStore::save(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    QByteArray temp = target + ".XXXXXX";
    // The temporary file lies in the target's folder, since rename() cannot cross file systems.
    // mkostemp() writes the real name over the X's, and the rename and the unlink below use that
    // name.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        reportRegistryProblem(path + QStringLiteral(": cannot be saved: ") + errnoText());
        return false;
    }
    struct stat old {};
    // mkostemp() creates a file that just its owner can access, so the old file's mode is carried
    // over, or 0644 is used for a new file.
    const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    // The data is synced before the rename, so the target name does not come to stand for content
    // that a crash could still lose. The chain stops at the first failing step, which leaves that
    // step's errno for the message.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, bytes) && ::fsync(fd) == 0;
    QString error = ok ? QString() : errnoText();
    // close() can report a late write error, which also stops the rename. An earlier error is kept
    // rather than overwritten.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errnoText();
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        ok = false;
        error = errnoText();
    }
    if (!ok) {
        ::unlink(temp.constData());
        reportRegistryProblem(path + QStringLiteral(": cannot be saved: ") + error);
        return false;
    }
    // Make the rename itself durable.
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened does not fail the save, because the new file is already in
    // place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

RegStatus FileRegistryStore::inspect(const std::function<RegStatus(const RegistryKey& root)>& look)
{
    RegistryKey root;
    QByteArray bytes;
    bool damaged = false;
    // An unreadable file reads as an empty hive: the callers get their defaults.
    if (load(path(), root, bytes, damaged) == Load::Unreadable)
        root = RegistryKey(QString::fromLatin1(kLocalMachineName));
    return look(root);
}

RegStatus FileRegistryStore::update(const std::function<RegStatus(RegistryKey& root, bool& changed)>& edit)
{
    // The path is taken once, as it may come from the environment: the lock, the load and the save
    // must all mean the same file.
    const QString file = path();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        reportRegistryProblem(file + QStringLiteral(": cannot create its folder"));
        return RegStatus::Failed;
    }
    SaveLock lock(file);
    if (!lock.held()) {
        reportRegistryProblem(file + QStringLiteral(": cannot be locked: ") + lock.error());
        return RegStatus::Failed;
    }
    RegistryKey root;
    QByteArray bytes;
    bool damaged = false;
    // Never replace a file that could not be read: its keys would be lost.
    if (load(file, root, bytes, damaged) == Load::Unreadable)
        return RegStatus::Failed;
    bool changed = false;
    const RegStatus status = edit(root, changed);
    // A failed or idle edit writes nothing, so even a damaged file stays untouched until there is
    // a real change.
    if (status != RegStatus::Ok || !changed)
        return status;
    if (damaged) {
        // What could not be read is dropped by the save; keep the damaged file beside it.
        const QString copy = file + QStringLiteral(".bad");
        // The copy gets the raw bytes, not the parsed tree. If it cannot be written, the update
        // stops while the original is still there. A later damaged file replaces an earlier copy.
        if (!save(copy, bytes))
            return RegStatus::Failed;
        reportRegistryProblem(file + QStringLiteral(": damaged file kept as ") + copy);
    }
    return save(file, formatRegFile(root)) ? RegStatus::Ok : RegStatus::Failed;
}

} // namespace platform
