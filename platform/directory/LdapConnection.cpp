/*
 * Talks LDAP to one directory server through libldap. Opening connects, secures the channel if TLS
 * is set, binds and then tries to read the server's partitions, in that order, since each step
 * relies on the one before. Requests are sent with the library's asynchronous calls; the message
 * id they yield goes to wait(), which bounds the time, and the reply is then parsed into a
 * DirectoryStatus. Time-outs and lost connections set broken_, after which searches, changes and
 * whoAmI() return ServerDown without using the handle again, so the caller has to open a new
 * connection.
 */
#include "platform/directory/LdapConnection.h"


#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>

#include <lber.h>
#include <ldap.h>
#include <sasl/sasl.h>

namespace platform {

namespace {

constexpr int kMaxPageSize = 1000;

// Owns the C strings and berval arrays that libldap calls borrow.
class ControlList {
public:
    // Fills three parallel layers: copies of the caller's controls, the LDAPControl structs that
    // point into those copies, and the null-terminated pointer array libldap reads. The list must
    // outlive the call it is passed to, because the structs borrow their strings.
    explicit ControlList(const QList<LdapControl>& controls)
    {
        // Reserving up front keeps the stored copies in place while controls_ collects pointers
        // into their data.
        storage_.reserve(controls.size());
        for (const LdapControl& c : controls) {
            storage_.push_back(c);
            LDAPControl ctrl{};
            ctrl.ldctl_oid = storage_.back().oid.data();
            ctrl.ldctl_value.bv_val = storage_.back().value.data();
            ctrl.ldctl_value.bv_len = ber_len_t(storage_.back().value.size());
            ctrl.ldctl_iscritical = c.critical ? 1 : 0;
            controls_.push_back(ctrl);
        }
        // The addresses are taken only once controls_ is complete; a later push_back could move
        // the structs and leave the pointers dangling.
        for (auto& c : controls_)
            pointers_.push_back(&c);
        pointers_.push_back(nullptr);
    }
    // Adds a control that libldap allocated; it is freed with the list.
    void adopt(LDAPControl* ctrl)
    {
        owned_.push_back(ctrl);
        // Inserted before the last element so that the terminating null stays at the end.
        pointers_.insert(pointers_.end() - 1, ctrl);
    }
    // Only adopted controls are freed through libldap. The others point into storage_, which frees
    // itself.
    ~ControlList()
    {
        for (LDAPControl* c : owned_)
            ldap_control_free(c);
    }
    // A size of 1 means only the terminator is present, so libldap gets a null pointer, its form
    // for "no controls".
    LDAPControl** get() { return pointers_.size() > 1 ? pointers_.data() : nullptr; }

private:
    std::vector<LdapControl> storage_;
    std::vector<LDAPControl> controls_;
    std::vector<LDAPControl*> pointers_;
    std::vector<LDAPControl*> owned_;
};

// Holds attribute values in the berval form of libldap, with lengths, so binary values with NUL
// bytes pass unharmed. It keeps its own copy of the values and must live until the request has
// been sent.
class BervalArray {
public:
    explicit BervalArray(const QList<QByteArray>& values) : values_(values)
    {
        // Iterating by non-const reference lets data() detach each value from the caller's copy,
        // so the writable pointer never leads into shared data. The pointers to the bervals follow
        // in a second loop, when bervals_ no longer grows.
        for (QByteArray& v : values_)
            bervals_.push_back(berval{ber_len_t(v.size()), v.data()});
        for (auto& b : bervals_)
            pointers_.push_back(&b);
        pointers_.push_back(nullptr);
    }
    berval** get() { return pointers_.data(); }
    bool empty() const { return values_.isEmpty(); }

private:
    QList<QByteArray> values_;
    std::vector<berval> bervals_;
    std::vector<berval*> pointers_;
};

// Copies a string allocated by libldap and frees the original, so a result can be taken over in
// one expression. Null gives a null QString.
QString takeLdapString(char* s)
{
    if (!s)
        return {};
    QString out = QString::fromUtf8(s);
    ldap_memfree(s);
    return out;
}

// GSSAPI needs no answers of its own; every prompt takes the library's default (the ticket's principal).
int saslInteract(LDAP*, unsigned, void*, void* in)
{
    // The library passes an array of prompts that ends with SASL_CB_LIST_END. The answers point at
    // the defaults or at a literal, so nothing is allocated here and nothing has to be freed.
    for (auto* item = static_cast<sasl_interact_t*>(in); item && item->id != SASL_CB_LIST_END; ++item) {
        const char* answer = item->defresult ? item->defresult : "";
        item->result = answer;
        item->len = unsigned(std::strlen(answer));
    }
    return LDAP_SUCCESS;
}

// Reads and writes on the socket never block longer than the time-out; the socket is also noted
// so that a handshake that hangs can be ended (see HandshakeGuard).
int onConnect(LDAP*, Sockbuf* sb, LDAPURLDesc*, sockaddr*, ldap_conncb* ctx)
{
    // lc_arg is the connection's own socketWatch_, set in open(); it carries the time-out in and
    // the socket number out.
    auto* watch = static_cast<LdapConnection::SocketWatch*>(ctx->lc_arg);
    int fd = -1;
    if (ber_sockbuf_ctrl(sb, LBER_SB_OPT_GET_FD, &fd) == 1 && fd >= 0) {
        const timeval tv{watch->timeoutSeconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
        watch->socket = fd;
    }
    // Zero lets the connection go ahead; libldap takes another value as a refusal by the callback.
    return 0;
}

// libldap's TLS handshake retries a read that would block without waiting and without a time
// limit, so a server that accepts the connection and then says nothing would hold the call for
// ever. The guard shuts the socket down when the handshake outlives the time-out; the handshake
// then fails and the call reports the time-out.
class HandshakeGuard {
public:
    HandshakeGuard(const std::atomic<int>& socket, int seconds)
        : thread_([this, &socket, seconds] {
              std::unique_lock<std::mutex> lock(mutex_);
              // The predicate covers both an early finish and spurious wake-ups: if the handshake
              // ends before the thread starts to wait, finished_ is already true and the wait
              // returns at once. False comes back only when the time is up and the handshake still
              // runs.
              if (!done_.wait_for(lock, std::chrono::seconds(seconds), [this] { return finished_; })) {
                  // The socket is read when the time is up, not when the guard starts, because
                  // ldap_connect() opens it, and onConnect() notes it, while the guard is already
                  // running. A negative number means there is nothing to shut down.
                  if (const int fd = socket.load(); fd >= 0)
                      ::shutdown(fd, SHUT_RDWR);
              }
          })
    {
    }
    // Ends the wait early and joins the thread, so the thread cannot outlive the members and the
    // socket reference it uses. After a quick handshake this costs no waiting.
    ~HandshakeGuard()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    // Declared last on purpose: members are initialised in this order, and the thread uses the
    // mutex, the condition and the flag as soon as it starts.
    std::thread thread_;
};

// Nothing has to be done when a connection closes; this fills the lc_del slot that goes with
// lc_add.
void onClose(LDAP*, Sockbuf*, ldap_conncb*) {}

// libldap and its TLS library write on the socket with plain write(), so a write to a server that
// went away (the request of the next call, the unbind of the lost connection) raises SIGPIPE, whose
// default action ends the program. The layer owns none of those writes and so cannot mark them
// MSG_NOSIGNAL; instead the first connection makes the whole process ignore SIGPIPE, once. Such a
// write then fails with EPIPE and the call reports the server as down. A handler the program set
// itself is left in place; children started through QProcess get the default action back.
void ignoreBrokenPipes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) != 0 || current.sa_handler != SIG_DFL)
            return;
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, nullptr);
    });
}

