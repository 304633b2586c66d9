/*
 * Plays the server's side of a TDS conversation for one client on a background task. The
 * constructor binds and listens, so a client can connect at once, then starts serve, which accepts
 * the client, reads whole messages, records them and answers by message type until the client
 * hangs up. Answers are put together as byte strings of tokens, and send wraps each in a single
 * packet. The record travels back through the future, which seen() waits for and empties; the
 * destructor waits for the same task before it closes the socket.
 */
#include "tests/integration/testdatabase/TdsListener.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace mvxtest {

namespace {

// The message type in the first byte of a packet head. Reply goes out in send; the others are what
// serve tells apart.
enum : quint8 { SqlBatch = 0x01, RemoteCall = 0x03, Reply = 0x04, Login7 = 0x10 };

bool readAll(int fd, char* out, size_t n)
{
    // A stream socket may hand over fewer bytes than asked for, so reading goes on until n have
    // come. End of stream and errors both give false.
    for (size_t got = 0; got < n;) {
        const ssize_t r = ::read(fd, out + got, n - got);
        if (r <= 0)
            return false;
        got += size_t(r);
    }
    return true;
}

// One message, the packets up to the one marked last; type 0 when the client hung up.
quint8 readMessage(int fd, QByteArray& body)
{
    body.clear();
    for (;;) {
        char head[8];
        if (!readAll(fd, head, 8))
            return 0;
        // The length is big-endian and counts the 8 bytes of the head: 0x01 0x10 is 272, which
        // leaves 264 bytes of content.
        const int size = (quint8(head[2]) << 8) | quint8(head[3]);
        QByteArray part(size - 8, '\0');
        if (size < 8 || !readAll(fd, part.data(), size_t(part.size())))
            return 0;
        body += part;
        // The low bit of the second head byte marks the last packet; until it is set, contents are
        // joined in the body.
        if (head[1] & 0x01)
            return quint8(head[0]);
    }
}

void le16(QByteArray& out, int v)
{
    // Low byte first, unlike the packet length: 0x1234 becomes 34 12.
    out += char(v & 0xFF);
    out += char((v >> 8) & 0xFF);
}

void le32(QByteArray& out, qint32 v)
{
    le16(out, v & 0xFFFF);
    le16(out, (v >> 16) & 0xFFFF);
}

QByteArray utf16(const QString& s)
{
    // Copies the code units in the host's byte order, which on x86-64 is the little-endian order
    // TDS uses.
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// A name as TDS writes it: its length in characters in one byte, then UTF-16.
QByteArray shortText(const QString& s)
{
    // One byte limits the name to 255 characters; an empty name is a single zero byte.
    return char(s.size()) + utf16(s);
}

QByteArray done(quint8 token, int status, qint32 rows)
{
    // Always 1 + 2 + 2 + 4 = 9 bytes. Callers here pass status 0x10 along with a row count and
    // 0x02 after the messages of a refusal.
    QByteArray d(1, char(token));
    le16(d, status);
    le16(d, 0);
    le32(d, rows);
    return d;
}

void send(int fd, const QByteArray& tokens)
{
    QByteArray packet;
    packet += char(Reply);
    packet += char(0x01);
    // The length includes the head, high byte first: 9 bytes of tokens give 17, sent as 00 11. The
    // answer is one packet marked as last, so tokens must stay within 65535 - 8 = 65527 bytes.
    packet += char(((tokens.size() + 8) >> 8) & 0xFF);
    packet += char((tokens.size() + 8) & 0xFF);
    // The explicit length keeps the zero bytes, at which a plain C string would end.
    packet += QByteArray("\0\0\1\0", 4);
    ::write(fd, (packet + tokens).constData(), size_t(packet.size() + tokens.size()));
}

QByteArray loginAck()
{
    QByteArray body(1, char(1));
    body += QByteArray("\x07\x00\x00\x00", 4);
    body += shortText(QStringLiteral("Microsoft SQL Server"));
    body += QByteArray("\x0F\x00\x07\xD0", 4);
    QByteArray token(1, char(0xAD));
    // Counts what follows the length field, so the body has to be complete first.
    le16(token, int(body.size()));
    return token + body + done(0xFD, 0, 0);
}

// The password of a LOGIN7 message: UTF-16 with each byte's halves swapped and XORed with 0xA5.
QString loginPassword(const QByteArray& login)
{
    if (login.size() < 48)
        return QString();
    const auto word = [&](int at) { return quint8(login[at]) | (quint8(login[at + 1]) << 8); };
    // The word at 44 is a byte offset into the message, the one at 46 a length in characters,
    // hence the doubling.
    QByteArray bytes = login.mid(word(44), word(46) * 2);
    for (char& b : bytes) {
        // The XOR is undone before the halves are swapped back: 0xB1 gives 0x14, then 0x41, the
        // letter A. The cast drops the bits shifted above the byte.
        const quint8 x = quint8(b) ^ 0xA5;
        b = char(quint8((x << 4) | (x >> 4)));
    }
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
}

bool names(const QByteArray& call, const char* procedure)
{
    // The name starts after a two-byte length. This is a prefix test, so a longer name that begins
    // the same matches too.
    return call.mid(2, 2 * qsizetype(qstrlen(procedure))) == utf16(QLatin1String(procedure));
}

// sp_prepare's answer: its handle as an output value, then the end of the procedure.
QByteArray prepared()
{
    QByteArray value(1, char(0xAC));
    le16(value, 0);
    value += shortText(QStringLiteral("@handle"));
    value += char(0x01);
    le16(value, 0);
    le16(value, 0);
    value += QByteArray("\x26\x04\x04", 3);
    // The handle is 1 for every prepared statement, so serve goes by the text prepared last, not
    // by the handle.
    le32(value, 1);
    QByteArray status(1, char(0x79));
    le32(status, 0);
    return status + value + done(0xFE, 0, 0);
}

// A result of one nvarchar column "Value" holding the rows.
QByteArray rowsOf(const QStringList& rows)
{
    // Starts at 1 so that the column keeps a width when there are no rows or just empty ones. Rows
    // "ab" and "abcd" give 4 characters, declared as 8 bytes.
    qsizetype widest = 1;
    for (const QString& r : rows)
        widest = qMax(widest, r.size());
    QByteArray out(1, char(0x81));
    le16(out, 1);
    le16(out, 0);
    le16(out, 0x0001);  // nullable
    out += char(0xE7);
    le16(out, int(widest * 2));
    out += shortText(QStringLiteral("Value"));
    for (const QString& r : rows) {
        out += char(0xD1);
        le16(out, int(r.size() * 2));
        out += utf16(r);
    }
    QByteArray status(1, char(0x79));
    le32(status, 0);
    return out + status + done(0xFE, 0x10, qint32(rows.size()));
}

// The messages as ERROR and INFO tokens, then the end of a procedure that failed.
QByteArray refused(const QList<TdsListener::Message>& messages)
{
    QByteArray out;
    for (const TdsListener::Message& m : messages) {
        // Built apart from the token, because its length is written in front of it.
        QByteArray body;
        le32(body, m.number);
        body += char(1);
        body += char(m.severity);
        le16(body, int(m.text.size()));
        body += utf16(m.text);
        body += shortText(QStringLiteral("ONDRELSRV"));
        body += shortText(QString());
        le16(body, 1);
        out += char(m.severity > 10 ? 0xAA : 0xAB);
        le16(out, int(body.size()));
        out += body;
    }
    return out + done(0xFE, 0x02, 0);
}

TdsListener::Seen serve(int listener, const QStringList& rows, const QList<TdsListener::Message>& refusal)
{
    TdsListener::Seen seen;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0)
        return seen;
    QByteArray body;
    // The last sp_prepare call, kept whole; it decides whether a later sp_execute is answered with
    // rows.
    QByteArray preparedText;
    for (quint8 type = readMessage(fd, body); type != 0; type = readMessage(fd, body)) {
        if (type == Login7) {
            seen.password = loginPassword(body);
            send(fd, loginAck());
        } else if (type == SqlBatch) {
            seen.batches << QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
            send(fd, done(0xFD, 0, 0));
        } else if (type == RemoteCall) {
            seen.calls << body;
            if (names(body, "sp_prepare")) {
                preparedText = body;
                send(fd, prepared());
            } else if (names(body, "sp_execute") && !refusal.isEmpty()) {
                // Tested before the SELECT case, so a refusal also covers prepared queries.
                // Preparing itself still succeeds.
                send(fd, refused(refusal));
            } else if (names(body, "sp_execute") && preparedText.contains(utf16(QStringLiteral("SELECT ")))) {
                send(fd, rowsOf(rows));
            } else {
                QByteArray status(1, char(0x79));
                le32(status, 0);
                send(fd, status + done(0xFE, 0x10, 1));
            }
        } else {
            send(fd, done(0xFD, 0, 0));
        }
    }
    ::close(fd);
    return seen;
}

} // namespace

