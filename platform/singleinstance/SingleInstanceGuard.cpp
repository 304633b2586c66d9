/*
 * Decides once, in claim, whether this process is the first instance, and carries a one-line
 * request and reply between a later instance and the first. The first needs a running event loop:
 * a new connection leads to acceptConnections, then to readRequest, which replies and emits
 * activationRequested. The later instance calls askFirstToActivate, which blocks its thread and
 * returns false unless claim gave Second. The socket file is touched only while the lock is held.
 */
#include "platform/singleinstance/SingleInstanceGuard.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const QByteArray kActivate = "activate\n";
const QByteArray kConfirmed = "ok\n";
// Bounds what either side gathers while no newline has come, so a peer that sends no line end
// cannot make the buffer grow on.
constexpr int kMaxRequest = 64;

// The result becomes part of file names, so a '/' must not survive: "My App/2" gives "My_App_2".
// Different keys can meet in one name, as "a b" and "a_b" do, and then share one lock.
QString safeKey(const QString& key)
{
    QString out;
    for (QChar c : key) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                           c == QLatin1Char('_') || c == QLatin1Char('-');
        out.append(plain ? c : QLatin1Char('_'));
    }
    return out.isEmpty() ? QStringLiteral("_") : out;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// lstat does not follow a symbolic link, so a link to a folder is refused too. The mask 077 picks
// the group and other bits: mode 0750 leaves 050 and fails the strict test, 0700 leaves 0 and
// passes.
bool isPrivateFolder(const QByteArray& path, bool requireNoAccessForOthers)
{
    struct stat st {};
    if (lstat(path.constData(), &st) != 0)
        return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    return !requireNoAccessForOthers || (st.st_mode & 077) == 0;
}

// The kernel supplies the peer's uid, not the peer's message. A failed query counts as another
// user.
bool peerIsThisUser(QLocalSocket* socket)
{
    struct ucred cred {};
    socklen_t len = sizeof cred;
    const int fd = int(socket->socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == geteuid();
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key, QObject* parent) : QObject(parent), key_(safeKey(key)) {}

SingleInstanceGuard::~SingleInstanceGuard()
{
    // server_ is set only while this instance listens, so a second instance never removes the
    // first one's socket. The file goes before the lock does; otherwise a new instance could take
    // the lock and lose its fresh socket here. The lock file itself stays.
    if (server_) {
        server_->close();
        QFile::remove(socketPath_);
    }
    if (lockFd_ >= 0)
        ::close(lockFd_); // releases the lock
}

QString SingleInstanceGuard::runtimeFolder(const QString& key, QString* error)
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && isPrivateFolder(QFile::encodeName(xdg), false))
        return QDir::cleanPath(xdg);

    const QString folder = QStringLiteral("/tmp/") + safeKey(key) + QLatin1Char('-') + QString::number(geteuid());
    const QByteArray native = QFile::encodeName(folder);
    // EEXIST is no failure, since a folder from an earlier run is used again once it passes the
    // check below.
    if (mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        if (error)
            *error = QStringLiteral("Cannot create ") + folder + QStringLiteral(": ") + systemError();
        return {};
    }
    // Someone else may have made the name first in the shared /tmp: use it only when it is ours alone.
    if (!isPrivateFolder(native, true)) {
        if (error)
            *error = folder + QStringLiteral(" is not a private folder of this user");
        return {};
    }
    return folder;
}

SingleInstanceGuard::Role SingleInstanceGuard::claim()
{
    // The first answer stands: a Second does not try the lock again, even after the first instance
    // has ended.
    if (role_ != Role::Unclaimed)
        return role_;

    const QString folder = runtimeFolder(key_, &error_);
    if (folder.isEmpty())
        return role_ = Role::Unguarded;
    lockPath_ = folder + QLatin1Char('/') + key_ + QStringLiteral(".lock");
    socketPath_ = folder + QLatin1Char('/') + key_ + QStringLiteral(".socket");

    const QByteArray lockName = QFile::encodeName(lockPath_);
    // No O_TRUNC, because the file may hold the pid of a running first instance; it is emptied
    // only once the lock is ours. O_CLOEXEC keeps a program started from here from inheriting the
    // descriptor, which would hold the lock after this process ends.
    lockFd_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd_ < 0) {
        error_ = QStringLiteral("Cannot open ") + lockPath_ + QStringLiteral(": ") + systemError();
        return role_ = Role::Unguarded;
    }
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // errno is read, and the error text built, before close can change it. Only EWOULDBLOCK
        // means that another holder exists.
        const bool taken = errno == EWOULDBLOCK;
        if (!taken)
            error_ = QStringLiteral("Cannot lock ") + lockPath_ + QStringLiteral(": ") + systemError();
        ::close(lockFd_);
        lockFd_ = -1;
        return role_ = taken ? Role::Second : Role::Unguarded;
    }

    // The pid is for people looking at the folder; the lock itself is what counts.
    const QByteArray pid = QByteArray::number(qint64(getpid())) + '\n';
    if (ftruncate(lockFd_, 0) == 0)
        (void)!::write(lockFd_, pid.constData(), size_t(pid.size()));

    // A socket file left by an instance that died is in the way; the lock says nobody serves it.
    QLocalServer::removeServer(socketPath_);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // After a failure here error() has text although the role is First.
    if (!server_->listen(socketPath_)) {
        // Still the only instance; later ones just cannot reach this one.
        error_ = QStringLiteral("Cannot listen on ") + socketPath_ + QStringLiteral(": ") + server_->errorString();
        delete server_;
        server_ = nullptr;
        return role_ = Role::First;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::acceptConnections);
    return role_ = Role::First;
}

void SingleInstanceGuard::acceptConnections()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
        // Data that came before readyRead was connected would give no further signal.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void SingleInstanceGuard::readRequest(QLocalSocket* socket)
{
    // Without a full line it returns and the next readyRead calls again, so "activ" waits for the
    // rest. Each connection gets one request and is then closed.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest)
            socket->abort();
        return;
    }
    const QByteArray line = socket->readLine(kMaxRequest + 1);
    if (line == kActivate) {
        // The reply is sent before the signal, because a slot may run long while the other
        // instance's time runs out.
        socket->write(kConfirmed);
        socket->flush();
        Q_EMIT activationRequested();
    }
    socket->disconnectFromServer();
}

bool SingleInstanceGuard::askFirstToActivate(int timeoutMs)
{
    if (role_ != Role::Second)
        return false;
    QDeadlineTimer deadline(timeoutMs);
    // An expired deadline gives 1 ms rather than 0, and a timeoutMs of -1 stays -1, which the wait
    // functions take as no limit.
    auto left = [&deadline] { return deadline.isForever() ? -1 : int(qMax<qint64>(1, deadline.remainingTime())); };
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(socketPath_);
        if (socket.waitForConnected(left()))
            break;
        socket.abort();
        // Checked after the attempt, so even a timeout of 0 tries to connect once.
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100); // the first instance may hold the lock but not listen yet
    }
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(left()))
        return false;
    QByteArray reply;
    // The reply may come in pieces. A timeout, a lost connection or too many bytes ends the loop,
    // and the comparison below then gives false unless exactly "ok\n" arrived.
    while (!reply.endsWith('\n') && reply.size() <= kMaxRequest) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left()))
            break;
        reply += socket.readAll();
    }
    socket.disconnectFromServer();
    return reply == kConfirmed;
}

} // namespace platform