// Names the settings a failure of the connection's set-up may be due to, unless it names its own.
DirectoryStatus atFault(DirectoryStatus status, QStringList settings)
{
    // A time-out reported by fail() already names Server, Port and TimeoutSeconds, and that more
    // exact list is kept over the one passed in.
    if (status.settings.isEmpty())
        status.settings = std::move(settings);
    return status;
}

// A colon in the host is taken as the sign of an IPv6 address. Without the brackets the port
// appended after it in open() could not be told from the address itself. Host names pass
// unchanged.
QByteArray hostForUri(const QString& host)
{
    // A bare IPv6 address needs brackets in an LDAP URI.
    return (host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host).toUtf8();
}

} // namespace

// Builds the control that tells the server which parts of a security descriptor a request is
// about. The value is DER: flags of 7 give the bytes 30 03 02 01 07, a sequence of three bytes
// holding a one-byte integer.
LdapControl sdFlagsControl(int flags)
{
    // SDFlagsRequestValue ::= SEQUENCE { Flags INTEGER }
    LdapControl c;
    c.oid = kSdFlagsControlOid;
    // Critical, so a server that does not know the control refuses the request instead of carrying
    // it out without the flags.
    c.critical = true;
    BerElement* ber = ber_alloc_t(LBER_USE_DER);
    if (ber && ber_printf(ber, "{i}", ber_int_t(flags)) != -1) {
        berval* bv = nullptr;
        // ber_flatten() makes a copy, which is why both the berval and the BerElement are freed,
        // each by its own call.
        if (ber_flatten(ber, &bv) == 0 && bv) {
            c.value = QByteArray(bv->bv_val, int(bv->bv_len));
            ber_bvfree(bv);
        }
    }
    if (ber)
        ber_free(ber, 1);
    return c;
}

// Takes over the handle, which the destructor unbinds. Nothing is connected at this point; open()
// does that on the finished object.
LdapConnection::LdapConnection(LDAP* ld, QString host, int port, int timeoutSeconds)
    : ld_(ld), host_(std::move(host)), port_(port), timeoutSeconds_(timeoutSeconds)
{
}

LdapConnection::~LdapConnection()
{
    // The connect callback is called on unbind too: it goes after the handle.
    if (ld_)
        ldap_unbind_ext(ld_, nullptr, nullptr);
}

