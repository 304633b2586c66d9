#pragma once
// One running instance per user: the first instance holds a lock in the user's runtime folder and listens
// on a local socket beside it; a later instance finds the lock taken and asks the first, over the socket,
// to come to the front. The lock is an flock on an open file, so the system drops it when its holder dies
// and a dead instance never keeps a later one out.
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Unclaimed, // claim() not called yet
        First,     // this instance holds the lock and listens for later ones
        Second,    // another instance holds the lock
        Unguarded, // the lock could not be set up (see error()); the caller goes on as if alone
    };

    // key names the program's lock and socket; characters other than letters, digits, '.', '_' and '-'
    // become '_'.
    explicit SingleInstanceGuard(const QString& key, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    Role claim();
    Role role() const { return role_; }
    QString error() const { return error_; }

    // A second instance asks the first to come to the front. True when the first confirmed within the
    // time; it may still be starting, so a refused connection is tried again until then.
    bool askFirstToActivate(int timeoutMs = 5000);

    // $XDG_RUNTIME_DIR when it is an absolute folder of this user, else /tmp/<key>-<uid>, made with mode 0700
    // and refused when it exists but is not a private folder of this user. Empty (and error set) on failure.
    static QString runtimeFolder(const QString& key, QString* error = nullptr);

Q_SIGNALS:
    // The first instance: a later instance asked this one to come to the front.
    void activationRequested();

private:
    void acceptConnections();
    void readRequest(QLocalSocket* socket);

    QString key_;
    QString lockPath_;
    QString socketPath_;
    int lockFd_ = -1;
    Role role_ = Role::Unclaimed;
    QString error_;
    QLocalServer* server_ = nullptr;
};

} // namespace platform
