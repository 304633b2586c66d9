// Why vesk could not check: when a setting, a password file or the server stands in the way, the run
// log keeps its usual failure lines and says why on the line after, once per run.
#include "VeskProgramFixture.h"
#include "tests/common/fifo/Fifo.h"
#include "tests/common/tcprelay/TcpRelay.h"
#include "tests/unit/rightscheck/LogCapture.h"

#include "platform/directory/Directory.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/registry/PlatformSettings.h"
#include "platform/registry/RegistryStore.h"
#include "rightscheck/rights/VeskRights.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <functional>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vesktest;

namespace {

// Checks that a vesk run which cannot check rights tells why in its log, by breaking one setting,
// file or server at a time. Each case of a table empties the work folder, arranges its fault,
// writes the input list, runs vesk and compares the result file and the parsed log. RunLogLines
// keeps messages and codes in step, so that the line after a failure can be looked up. One test
// calls CVeskRights inside the test process instead, and the time-out cases use a silent local
// server or a relay that stalls.
const QString kSettingsKey = QStringLiteral("SOFTWARE\\Movarex Platform\\Directory");

// The messages of a run log, without time stamps, codes and sources; codes apart.
struct RunLogLines {
    // Both lists grow together in parse(), so an index found in messages is also valid in codes.
    QStringList messages;
    QStringList codes;