// Turns a failure into a time-out when the call took about as long as the time-out allows. Needed
// because a socket that ran out of time, or that HandshakeGuard shut down, shows up in libldap as
// some other error. The 50 ms of slack allow for timers that fire slightly early: with 30 seconds,
// a failure after 29,950 ms or more counts as a time-out, one after 2,000 ms keeps its own code.
DirectoryStatus LdapConnection::failAfter(int ldapResult, qint64 waitedMs)
{
    if (ldapResult != LDAP_SUCCESS && waitedMs >= qint64(timeoutSeconds_) * 1000 - 50) {
        broken_ = true;
        return fail(LDAP_TIMEOUT);
    }
    return fail(ldapResult);
}

QString LdapConnection::serverName() const
{
    return QStringLiteral("%1:%2").arg(host_).arg(port_);
}

// Makes the status for a libldap result and decides whether the connection can go on: server down,
// time-out and connect error set broken_, while an answer such as "no such object" leaves it
// usable. The text is the detail passed in, else the handle's diagnostic message, else libldap's
// name for the code. A time-out ignores the detail and gets a fixed text with the server and the
// seconds.
DirectoryStatus LdapConnection::fail(int ldapResult, const QString& detail)
{
    if (ldapResult == LDAP_SERVER_DOWN || ldapResult == LDAP_TIMEOUT || ldapResult == LDAP_CONNECT_ERROR)
        broken_ = true;
    if (ldapResult == LDAP_TIMEOUT) {
        DirectoryStatus s = DirectoryStatus::fromLdap(
            ldapResult, QStringLiteral("the server %1 did not answer within the time-out of %2 seconds")
                            .arg(serverName())
                            .arg(timeoutSeconds_));
        s.settings = {QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("TimeoutSeconds")};
        return s;
    }
    QString text = detail;
    if (text.isEmpty()) {
        char* diag = nullptr;
        if (ld_ && ldap_get_option(ld_, LDAP_OPT_DIAGNOSTIC_MESSAGE, &diag) == LDAP_OPT_SUCCESS && diag) {
            text = QString::fromUtf8(diag);
            ldap_memfree(diag);
        }
        if (text.isEmpty())
            text = QString::fromUtf8(ldap_err2string(ldapResult));
    }
    return DirectoryStatus::fromLdap(ldapResult, text);
}