QString freeTdsLibrary()
{
    const QString library = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so");
    return QFile::exists(library) ? library : QString();
}

TdsListener::TdsListener(QStringList rows, QList<Message> refusal)
{
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero, so bind lets the system choose a free one and getsockname reads
    // it back. If a step fails, port_ stays 0.
    socklen_t length = sizeof a;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listener_, 1) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port_ = ntohs(a.sin_port);
    // The task gets copies and touches no member. It must be launched as async: a deferred task
    // would not start until waited for, and the client would get no answer.
    served_ = std::async(std::launch::async, [fd = listener_, rows, refusal] { return serve(fd, rows, refusal); });
}

TdsListener::~TdsListener()
{
    ::shutdown(listener_, SHUT_RDWR);  // wakes an accept() that no client came to
    // The socket is closed after the task has ended, since the task may still be using it. An open
    // connection keeps serve running, so the client must hang up before the listener goes.
    if (served_.valid())
        served_.wait();
    ::close(listener_);
}

QString TdsListener::connectionString() const
{
    return QStringLiteral("Driver=") + freeTdsLibrary() + QStringLiteral(";Server=127.0.0.1;Port=") +
           QString::number(port_) + QStringLiteral(";TDS_Version=7.0;UID=mvx");
}

TdsListener::Seen TdsListener::seen()
{
    // get() empties the future, so a second call returns an empty record. After a timeout the
    // future is kept and a later call can still succeed.
    if (served_.valid() && served_.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return served_.get();
    return {};
}

} // namespace mvxtest