    static RunLogLines parse(const QByteArray& bytes)
    {
        // Built once and shared by all calls. A line whose stamp is followed by "DsBind() failed
        // Error=[0000064a]  a.cpp:line(12) " gives the message "DsBind() failed" and the code
        // "0000064a". Lines of another form are skipped, so "the line after" means the next line
        // that matches.
        static const QRegularExpression form(
            QStringLiteral(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d (.*) Error=\[([0-9a-f]{8})\]  .*:line\(\d+\) $)"));
        RunLogLines out;
        for (QByteArray raw : bytes.split('\n')) {
            // Splitting at the line feed leaves the carriage return behind, and the pattern ends
            // with a space, so it would not match.
            if (raw.endsWith('\r'))
                raw.chop(1);
            const QRegularExpressionMatch m = form.match(QString::fromUtf8(raw));
            if (m.hasMatch()) {
                out.messages << m.captured(1);
                out.codes << m.captured(2);
            }
        }
        return out;
    }
    qsizetype indexOf(const QString& message) const { return messages.indexOf(message); }
    // Looks after the first occurrence of the message. Gives an empty string when the message is
    // absent or is the last one, which then fails the callers' comparison with a reason text.
    QString after(const QString& message) const
    {
        const qsizetype i = indexOf(message);
        return i >= 0 && i + 1 < messages.size() ? messages.at(i + 1) : QString();
    }
    int reasons() const
    {
        int n = 0;
        for (const QString& m : messages)
            n += m.startsWith(QLatin1String("Reason: ")) ? 1 : 0;
        return n;
    }
};

// A server on 127.0.0.1 that takes every connection and never says a word: the connections wait in
// its queue and are counted afterwards.
class SilentServer {
public:
    SilentServer()
    {
        // Non-blocking, so that connections() can empty the queue and stop instead of waiting for
        // one more client. Close-on-exec keeps the socket out of the vesk processes started later.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        // The port stays zero, which makes the system choose a free one; getsockname() below reads
        // it back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // Once listen() has succeeded, the kernel completes connections by itself: a client gets
        // connected although nobody accepts it, and then waits for an answer. On any failure the
        // port remains 0, which the test asserts against.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 64) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~SilentServer()
    {
        for (int c : taken_)
            ::close(c);
        if (fd_ >= 0)
            ::close(fd_);
    }
    int port() const { return port_; }
    // The connections made to it so far.
    int connections()
    {
        for (int c; (c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            taken_.push_back(c);
        return int(taken_.size());
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> taken_;
};

class VeskReasons : public VeskProgram {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp() keeps the test body from running, so the tests can use domain
        // without a check of their own.
        domain = &VeskDomain::get();
        ASSERT_TRUE(domain->error().isEmpty()) << domain->error().toStdString();
    }

    QString passwordFile() const { return work.filePath(QStringLiteral("account.password")); }

    // The plain account's settings, its password in the work folder's file with that mode.
    platform::DirectorySettings plainSettings(QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
    {
        // QFile::copy() does not overwrite, and a test may call this more than once in its folder.
        QFile::remove(passwordFile());
        // A copy, because the cases change the mode and the content of this file while the
        // domain's own file is shared with other tests.
        EXPECT_TRUE(QFile::copy(domain->plain.passwordFile, passwordFile()));
        // Set explicitly, since the copy would otherwise carry the permissions of its source.
        EXPECT_TRUE(QFile::setPermissions(passwordFile(), mode));
        platform::DirectorySettings s = domain->settingsFor(domain->plain);
        s.passwordFile = passwordFile();
        return s;
    }

    void writeSettings(const platform::DirectorySettings& s)
    {
        ASSERT_TRUE(VeskDomain::writeRegistryFor(registryFile(), s));
    }

    // The registry file without the value of that name.
    void dropValue(const char* name)
    {
        QFile f(registryFile());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray kept;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // Matching with both quotes and the equals sign drops the value of exactly this name:
            // "Server"= does not touch a value whose name merely begins with Server.
            if (!line.startsWith(QByteArray("\"") + name + "\"="))
                kept += line + '\n';
        }
        f.close();
        // The split yields one piece more than there are line feeds: "a\nb\n" gives "a", "b" and
        // an empty piece, and the loop makes "a\nb\n\n" of them. Dropping the last byte restores
        // the original ending.
        kept.chop(1);
        write(QStringLiteral("registry.reg"), kept);
    }

    void setText(const char* name, const QString& value)
    {
        // Goes through the store to put in words that the enums of DirectorySettings cannot
        // express, such as "bogus" for TLS. The settings file must have been written before, so
        // that the other values are valid.
        platform::FileRegistryStore store(registryFile());
        ASSERT_EQ(store.writeValue(kSettingsKey, QLatin1String(name), platform::RegistryValue::fromText(value)),
                  platform::RegStatus::Ok);
    }

    // Removes what the last case left in the work folder.
    void clearWork()
    {
        // One case makes a folder under the registry file's name, which the loop over files would
        // leave behind. Where the name is a plain file, this does nothing and the loop removes it.
        QDir(registryFile()).removeRecursively();
        // The System filter is needed to list FIFOs as well. They are removed by name and never
        // opened, so this cannot block.
        for (const QString& name : QDir(work.path()).entryList(QDir::Files | QDir::System)) {
            // The link to the program is kept for the next run.
            if (name != QLatin1String("vesk"))
                QFile::remove(work.filePath(name));
        }
    }

    VeskDomain* domain = nullptr;
};

// Every case: two lines, both 0; the failure line as the Parts have it with its code, then the reason
// on the next line, and no other reason line in the run.
TEST_F(VeskReasons, EachSettingOrServerFaultIsNamedAfterItsFailureLine)
{
    // Reserves a free port and gives it up again, for the case of a server that refuses the
    // connection.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 closedPort = closed.serverPort();
    closed.close();

    const QString r = registryFile();
    const QString p = passwordFile();
    // The tail shared by the reasons that name a setting. It closes the bracket which each case
    // opens with "(setting ..." or "(settings ...".
    const QString under = QStringLiteral(" under ") + kSettingsKey + QStringLiteral(" in the settings file ") + r + u')';
    const QString invalid = QStringLiteral("The directory settings are invalid: ");
    const QString dsBind = QStringLiteral("DsBind() failed");
    const QString dcName = QStringLiteral("DsGetDcName() failed");

    struct Case {
        const char* what;
        // Called after clearWork(), so it starts from a folder that holds no more than the program
        // link.
        std::function<void()> arrange;
        QString failure;
        // An empty code is not compared.
        QString code;
        // Start and end are given apart because the text between them can come from the TLS
        // library or the system and is not fixed here.
        QString reasonStart;  // the reason after "Reason: " starts with this ...
        QString reasonEnd;    // ... and ends with this
    };
    // The first three cases leave vesk without a server name and fail at DsGetDcName(); in the
    // others a server is set and the failure comes at DsBind().
    const Case cases[] = {
        {"no settings file", [] {}, dcName, "0000054b", invalid + "the settings file " + r + " does not exist", ""},
        {"a folder as the settings file", [&] { ASSERT_TRUE(QDir().mkpath(r)); }, dcName, "0000054b",
         invalid + "the settings file " + r + " is not a regular file", ""},
        {"no Server value",
         [&] {
             // Writes complete settings first and then removes one value, so that nothing else can
             // be the reason. The cases below follow the same pattern.
             writeSettings(plainSettings());
             dropValue("Server");
         },
         dcName, "0000054b", invalid + "no directory server is set (setting Server" + under, ""},
        {"no BindUser value",
         [&] {
             writeSettings(plainSettings());
             dropValue("BindUser");
         },
         dsBind, "0000064a", invalid + "no bind user is set (setting BindUser" + under, ""},
        {"an unknown TLS word",
         [&] {
             writeSettings(plainSettings());
             setText("TLS", QStringLiteral("bogus"));
         },
         dsBind, "0000064a", invalid + "unknown TLS setting \"bogus\" (setting TLS" + under, ""},
        {"an unknown BindMode word",
         [&] {
             writeSettings(plainSettings());
             setText("BindMode", QStringLiteral("ntlm"));
         },
         dsBind, "0000064a", invalid + "unknown BindMode setting \"ntlm\" (setting BindMode" + under, ""},
        {"a password file of mode 0644",
         [&] { writeSettings(plainSettings(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)); },
         dsBind, "0000064a",
         invalid + "the password file must be readable by its owner only (mode 0600): " + p + " (setting PasswordFile" + under,
         ""},
        {"a password file of mode 0640",
         [&] { writeSettings(plainSettings(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup)); }, dsBind, "0000064a",
         invalid + "the password file must be readable by its owner only (mode 0600): " + p + " (setting PasswordFile" + under,
         ""},
        {"an empty password file",
         [&] {
             writeSettings(plainSettings());
             QFile f(p);
             // Truncating empties the file but keeps its owner-only mode; a new file could be
             // refused for its mode instead.
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
         },
         dsBind, "0000064a", invalid + "the password file is empty: " + p + " (setting PasswordFile" + under, ""},
        {"no password file",
         [&] {
             writeSettings(plainSettings());
             QFile::remove(p);
         },
         dsBind, "0000064a",
         invalid + "the password file cannot be opened: " + p + ": No such file or directory (setting PasswordFile" + under,
         ""},
        {"another CA's certificate file",
         [&] {
             platform::DirectorySettings s = plainSettings();
             // A readable bundle of real certificates which does not hold the test domain's CA:
             // the file loads, and it is the handshake that fails.
             s.caCertFile = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
             writeSettings(s);
         },
         dsBind, "0000203a",
         "The server is not operational: the TLS handshake with " + domain->env().address + ":" +
             QString::number(domain->env().ldapPort) + " failed",
         "the CA certificate file /etc/ssl/certs/ca-certificates.crt must hold the CA that signed the server's "
         "certificate (setting CACertFile" + under},
        {"a junk CA file",
         [&] {
             platform::DirectorySettings s = plainSettings();
             s.caCertFile = work.filePath(QStringLiteral("junk.pem"));
             // Not a certificate at all. Code and start of the reason are left open for this case;
             // it must only begin with "Reason: " and end by naming CACertFile.
             write(QStringLiteral("junk.pem"), "junk\n");
             writeSettings(s);
         },
         dsBind, "", "", "(setting CACertFile" + under},
        {"a wrong password",
         [&] {
             writeSettings(plainSettings());
             // Overwrites the content in place, so the file keeps its mode and the bind gets as
             // far as the server.
             write(QStringLiteral("account.password"), "not-the-password\n");
         },
         dsBind, "0000052e", "Logon failure: unknown user name or bad password: ",
         "(settings BindUser and PasswordFile" + under},
        {"a server that refuses the connection",
         [&] {
             platform::DirectorySettings s = plainSettings();
             s.server = QStringLiteral("127.0.0.1");
             // Nobody listens there any more, so the connection is refused at once and no time-out
             // is involved.
             s.port = closedPort;
             writeSettings(s);
         },
         dsBind, "0000203a",
         QStringLiteral("The server is not operational: the server 127.0.0.1:%1 cannot be reached (").arg(closedPort),
         "(settings Server and Port" + under},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearWork();
        c.arrange();
        write(QStringLiteral("VESKINPUT.TXT"), "CN=Store A,DC=example,DC=test\r\nCN=Store B,DC=example,DC=test\r\n");
        // Even with unusable settings the run itself must succeed. A fatal assertion here also
        // ends the cases that follow, and the trace names the one that failed.
        ASSERT_EQ(vesk({"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}, 120000), 0);
        EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")),
                  QByteArray("\"CN=Store A,DC=example,DC=test\",\"0\"\r\n\"CN=Store B,DC=example,DC=test\",\"0\"\r\n"));
        const QByteArray bytes = read(QStringLiteral("VESKLOG.TXT"));
        const RunLogLines log = RunLogLines::parse(bytes);
        const qsizetype at = log.indexOf(c.failure);
        // Guards the index used for codes below.
        ASSERT_GE(at, 0) << bytes.toStdString();
        if (!c.code.isEmpty())
            EXPECT_EQ(log.codes.at(at), c.code);
        const QString reason = log.after(c.failure);
        EXPECT_TRUE(reason.startsWith(QStringLiteral("Reason: ") + c.reasonStart)) << reason.toStdString();
        EXPECT_TRUE(reason.endsWith(c.reasonEnd)) << reason.toStdString();
        // The same reason holds for both lines and for the caller's token: it is written once.
        EXPECT_EQ(log.reasons(), 1) << bytes.toStdString();
        // The failed token look-up keeps its own line too, but adds no second reason.
        EXPECT_TRUE(log.messages.contains(QStringLiteral("OpenProcessToken() failed")));
    }
}

// Root is not denied by file modes: the store's own switch denies the settings key instead.
TEST_F(VeskReasons, SettingsThatMayNotBeReadAreNamedAsSuch)
{
    writeSettings(plainSettings());
    platform::FileRegistryStore store(registryFile());
    // Denies the key inside this store object only, which is why the test calls CVeskRights
    // directly: a vesk process would open the file through a store of its own.
    store.denyRead(kSettingsKey);
    // Must come before loadDirectorySettings(), which is given no store and has to find this one.
    platform::setRegistry(&store);
    platform::Directory directory(platform::loadDirectorySettings());
    platform::setDirectory(&directory);
    QStringList messages;
    {
        LogCapture log;
        vesk::CVeskRights rights;
        // Starts as true, so the check below proves that CheckRights() sets it to false on
        // failure.
        bool granted = true;
        EXPECT_LT(rights.CheckRights(vesk::CBstr(QStringLiteral("CN=Store,DC=example,DC=test")), granted), 0);
        EXPECT_FALSE(granted);
        // Copied out while the capture is still alive; the messages are needed after the block.
        messages = log.messages();
    }
    // Both globals point to objects on this stack, so they are reset before these go away, and
    // before the assertions below, which may leave the test early.
    platform::setDirectory(nullptr);
    platform::setRegistry(nullptr);
    const qsizetype at = messages.indexOf(QStringLiteral("DsGetDcName() failed"));
    ASSERT_GE(at, 0) << messages.join(u'\n').toStdString();
    // The reason is read from the next entry, so there must be one.
    ASSERT_LT(at + 1, messages.size());
    EXPECT_EQ(messages.at(at + 1), QStringLiteral("Reason: The directory settings are invalid: the key ") + kSettingsKey +
                                       QStringLiteral(" of the settings file ") + registryFile() +
                                       QStringLiteral(" may not be read"));
}

// Each line binds anew, but once the server did not answer within the time-out, the rest of the line
// does not wait for it again: one connection a line, wherever the server falls silent.
TEST_F(VeskReasons, AServerThatDoesNotAnswerCostsOneTimeOutALine)
{
    // In seconds, and kept short because every input line waits for it once: three lines take
    // about six seconds a case.
    constexpr int kTimeout = 2;
    SilentServer silent;
    ASSERT_GT(silent.port(), 0);
    // The real server, through a relay that passes its answers up to the bind and then stalls.
    TcpRelay relay(domain->env().address, domain->env().address, domain->env().ldapPort);
    ASSERT_TRUE(relay.start());

    struct Case {
        const char* what;
        platform::DirectoryTls tls;
        // Chooses the relay to the real server; otherwise the silent server is used.
        bool atTheBind;
    };
    const Case cases[] = {
        {"no answer to StartTLS", platform::DirectoryTls::StartTls, false},
        {"no answer in the TLS handshake", platform::DirectoryTls::Ldaps, false},
        {"no answer to the bind", platform::DirectoryTls::StartTls, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearWork();
        platform::DirectorySettings s = plainSettings();
        // Against the silent server, StartTls stalls on the first plain request and Ldaps on the
        // handshake, which comes before any request.
        s.tls = c.tls;
        s.timeoutSeconds = kTimeout;
        QString server = QStringLiteral("127.0.0.1:%1").arg(silent.port());
        // Both counts are running totals, read in the same way before and after the run.
        const auto connections = [&] { return c.atTheBind ? relay.acceptedConnections() : silent.connections(); };
        if (c.atTheBind) {
            s.server = domain->env().address;
            s.port = relay.port();
            // The address as the reason must show it, here that of the relay and not of the server
            // behind it.
            server = QStringLiteral("%1:%2").arg(s.server).arg(relay.port());
            // What the server sends before the bind: a connection whose bind fails here, before it is sent.
            platform::DirectorySettings unsafe = s;
            // The file made below gets default permissions, which under a usual umask let others
            // read it. The password is therefore refused on this side, after the connection is up
            // but before a bind goes out.
            unsafe.passwordFile = work.filePath(QStringLiteral("open.password"));
            write(QStringLiteral("open.password"), "x\n");
            platform::Directory probe(unsafe);
            relay.heal();
            // The difference of the two readings is what the server sends on one connection before
            // the bind. If the counter goes from 0 to 3000 during the probe, the relay is told to
            // stall after 3000 bytes, just where the bind's answer would begin.
            const long long before = relay.serverBytes();
            // The probe has to fail: if it got through, the measured bytes would include the
            // answer to the bind and the stall would come too late.
            ASSERT_FALSE(probe.rootDse().ok());
            relay.cutAfterServerBytes(relay.serverBytes() - before, TcpRelay::Cut::Stall);
        } else {
            s.server = QStringLiteral("127.0.0.1");
            s.port = silent.port();
        }
        writeSettings(s);
        // Read after the probe, so that its connection is not counted as one of vesk's. The silent
        // server's total also carries over from one case to the next: the second one begins at 3
        // and should end at 6.
        const int before = connections();

        write(QStringLiteral("VESKINPUT.TXT"), "CN=Store A,DC=example,DC=test\r\nCN=Store B,DC=example,DC=test\r\n"
                                               "CN=Store C,DC=example,DC=test\r\n");
        ASSERT_EQ(vesk({"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}, 120000), 0);
        // One connection for each of the three lines. A second attempt within a line would raise
        // this, and a line given up without trying would lower it.
        EXPECT_EQ(connections() - before, 3);
        const QByteArray bytes = read(QStringLiteral("VESKLOG.TXT"));
        const RunLogLines log = RunLogLines::parse(bytes);
        // The failure is logged for each line, while the reason, checked below, appears once for
        // the whole run.
        EXPECT_EQ(log.messages.count(QStringLiteral("DsBind() failed")), 3) << bytes.toStdString();
        EXPECT_EQ(log.codes.at(log.indexOf(QStringLiteral("DsBind() failed"))), QStringLiteral("000005b4"));
        // Only the line after the first failure is compared, as the later ones have no reason
        // behind them.
        EXPECT_EQ(log.after(QStringLiteral("DsBind() failed")),
                  QStringLiteral("Reason: This operation returned because the timeout period expired: the server %1 did "
                                 "not answer within the time-out of %2 seconds (settings Server, Port and TimeoutSeconds "
                                 "under %3 in the settings file %4)")
                      .arg(server)
                      .arg(kTimeout)
                      .arg(kSettingsKey, registryFile()));
        EXPECT_EQ(log.reasons(), 1) << bytes.toStdString();
        EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")),
                  QByteArray("\"CN=Store A,DC=example,DC=test\",\"0\"\r\n\"CN=Store B,DC=example,DC=test\",\"0\"\r\n"
                             "\"CN=Store C,DC=example,DC=test\",\"0\"\r\n"));
    }
}

// A FIFO named as a file that vesk reads (or writes) would hold it in open() for ever, and Movarex with
// it: each is refused at once, with its reason, and vesk ends within the time limit.
TEST_F(VeskReasons, AFifoNamedAsAFileIsRefusedWithoutWaiting)
{
    const QString r = registryFile();
    const QString p = passwordFile();
    const QString under = QStringLiteral(" under ") + kSettingsKey + QStringLiteral(" in the settings file ") + r + u')';
    const QByteArray twoZeros("\"CN=Store A,DC=example,DC=test\",\"0\"\r\n\"CN=Store B,DC=example,DC=test\",\"0\"\r\n");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Given for each case because the FIFO may take the place of the input list.
        QStringList arguments;
        // Also "<missing>" when no regular result file may exist after the run.
        QByteArray result;  // of VESKOUTPUT.TXT
        QString failure;    // a line of the log, followed by `next` when that is given
        QString code;
        QString next;
    };
    const Case cases[] = {
        {"the settings file", [&] { ASSERT_TRUE(mvxtest::makeFifo(r)); }, {"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"},
         twoZeros, "DsGetDcName() failed", "0000054b",
         "Reason: The directory settings are invalid: the settings file " + r + " is not a regular file"},
        {"the password file",
         [&] {
             writeSettings(plainSettings());
             // A FIFO cannot be made where a file of that name exists.
             QFile::remove(p);
             ASSERT_TRUE(mvxtest::makeFifo(p));
         },
         {"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}, twoZeros, "DsBind() failed", "0000064a",
         "Reason: The directory settings are invalid: the password file is not a regular file: " + p +
             " (setting PasswordFile" + under},
        {"the input list",
         [&] {
             writeSettings(plainSettings());
             // Under a name of its own: the loop writes VESKINPUT.TXT after arrange(), and opening
             // a FIFO for writing would block the test itself. An input list that cannot be opened
             // counts as one empty line, hence the single "","0" in the result.
             ASSERT_TRUE(mvxtest::makeFifo(work.filePath(QStringLiteral("in.fifo"))));
         },
         {"/I:in.fifo", "/O:VESKOUTPUT.TXT"}, "\"\",\"0\"\r\n",
         "Reason: the input file in.fifo cannot be opened: it is a FIFO, not a regular file", "80004005", ""},
        {"the result file",
         [&] {
             writeSettings(plainSettings());
             // With no place for its results, vesk still has to end with exit code 0, and the FIFO
             // must not be replaced by a file.
             ASSERT_TRUE(mvxtest::makeFifo(work.filePath(QStringLiteral("VESKOUTPUT.TXT"))));
         },
         {"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}, "<missing>", "Could not open output file VESKOUTPUT.TXT - VESK exiting",
         "00000006", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearWork();
        c.arrange();
        write(QStringLiteral("VESKINPUT.TXT"), "CN=Store A,DC=example,DC=test\r\nCN=Store B,DC=example,DC=test\r\n");
        // Twenty seconds are enough for a refusal without waiting. A run stuck in open() is killed
        // and gives -1; the loop then goes on, so that one hanging case does not hide the others.
        if (vesk(c.arguments, 20000) != 0) {
            ADD_FAILURE() << "vesk did not end within the time limit";
            continue;
        }
        // The type is tested before reading, since read() on the FIFO of the last case would block
        // the test in open().
        if (QFileInfo(work.filePath(QStringLiteral("VESKOUTPUT.TXT"))).isFile())
            EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")), c.result);
        else
            EXPECT_EQ(QByteArray("<missing>"), c.result);
        const QByteArray bytes = read(QStringLiteral("VESKLOG.TXT"));
        const RunLogLines log = RunLogLines::parse(bytes);
        const qsizetype at = log.indexOf(c.failure);
        ASSERT_GE(at, 0) << bytes.toStdString();
        EXPECT_EQ(log.codes.at(at), c.code);
        // Where the failure line is itself the reason, or no reason is expected, there is no next
        // line to compare.
        if (!c.next.isEmpty())
            EXPECT_EQ(log.after(c.failure), c.next);
    }
}

} // namespace