DirectoryResult<std::unique_ptr<LdapConnection>> LdapConnection::open(const DirectorySettings& settings,
                                                                      const QString& host, int port)
{
    // The settings are checked as they will be used, with the host that is really contacted in
    // place of the configured one.
    DirectorySettings checked = settings;
    checked.server = host;  // a path may name its own server where the settings name none
    if (DirectoryStatus s = checked.validate(); !s)
        return s;
    if (host.isEmpty() || port <= 0)
        return DirectoryStatus::failure(dircode::BadConfiguration, QStringLiteral("no directory server"));

    ignoreBrokenPipes();
    const QByteArray uri = (settings.tls == DirectoryTls::Ldaps ? QByteArray("ldaps://") : QByteArray("ldap://")) +
                           hostForUri(host) + ':' + QByteArray::number(port);
    LDAP* ld = nullptr;
    // Only parses the address and allocates the handle; the network is first used by
    // ldap_connect() further down, so the options set in between apply to the connection from its
    // start.
    int rc = ldap_initialize(&ld, uri.constData());
    if (rc != LDAP_SUCCESS || !ld)
        return DirectoryStatus::fromLdap(rc, QStringLiteral("cannot use the server address"));
    // From here on the object owns the handle, so each early return below also unbinds it.
    std::unique_ptr<LdapConnection> conn(new LdapConnection(ld, host, port, settings.timeoutSeconds));
    conn->connectCallback_ = std::make_unique<ldap_conncb>();
    conn->connectCallback_->lc_add = onConnect;
    conn->connectCallback_->lc_del = onClose;
    conn->socketWatch_.timeoutSeconds = settings.timeoutSeconds;
    conn->connectCallback_->lc_arg = &conn->socketWatch_;
    // Must be set before the connection is made, or the socket would get no time-outs and
    // HandshakeGuard would not know which socket to shut down.
    ldap_set_option(ld, LDAP_OPT_CONNECT_CB, conn->connectCallback_.get());

    const int version = LDAP_VERSION3;
    ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version);
    // libldap does not follow referrals by itself. They arrive as messages of the search, and
    // checkReferences() decides whether they matter.
    ldap_set_option(ld, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    // Lets libldap resume a wait that a signal interrupted instead of failing the call.
    ldap_set_option(ld, LDAP_OPT_RESTART, LDAP_OPT_ON);
    const timeval tv{settings.timeoutSeconds, 0};
    ldap_set_option(ld, LDAP_OPT_NETWORK_TIMEOUT, &tv);
    ldap_set_option(ld, LDAP_OPT_TIMEOUT, &tv);
    // The server's own time limit per request, so it ends a long search rather than the client.
    const int timelimit = settings.timeoutSeconds;
    ldap_set_option(ld, LDAP_OPT_TIMELIMIT, &timelimit);

    if (settings.tls != DirectoryTls::None) {
        const int demand = LDAP_OPT_X_TLS_DEMAND;
        // The handshake fails unless the server presents a certificate that can be verified.
        ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand);
        if (!settings.caCertFile.isEmpty()) {
            const QByteArray ca = settings.caCertFile.toLocal8Bit();
            ldap_set_option(ld, LDAP_OPT_X_TLS_CACERTFILE, ca.constData());
        }
        const int isServer = 0;
        // Builds the TLS context from the options set above, so it has to come after them; they
        // would not reach an existing context. Zero asks for a client context. A CA file that
        // cannot be loaded shows up here, before anything is sent, hence the setting named in the
        // failure.
        rc = ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &isServer);
        if (rc != LDAP_OPT_SUCCESS)
            return atFault(DirectoryStatus::failure(dircode::BadConfiguration,
                                                    QStringLiteral("cannot set up TLS with the CA certificate file ") +
                                                        settings.caCertFile),
                           {QStringLiteral("CACertFile")});
    }

    QElapsedTimer clock;
    clock.start();
    {
        // The braces matter: the guard's destructor stops its thread as soon as ldap_connect()
        // returns, so it cannot shut down the socket of a connection that is already in use.
        HandshakeGuard guard(conn->socketWatch_.socket, settings.timeoutSeconds);
        rc = ldap_connect(ld);
    }
    if (rc != LDAP_SUCCESS) {
        // A connect error is reported as server down, so callers meet one code for an unreachable
        // server. The elapsed time still turns it into a time-out where that was the real cause.
        DirectoryStatus s = conn->failAfter(rc == LDAP_CONNECT_ERROR ? LDAP_SERVER_DOWN : rc, clock.elapsed());
        // Over LDAPS the connection includes the handshake, so the certificate may be at fault too.
        const bool ldaps = settings.tls == DirectoryTls::Ldaps;
        if (s.code != dircode::Timeout)
            s.detail = QStringLiteral("the server %1 cannot be reached%2 (%3)")
                       .arg(conn->serverName(), ldaps ? QStringLiteral(" over TLS") : QString(), s.detail);
        return atFault(s, ldaps ? QStringList{QStringLiteral("Server"), QStringLiteral("Port"), QStringLiteral("CACertFile")}
                                : QStringList{QStringLiteral("Server"), QStringLiteral("Port")});
    }

    if (settings.tls == DirectoryTls::StartTls) {
        int msgid = 0;
        // StartTLS takes two steps on the plain connection: the server first agrees to the
        // extended request, and only then does ldap_install_tls() run the handshake. A refusal in
        // the first step is put down to the TLS setting, a failure in the second to the CA file.
        rc = ldap_start_tls(ld, nullptr, nullptr, &msgid);
        if (DirectoryStatus s = conn->answer(rc, msgid); !s)
            return atFault(s, {QStringLiteral("TLS")});
        // The handshake gets the full time-out of its own; the time spent on connecting and on the
        // request is not charged to it.
        clock.restart();
        {
            HandshakeGuard guard(conn->socketWatch_.socket, settings.timeoutSeconds);
            rc = ldap_install_tls(ld);
        }
        if (rc != LDAP_SUCCESS) {
            DirectoryStatus s = conn->failAfter(rc == LDAP_CONNECT_ERROR ? LDAP_SERVER_DOWN : rc, clock.elapsed());
            if (s.code != dircode::Timeout) {
                // The TLS library seldom says more than that it failed.
                const QString said = s.detail == QLatin1String("(unknown error code)") ? QString() : s.detail;
                s.detail = QStringLiteral("the TLS handshake with %1 failed%2; the CA certificate file %3 must hold "
                                          "the CA that signed the server's certificate")
                               .arg(conn->serverName(), said.isEmpty() ? QString() : QStringLiteral(" (") + said + u')',
                                    settings.caCertFile.isEmpty() ? QStringLiteral("(none set)") : settings.caCertFile);
            }
            return atFault(s, {QStringLiteral("CACertFile")});
        }
    }

    // Binding comes after TLS is in place, so with TLS set the credentials travel encrypted.
    if (DirectoryStatus s = conn->bind(settings); !s) {
        if (s.code == dircode::LogonFailure)
            return atFault(s, {QStringLiteral("BindUser"), QStringLiteral("PasswordFile")});
        return s;
    }

    // The server's partitions: references to them are not a partial answer (see checkReferences).
    LdapSearch root;
    root.scope = SearchScope::Base;
    root.attributes = {QStringLiteral("namingContexts")};
    QList<DirectoryEntry> entries;
    // A failed read is tolerated: namingContexts_ then stays empty and checkReferences() treats
    // each reference as foreign, which makes searches stricter, not looser. It runs unpaged
    // because a base search yields one entry at most.
    if (conn->searchPages(root, AdsPath(), false, entries) && !entries.isEmpty())
        conn->namingContexts_ = entries.first().strings(QStringLiteral("namingContexts"));
    // A refused read is harmless, but a connection lost during it is not handed out.
    if (conn->broken_)
        return DirectoryStatus::failure(dircode::ServerDown);
    return conn;
}

