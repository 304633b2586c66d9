#pragma once
// A stand-in for SQL Server on the loopback that speaks as much TDS 7.0 as FreeTDS's ODBC driver
// needs to log in, run batches and prepared statements. It serves one connection and records what
// arrives: the login's password, each batch's text and each remote procedure call's bytes (FreeTDS
// prepares with sp_prepare, whose text declares every parameter's type, and runs with sp_execute,
// which carries the values). Every request succeeds, unless the listener is told to refuse every
// sp_execute with a list of server messages; a prepared SELECT answers one nvarchar column with the
// rows given.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <future>

namespace mvxtest {

class TdsListener {
public:
    struct Seen {
        QString password;
        QStringList batches;
        QList<QByteArray> calls;  // the remote procedure calls as they came, names in UTF-16
    };

    // A message of the server: an error (severity above 10) or an informational one.
    struct Message {
        qint32 number;
        int severity;
        QString text;
    };

    explicit TdsListener(QStringList rows = {}, QList<Message> refusal = {});
    ~TdsListener();
    TdsListener(const TdsListener&) = delete;
    TdsListener& operator=(const TdsListener&) = delete;

    quint16 port() const { return port_; }
    // "Driver=<FreeTDS>;Server=127.0.0.1;Port=<port>;TDS_Version=7.0;UID=mvx"; empty without FreeTDS.
    QString connectionString() const;
    // What the connection sent, once the client has hung up (at most 20 s).
    Seen seen();

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::future<Seen> served_;
};

// The library of FreeTDS's ODBC driver, empty when it is not installed.
QString freeTdsLibrary();

} // namespace mvxtest
