#pragma once
// A loopback TCP relay between the directory client and the domain controller that a test can cut:
// after a given number of bytes from the server it either closes both sides (the server went away)
// or stops passing anything on while keeping the sockets open (the server stopped answering).
// It can also close every connection at once, between two calls of the client.
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class TcpRelay {
public:
    enum class Cut { Close, Stall };

    TcpRelay(QString address, QString targetAddress, int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    // Listens on an ephemeral port of the address; false when it cannot.
    bool start();
    int port() const { return port_; }

    // From now on, pass at most this many more bytes from the server, then cut.
    void cutAfterServerBytes(long long bytes, Cut how);
    // Passes everything again (for connections made after this call).
    void heal();
    // Closes both sides of every connection now, as a server that goes away while the client is
    // idle; returns once they are closed. Later connections pass as before.
    void closeConnections();
    long long serverBytes() const { return serverBytes_.load(); }
    // How many connections the relay accepted from clients so far.
    int acceptedConnections() const { return accepted_.load(); }

private:
    struct Pair {
        int client = -1;
        int server = -1;
        bool stalled = false;
    };
    void run();
    void closePair(Pair& p);

    QString address_;
    QString targetAddress_;
    int targetPort_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long long> budget_{-1};  // -1: no limit
    std::atomic<int> cutMode_{0};
    std::atomic<long long> serverBytes_{0};
    std::atomic<int> accepted_{0};
    std::vector<Pair> pairs_;
    std::mutex closeMutex_;
    std::condition_variable closed_;
    bool closeRequested_ = false;  // guarded by closeMutex_
    std::thread thread_;
};