// Logs on in one of two ways and sets boundName_ once the server has accepted. A simple bind is
// one request and one answer; GSSAPI is an exchange whose number of rounds the mechanism decides.
DirectoryStatus LdapConnection::bind(const DirectorySettings& settings)
{
    if (settings.bindMode == DirectoryBindMode::Simple) {
        DirectoryResult<QByteArray> password = readPasswordFile(settings.passwordFile);
        if (!password)
            return password.status;
        const QByteArray user = settings.bindUser.toUtf8();
        berval cred{ber_len_t(password.value.size()), password.value.data()};
        int msgid = 0;
        const int rc = ldap_sasl_bind(ld_, user.constData(), LDAP_SASL_SIMPLE, &cred, nullptr, nullptr, &msgid);
        // The request has been encoded and sent by now, so this buffer is overwritten before the
        // wait for the answer, on success and failure alike.
        password.value.fill('\0');
        if (DirectoryStatus s = answer(rc, msgid); !s)
            return s;
        boundName_ = settings.bindUser;
        return DirectoryStatus::success();
    }

    // GSSAPI: the name the program was given is the one the ticket is for; no reverse lookup.
    ldap_set_option(ld_, LDAP_OPT_X_SASL_NOCANON, LDAP_OPT_ON);
    // In clear, the SASL layer must seal the traffic; over TLS a second layer is refused by the
    // directory, and TLS already protects it.
    ldap_set_option(ld_, LDAP_OPT_X_SASL_SECPROPS,
                    settings.tls == DirectoryTls::None ? "minssf=56,noplain,noanonymous" : "maxssf=0,noplain,noanonymous");
    LDAPMessage* result = nullptr;
    const char* mech = nullptr;
    int msgid = 0;
    // The first round passes no result and starts the exchange. While the library reports a bind
    // in progress, the server's reply is awaited and handed to the next call; LDAP_SUCCESS ends
    // the loop and any other code fails the bind. wait() bounds each round separately.
    for (;;) {
        const int rc = ldap_sasl_interactive_bind(ld_, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                                  saslInteract, nullptr, result, &mech, &msgid);
        result = nullptr;  // consumed by the call
        if (rc == LDAP_SUCCESS)
            break;
        if (rc != LDAP_SASL_BIND_IN_PROGRESS)
            return fail(rc);
        void* message = nullptr;
        if (DirectoryStatus s = wait(msgid, true, &message); !s)
            return s;
        result = static_cast<LDAPMessage*>(message);
    }
    char* user = nullptr;
    // The name comes from the SASL layer, as the settings hold none for this mode. If it cannot be
    // read the bind still succeeds and boundName_ keeps its value.
    if (ldap_get_option(ld_, LDAP_OPT_X_SASL_USERNAME, &user) == LDAP_OPT_SUCCESS && user) {
        boundName_ = QString::fromUtf8(user);
        ldap_memfree(user);
    }
    return DirectoryStatus::success();
}

// Waits for the reply to one request. With all set, the complete reply arrives as one chain;
// otherwise the next single message does, and the time-out then applies to each message rather
// than to the whole search. On success the caller owns the message and must free it; on failure
// the pointer is null.
DirectoryStatus LdapConnection::wait(int msgid, bool all, void** message)
{
    *message = nullptr;
    timeval tv{timeoutSeconds_, 0};
    LDAPMessage* msg = nullptr;
    QElapsedTimer clock;
    clock.start();
    const int rc = ldap_result(ld_, msgid, all ? LDAP_MSG_ALL : LDAP_MSG_ONE, &tv, &msg);
    if (rc == 0) {
        // Abandoning tells the server to stop and libldap to drop replies that still arrive for
        // this id.
        ldap_abandon_ext(ld_, msgid, nullptr, nullptr);
        return fail(LDAP_TIMEOUT);
    }
    if (rc < 0) {
        // The exact code is read from the handle. Server down stands in when it cannot be read or
        // says success, so a failed wait is never reported as a success.
        int err = LDAP_SERVER_DOWN;
        ldap_get_option(ld_, LDAP_OPT_RESULT_CODE, &err);
        if (err == LDAP_SUCCESS)
            err = LDAP_SERVER_DOWN;
        // A lost connection is never a usable state, whatever the library calls it.
        broken_ = true;
        return failAfter(err, clock.elapsed());
    }
    *message = msg;
    return DirectoryStatus::success();
}

// The common tail of requests with a plain result: checks that the request was sent, waits for the
// reply and evaluates it. It takes the return code of the sending call, so callers can pass it on
// unchecked; the id is used only if that code is success.
DirectoryStatus LdapConnection::answer(int sent, int msgid)
{
    if (sent != LDAP_SUCCESS)
        return fail(sent);
    void* message = nullptr;
    if (DirectoryStatus s = wait(msgid, true, &message); !s)
        return s;
    return finish(message);
}

