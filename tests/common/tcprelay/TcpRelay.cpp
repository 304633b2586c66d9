/*
 * Relays TCP bytes both ways between accepted clients and a target server, on one background
 * thread that polls all the sockets. The public calls run on the caller's thread and steer that
 * loop through atomics, a mutex-guarded close request and a pipe whose bytes only wake poll().
 * start() must succeed before closeConnections() is called, because only the loop answers its
 * request. The byte budget is shared by all connections, not kept per pair.
 */
#include "tests/common/tcprelay/TcpRelay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace {

int connectTo(const QString& address, int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, ssize_t size)
{
    // send() may take only part of the data, so the rest is retried. MSG_NOSIGNAL turns a vanished
    // peer into a false result instead of a SIGPIPE that would end the process.
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= n;
    }
    return true;
}

} // namespace

TcpRelay::TcpRelay(QString address, QString targetAddress, int targetPort)
    : address_(std::move(address)), targetAddress_(std::move(targetAddress)), targetPort_(targetPort)
{
}

TcpRelay::~TcpRelay()
{
    // The flag is set before the wake byte so the loop sees it as soon as poll() returns. The join
    // must come before the closing below, since the loop uses pairs_ and these descriptors without
    // a lock.
    stop_ = true;
    if (wakeFds_[1] >= 0) {
        const char c = 0;
        (void)::write(wakeFds_[1], &c, 1);
    }
    if (thread_.joinable())
        thread_.join();
    for (Pair& p : pairs_)
        closePair(p);
    for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool TcpRelay::start()
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0)
        return false;
    const int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = 0;
    if (::inet_pton(AF_INET, address_.toLatin1().constData(), &sa.sin_addr) != 1)
        return false;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(listenFd_, 16) != 0)
        return false;
    socklen_t len = sizeof sa;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    // Port 0 let the kernel choose, so the real port is read back here, before the thread starts.
    port_ = ntohs(sa.sin_port);
    thread_ = std::thread([this] { run(); });
    return true;
}

void TcpRelay::cutAfterServerBytes(long long bytes, Cut how)
{
    // The mode is stored before the budget, so a loop that sees the new budget never cuts in the
    // previous mode.
    cutMode_ = int(how);
    budget_ = std::max(0LL, bytes);
    const char c = 0;
    (void)::write(wakeFds_[1], &c, 1);
}

void TcpRelay::heal()
{
    // A pair that has already stalled stays silent, as its flag is never reset.
    budget_ = -1;
}

void TcpRelay::closeConnections()
{
    std::unique_lock<std::mutex> lock(closeMutex_);
    closeRequested_ = true;
    const char c = 0;
    (void)::write(wakeFds_[1], &c, 1);
    // Waiting releases the mutex, which the loop needs to close the pairs and clear the request.
    closed_.wait(lock, [this] { return !closeRequested_; });
}

void TcpRelay::closePair(Pair& p)
{
    if (p.client >= 0)
        ::close(p.client);
    if (p.server >= 0)
        ::close(p.server);
    p.client = p.server = -1;
}

void TcpRelay::run()
{
    char buffer[16384];
    while (!stop_) {
        std::vector<pollfd> fds;
        fds.push_back({wakeFds_[0], POLLIN, 0});
        fds.push_back({listenFd_, POLLIN, 0});
        // poll() skips negative descriptors, so a stalled pair still fills its two slots and pair
        // i stays at 2 + 2i and 3 + 2i.
        for (const Pair& p : pairs_) {
            // A stalled pair is never read again: the peers see silence, not an end.
            fds.push_back({p.stalled ? -1 : p.client, POLLIN, 0});
            fds.push_back({p.stalled ? -1 : p.server, POLLIN, 0});
        }
        if (::poll(fds.data(), nfds_t(fds.size()), 1000) < 0)
            continue;
        if (fds[0].revents & POLLIN) {
            char drain[64];
            (void)::read(wakeFds_[0], drain, sizeof drain);
        }
        {
            std::lock_guard<std::mutex> lock(closeMutex_);
            if (closeRequested_) {
                for (Pair& p : pairs_)
                    closePair(p);
                pairs_.clear();
                closeRequested_ = false;
                closed_.notify_all();
                // The poll results now refer to closed descriptors, so a new round starts; a
                // client waiting to be accepted is reported again.
                continue;
            }
        }
        if (fds[1].revents & POLLIN) {
            const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++accepted_;
                const int server = connectTo(targetAddress_, targetPort_);
                if (server < 0)
                    ::close(client);
                else
                    pairs_.push_back({client, server, budget_.load() == 0 && cutMode_ == int(Cut::Stall)});
            }
        }
        // A pair accepted in this round has no poll slots yet. With 4 entries, known is 1, so a
        // second pair just added waits for the next round.
        const size_t known = (fds.size() - 2) / 2;
        for (size_t i = 0; i < known && i < pairs_.size(); ++i) {
            Pair& p = pairs_[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            if (p.client < 0 || p.stalled)
                continue;
            if (c.revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(p.client, buffer, sizeof buffer, 0);
                if (n <= 0 || !writeAll(p.server, buffer, n)) {
                    closePair(p);
                    continue;
                }
            }
            if (s.revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = ::recv(p.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    closePair(p);
                    continue;
                }
                const long long budget = budget_.load();
                bool cut = false;
                // With a budget of 100, a first read of 60 passes whole and leaves 40; a second
                // read of 60 is trimmed to 40 and cuts. Reaching the budget exactly also cuts, and
                // a budget of 0 passes nothing.
                if (budget >= 0 && n >= budget) {
                    n = ssize_t(budget);
                    cut = true;
                }
                if (n > 0 && !writeAll(p.client, buffer, n)) {
                    closePair(p);
                    continue;
                }
                serverBytes_ += n;
                if (budget >= 0)
                    budget_ = budget - n;
                if (cut) {
                    if (cutMode_ == int(Cut::Close))
                        closePair(p);
                    else
                        p.stalled = true;
                }
            }
        }
        // Closed pairs are removed only after the loop, because erasing earlier would shift later
        // pairs away from their poll slots.
        pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(), [](const Pair& p) { return p.client < 0; }),
                     pairs_.end());
    }
}