// Takes ownership of the message: the last argument of 1 makes libldap free it. Two codes are kept
// apart: rc tells whether the reply could be parsed, err is what the server answered, and only the
// latter goes with the server's own text.
DirectoryStatus LdapConnection::finish(void* message)
{
    int err = LDAP_SUCCESS;
    char* diag = nullptr;
    const int rc = ldap_parse_result(ld_, static_cast<LDAPMessage*>(message), &err, nullptr, &diag, nullptr, nullptr, 1);
    const QString detail = takeLdapString(diag);
    if (rc != LDAP_SUCCESS)
        return fail(rc);
    if (err != LDAP_SUCCESS)
        return fail(err, detail);
    return DirectoryStatus::success();
}

// Only reads the message, which stays the caller's to free. One foreign reference is enough to
// fail, and its address becomes the detail of the status.
DirectoryStatus LdapConnection::checkReferences(void* message)
{
    char** refs = nullptr;
    const int rc = ldap_parse_reference(ld_, static_cast<LDAPMessage*>(message), &refs, nullptr, 0);
    if (rc != LDAP_SUCCESS)
        return fail(rc);
    // A reference to another partition held by this same server (configuration, DNS zones) only says
    // that the subtree continues there; the answer for this partition is complete. A reference to
    // anything else (another domain) means entries are missing: the search fails.
    DirectoryStatus status = DirectoryStatus::success();
    for (char** r = refs; r && *r; ++r) {
        LDAPURLDesc* url = nullptr;
        QString dn;
        if (ldap_url_parse(*r, &url) == LDAP_URL_SUCCESS && url) {
            dn = QString::fromUtf8(url->lud_dn ? url->lud_dn : "");
            ldap_free_urldesc(url);
        }
        bool own = false;
        for (const QString& nc : namingContexts_) {
            // Only the DN part of the reference counts, compared without case:
            // "dc=domaindnszones,DC=corp,DC=example" matches the partition
            // "DC=DomainDnsZones,DC=corp,DC=example". A reference that cannot be parsed or has no
            // DN leaves dn empty and counts as foreign.
            if (!dn.isEmpty() && nc.compare(dn, Qt::CaseInsensitive) == 0)
                own = true;
        }
        if (!own) {
            status = DirectoryStatus::fromLdap(LDAP_REFERRAL, QString::fromUtf8(*r));
            break;
        }
    }
    ber_memvfree(reinterpret_cast<void**>(refs));
    return status;
}

// Runs one search, page by page if asked, and collects the entries. The outer loop sends a request
// per page, the inner one reads its messages until the result message. The entries are gathered in
// a local list and moved to out only at the very end, so on failure out is untouched and no
// partial answer gets through.
DirectoryStatus LdapConnection::searchPages(const LdapSearch& request, const AdsPath& resultPaths, bool paged,
                                            QList<DirectoryEntry>& out)
{
    if (broken_)
        return DirectoryStatus::failure(dircode::ServerDown);
    const QByteArray base = request.baseDn.toUtf8();
    const QByteArray filter = (request.filter.isEmpty() ? QStringLiteral("(objectClass=*)") : request.filter).toUtf8();
    std::vector<QByteArray> attrStore;
    for (const QString& a : request.attributes)
        attrStore.push_back(a.toUtf8());
    std::vector<char*> attrs;
    // A separate loop, after attrStore has its final size, so the char pointers cannot be upset by
    // its growth.
    for (QByteArray& a : attrStore)
        attrs.push_back(a.data());
    attrs.push_back(nullptr);
    // Zero, negative and too large sizes all become the maximum: 0 and 5000 give 1000, while 200
    // stays 200.
    const int pageSize = request.pageSize <= 0 || request.pageSize > kMaxPageSize ? kMaxPageSize : request.pageSize;

    // The server's bookmark between pages: empty for the first request, then the value from the
    // last answer. It is allocated by libldap, so each path that leaves with one must free it; the
    // lambda also resets it, so calling it twice does no harm.
    berval cookie{0, nullptr};
    auto freeCookie = [&] {
        if (cookie.bv_val)
            ber_memfree(cookie.bv_val);
        cookie = berval{0, nullptr};
    };
    QList<DirectoryEntry> entries;
    for (;;) {
        ControlList controls(request.controls);
        if (paged) {
            LDAPControl* page = nullptr;
            // Critical: a server that cannot page must refuse, not answer with what fits in one reply.
            const int rc = ldap_create_page_control(ld_, pageSize, &cookie, 1, &page);
            if (rc != LDAP_SUCCESS) {
                freeCookie();
                return fail(rc);
            }
            // Handed to the list so that it is freed at the end of this round, on early returns as
            // well. The next page needs a new control with the new cookie.
            controls.adopt(page);
        }
        timeval limit{timeoutSeconds_, 0};
        int msgid = 0;
        // With no attributes named, a null list asks for all user attributes. A size limit of zero
        // or less is sent as no limit.
        int rc = ldap_search_ext(ld_, base.constData(), int(request.scope), filter.constData(),
                                 attrStore.empty() ? nullptr : attrs.data(), 0, controls.get(), nullptr, &limit,
                                 request.sizeLimit > 0 ? request.sizeLimit : LDAP_NO_LIMIT, &msgid);
        if (rc != LDAP_SUCCESS) {
            freeCookie();
            return fail(rc);
        }
        // The cookie has been sent and is now spent. Clearing it also makes the loop end if the
        // answer to this page brings no new one.
        freeCookie();
        bool pageDone = false;
        while (!pageDone) {
            void* raw = nullptr;
            if (DirectoryStatus s = wait(msgid, false, &raw); !s)
                return s;
            auto* msg = static_cast<LDAPMessage*>(raw);
            switch (ldap_msgtype(msg)) {
            case LDAP_RES_SEARCH_ENTRY: {
                const QString dn = takeLdapString(ldap_get_dn(ld_, msg));
                // The entry's path is the path passed in with only the DN replaced, so results
                // keep the form in which the caller addressed the directory.
                DirectoryEntry entry(dn, resultPaths.withDn(dn));
                BerElement* ber = nullptr;
                for (char* a = ldap_first_attribute(ld_, msg, &ber); a; a = ldap_next_attribute(ld_, msg, ber)) {
                    QList<QByteArray> values;
                    if (berval** vals = ldap_get_values_len(ld_, msg, a)) {
                        // Copied by length, not as C strings, so values such as SIDs and GUIDs
                        // keep embedded zero bytes.
                        for (berval** v = vals; *v; ++v)
                            values << QByteArray((*v)->bv_val, int((*v)->bv_len));
                        ldap_value_free_len(vals);
                    }
                    entry.addValues(QString::fromUtf8(a), values);
                    ldap_memfree(a);
                }
                if (ber)
                    ber_free(ber, 0);
                entries << entry;
                ldap_msgfree(msg);
                // Servers differ on limits within paged searches; the limit holds here either way.
                if (request.sizeLimit > 0 && entries.size() > request.sizeLimit) {
                    ldap_abandon_ext(ld_, msgid, nullptr, nullptr);
                    return DirectoryStatus::fromLdap(LDAP_SIZELIMIT_EXCEEDED);
                }
                break;
            }
            case LDAP_RES_SEARCH_REFERENCE: {
                const DirectoryStatus s = checkReferences(msg);
                ldap_msgfree(msg);
                if (!s) {
                    ldap_abandon_ext(ld_, msgid, nullptr, nullptr);
                    return s;
                }
                break;
            }
            case LDAP_RES_SEARCH_RESULT: {
                int err = LDAP_SUCCESS;
                char* diag = nullptr;
                LDAPControl** returned = nullptr;
                // Frees the message, but the returned controls are a separate allocation and have
                // to be freed on each path below.
                rc = ldap_parse_result(ld_, msg, &err, nullptr, &diag, nullptr, &returned, 1);
                const QString detail = takeLdapString(diag);
                if (rc != LDAP_SUCCESS) {
                    ldap_controls_free(returned);
                    return fail(rc);
                }
                if (err != LDAP_SUCCESS) {
                    ldap_controls_free(returned);
                    return fail(err, detail);
                }
                if (paged) {
                    // Without this control in the answer the cookie stays empty, and the page just
                    // read counts as the last.
                    if (LDAPControl* ctrl = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, returned, nullptr)) {
                        ber_int_t estimate = 0;
                        if (ldap_parse_pageresponse_control(ld_, ctrl, &estimate, &cookie) != LDAP_SUCCESS) {
                            ldap_controls_free(returned);
                            freeCookie();
                            return fail(LDAP_DECODING_ERROR, QStringLiteral("bad paged results answer"));
                        }
                    }
                }
                ldap_controls_free(returned);
                pageDone = true;
                break;
            }
            default:
                // Other kinds of message carry nothing the search needs; they are freed, and
                // reading goes on until the result arrives.
                ldap_msgfree(msg);
                break;
            }
        }
        // An empty cookie marks the last page. For 2500 entries at 1000 a page, the first two
        // answers bring a cookie, the third brings 500 entries and none.
        if (!paged || cookie.bv_len == 0)
            break;
    }
    freeCookie();
    out = std::move(entries);
    return DirectoryStatus::success();
}

// The public search is always paged, so results larger than the server's limit for one reply still
// arrive complete.
DirectoryResult<QList<DirectoryEntry>> LdapConnection::search(const LdapSearch& request, const AdsPath& resultPaths)
{
    QList<DirectoryEntry> entries;
    if (DirectoryStatus s = searchPages(request, resultPaths, true, entries); !s)
        return s;
    return entries;
}

// Sends all changes in one request, which the server applies as a whole or not at all, in the
// order given. An empty list succeeds without contacting the server, but only after the check for
// a broken connection.
DirectoryStatus LdapConnection::modify(const QString& dn, const QList<LdapModification>& changes,
                                       const QList<LdapControl>& controls)
{
    if (broken_)
        return DirectoryStatus::failure(dircode::ServerDown);
    if (changes.isEmpty())
        return DirectoryStatus::success();
    std::vector<QByteArray> names;
    std::vector<std::unique_ptr<BervalArray>> values;
    // Sized in advance, so the addresses collected in modPointers stay valid.
    std::vector<LDAPMod> mods(size_t(changes.size()));
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const LdapModification& c = changes.at(i);
        names.push_back(c.attribute.toUtf8());
        // Each array sits behind a unique_ptr, so growing the outer vector moves only the pointer
        // and not the array whose internals libldap will read.
        values.push_back(std::make_unique<BervalArray>(c.values));
    }
    std::vector<LDAPMod*> modPointers;
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const LdapModification& c = changes.at(i);
        LDAPMod& m = mods[size_t(i)];
        const int op = c.op == LdapModification::Op::Add      ? LDAP_MOD_ADD
                       : c.op == LdapModification::Op::Delete ? LDAP_MOD_DELETE
                                                              : LDAP_MOD_REPLACE;
        m.mod_op = op | LDAP_MOD_BVALUES;
        m.mod_type = names[size_t(i)].data();
        // No values means a null pointer: for Delete this removes the whole attribute rather than
        // single values, and for Replace it leaves the attribute without values, which also
        // removes it.
        m.mod_bvalues = values[size_t(i)]->empty() ? nullptr : values[size_t(i)]->get();
        modPointers.push_back(&m);
    }
    modPointers.push_back(nullptr);
    ControlList ctrls(controls);
    const QByteArray target = dn.toUtf8();
    int msgid = 0;
    const int rc = ldap_modify_ext(ld_, target.constData(), modPointers.data(), ctrls.get(), nullptr, &msgid);
    return answer(rc, msgid);
}

// Creates an entry with all its attributes in one request. As in modify(), the names and values
// are converted first and stay alive in local vectors until the request is sent; the mods only
// point into them.
DirectoryStatus LdapConnection::add(const QString& dn, const QList<DirectoryAttribute>& attributes)
{
    if (broken_)
        return DirectoryStatus::failure(dircode::ServerDown);
    std::vector<QByteArray> names;
    std::vector<std::unique_ptr<BervalArray>> values;
    for (const DirectoryAttribute& a : attributes) {
        names.push_back(a.name.toUtf8());
        values.push_back(std::make_unique<BervalArray>(a.values));
    }
    std::vector<LDAPMod> mods(size_t(attributes.size()));
    std::vector<LDAPMod*> modPointers;
    for (size_t i = 0; i < mods.size(); ++i) {
        mods[i].mod_op = LDAP_MOD_ADD | LDAP_MOD_BVALUES;
        mods[i].mod_type = names[i].data();
        mods[i].mod_bvalues = values[i]->get();
        modPointers.push_back(&mods[i]);
    }
    modPointers.push_back(nullptr);
    const QByteArray target = dn.toUtf8();
    int msgid = 0;
    const int rc = ldap_add_ext(ld_, target.constData(), modPointers.data(), nullptr, nullptr, &msgid);
    return answer(rc, msgid);
}

// Deletes the single entry named. Under plain LDAP rules a server refuses this for an entry that
// has children, unless one of the controls passed asks for more.
DirectoryStatus LdapConnection::remove(const QString& dn, const QList<LdapControl>& controls)
{
    if (broken_)
        return DirectoryStatus::failure(dircode::ServerDown);
    ControlList ctrls(controls);
    const QByteArray target = dn.toUtf8();
    int msgid = 0;
    const int rc = ldap_delete_ext(ld_, target.constData(), ctrls.get(), nullptr, &msgid);
    return answer(rc, msgid);
}

// Asks the server which identity it has assigned to this connection, which can differ in form from
// boundName_. The text is returned as the server sends it, and is empty if it sends none.
DirectoryResult<QString> LdapConnection::whoAmI()
{
    if (broken_)
        return DirectoryStatus::failure(dircode::ServerDown);
    int msgid = 0;
    const int rc = ldap_whoami(ld_, nullptr, nullptr, &msgid);
    if (rc != LDAP_SUCCESS)
        return fail(rc);
    void* raw = nullptr;
    if (DirectoryStatus s = wait(msgid, true, &raw); !s)
        return s;
    auto* msg = static_cast<LDAPMessage*>(raw);
    int err = LDAP_SUCCESS;
    char* diag = nullptr;
    // The message is not freed here, unlike in finish(), because ldap_parse_whoami() still has to
    // read the identity from it. That is also why answer() cannot be used; each path below frees
    // the message itself.
    int prc = ldap_parse_result(ld_, msg, &err, nullptr, &diag, nullptr, nullptr, 0);
    const QString detail = takeLdapString(diag);
    if (prc != LDAP_SUCCESS || err != LDAP_SUCCESS) {
        ldap_msgfree(msg);
        return fail(prc != LDAP_SUCCESS ? prc : err, detail);
    }
    berval* authzid = nullptr;
    prc = ldap_parse_whoami(ld_, msg, &authzid);
    ldap_msgfree(msg);
    if (prc != LDAP_SUCCESS)
        return fail(prc);
    QString id;
    if (authzid) {
        id = QString::fromUtf8(authzid->bv_val, qsizetype(authzid->bv_len));
        ber_bvfree(authzid);
    }
    return id;
}

} // namespace platform
