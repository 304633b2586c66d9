/*
 * Checks how a Directory signs in to the test domain and what it reports when it can't. The tests
 * start from the working administrator settings, change what the case is about and then read the
 * root entry, the global catalog or the bound account through a new Directory. Simple binds need
 * nothing but these settings; the Kerberos tests also point the process's environment at a
 * credentials cache of their own and put the former values back afterwards.
 */
#include "DomainTest.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace platform;

namespace {

// Adds nothing to DomainTest; it gives these tests their own suite name and is the base of the
// Kerberos fixture.
class DirectoryBind : public DomainTest {};

// A CA of this test's own, which never signed the server's certificate.
QString otherCaFile(const QTemporaryDir& tmp)
{
    const QString pem = tmp.filePath(QStringLiteral("other-ca.pem"));
    QProcess p;
    // Makes a self-signed certificate. With -nodes the key gets no passphrase, so openssl has
    // nothing to ask for and can't hang waiting for an answer.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
             QStringLiteral("/CN=Some Other CA"), QStringLiteral("-keyout"), tmp.filePath(QStringLiteral("other-ca.key")),
             QStringLiteral("-out"), pem});
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return pem;
}

// Makes a new Directory for each call, so no earlier connection or bind can hide the effect of the
// given settings. Callers expect an empty text after a failure and get the reason through status
// when they pass one.
QString defaultContextThrough(const DirectorySettings& settings, DirectoryStatus* status = nullptr)
{
    Directory dir(settings);
    DirectoryResult<RootDse> root = dir.rootDse();
    if (status)
        *status = root.status;
    return root.value.defaultNamingContext;
}

TEST_F(DirectoryBind, SimpleBindOverStartTlsAndLdaps)
{
    for (DirectoryTls tls : {DirectoryTls::StartTls, DirectoryTls::Ldaps}) {
        SCOPED_TRACE(int(tls));
        DirectoryStatus status;
        EXPECT_EQ(defaultContextThrough(adminSettings(domain(), tls), &status).toLower(), domain().baseDn.toLower()) << status;
        // The global catalog on its own port, over the same TLS form.
        Directory dir(adminSettings(domain(), tls));
        DirectorySearch s;
        s.basePath = QStringLiteral("GC://") + domain().baseDn;
        // Base scope asks for the named object alone, hence the single entry expected below.
        s.scope = SearchScope::Base;
        const DirectoryResult<QList<DirectoryEntry>> r = dir.search(s);
        ASSERT_TRUE(r.ok()) << r.status;
        EXPECT_EQ(r.value.size(), 1);
    }
}

TEST_F(DirectoryBind, TheBoundAccountIsNamedEvenWithoutAServer)
{
    Directory reached(adminSettings(domain(), DirectoryTls::StartTls));
    const DirectoryResult<QString> account = reached.boundAccountName();
    ASSERT_TRUE(account.ok()) << account.status;
    EXPECT_EQ(account.value.toLower(), (domain().netbiosDomain + QStringLiteral("\\Administrator")).toLower());

    // Nobody answers: a simple bind's user is still the account the check is for.
    DirectorySettings unreachable = adminSettings(domain(), DirectoryTls::StartTls);
    // Port 1 stands for a server that doesn't answer, and the short timeout keeps the test quick
    // should the attempt hang instead of being refused.
    unreachable.port = 1;
    unreachable.timeoutSeconds = 2;
    Directory gone(unreachable);
    const DirectoryResult<QString> configured = gone.boundAccountName();
    ASSERT_TRUE(configured.ok()) << configured.status;
    // Without a server the name comes back exactly as configured, whereas the reached server above
    // gave the DOMAIN\account form.
    EXPECT_EQ(configured.value, unreachable.bindUser);
}

TEST_F(DirectoryBind, RefusedBindsAreReportedWithTheirCodes)
{
    QTemporaryDir tmp;
    // The static counter gives each file its own name (pw1, pw2), so a later case can't overwrite
    // the file of an earlier one. The mode is set after writing, as the umask decides the one that
    // open gives.
    auto passwordFile = [&](const QByteArray& content, mode_t mode) {
        static int n = 0;
        const QString path = tmp.filePath(QStringLiteral("pw%1").arg(++n));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };

    // Each case departs from working settings in one point, so the code it reports can be put down
    // to that point.
    DirectorySettings wrongPassword = adminSettings(domain());
    wrongPassword.passwordFile = passwordFile("not the password\n", 0600);
    DirectorySettings unknownUser = adminSettings(domain());
    unknownUser.bindUser = QStringLiteral("nobody.here@") + domain().realm.toLower();
    DirectorySettings openFile = adminSettings(domain());
    // Mode 0644 lets others read the file. The expected code is BadConfiguration, not
    // LogonFailure, which tells a refusal of the file from a refusal of the password in it.
    openFile.passwordFile = passwordFile("whatever\n", 0644);
    DirectorySettings otherCa = adminSettings(domain());
    otherCa.caCertFile = otherCaFile(tmp);
    DirectorySettings missingCa = adminSettings(domain());
    missingCa.caCertFile = tmp.filePath(QStringLiteral("missing-ca.pem"));
    DirectorySettings clear = adminSettings(domain(), DirectoryTls::None);

    const struct {
        const char* why;
        DirectorySettings settings;
        qint32 code;
    } cases[] = {
        {"wrong password", wrongPassword, dircode::LogonFailure},
        {"unknown user", unknownUser, dircode::LogonFailure},
        {"password file open to others", openFile, dircode::BadConfiguration},
        {"certificate of another CA", otherCa, dircode::ServerDown},
        {"CA file missing", missingCa, dircode::BadConfiguration},
        {"simple bind in clear", clear, dircode::BadConfiguration},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DirectoryStatus status;
        EXPECT_TRUE(defaultContextThrough(c.settings, &status).isEmpty());
        EXPECT_EQ(quint32(status.code), quint32(c.code)) << status;
        // A status may end up in a log or on screen, so the password that was tried must not be
        // part of its text.
        EXPECT_FALSE(status.message().contains(QStringLiteral("not the password")));
    }
}

// The host exists here but has no listener on the port, which must be reported as ServerDown and
// not as a logon or configuration failure.
TEST_F(DirectoryBind, ANameThatNamesNoServerIsNotOperational)
{
    DirectorySettings s = adminSettings(domain());
    s.server = QStringLiteral("127.0.0.1");
    s.port = 9;  // nothing listens there
    DirectoryStatus status;
    EXPECT_TRUE(defaultContextThrough(s, &status).isEmpty());
    EXPECT_EQ(status.code, dircode::ServerDown) << status;
}

// The user's Kerberos ticket, from a credentials cache of this test's own.
class DirectoryKerberosBind : public DirectoryBind {
protected:
    void SetUp() override
    {
        DirectoryBind::SetUp();
        ASSERT_FALSE(domain().krb5Config.isEmpty());
        ASSERT_TRUE(tmp.isValid());
        // The environment belongs to the whole process, so both values are saved before they are
        // replaced, for the tests that run later.
        saved = {qgetenv("KRB5_CONFIG"), qgetenv("KRB5CCNAME")};
        qputenv("KRB5_CONFIG", domain().krb5Config.toLocal8Bit());
        qputenv("KRB5CCNAME", (QStringLiteral("FILE:") + tmp.filePath(QStringLiteral("cc"))).toLocal8Bit());
    }
    void TearDown() override
    {
        restore("KRB5_CONFIG", saved.first);
        restore("KRB5CCNAME", saved.second);
    }
    static void restore(const char* name, const QByteArray& value)
    {
        // qgetenv returns a null array for a variable that was not set and an empty one for a
        // variable set to nothing. Testing for null lets each go back to its own state.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // kinit reads the password on its standard input, never from its command line.
    bool kinit()
    {
        QFile pw(domain().adminPasswordFile);
        if (!pw.open(QIODevice::ReadOnly))
            return false;
        QProcess p;
        p.start(QStringLiteral("kinit"), {QStringLiteral("Administrator@") + domain().realm});
        if (!p.waitForStarted())
            return false;
        // Sends the first line with its line end, as if typed at the prompt. Closing the channel
        // then gives kinit an end of input, so it can't wait for more.
        p.write(pw.readLine());
        p.closeWriteChannel();
        p.waitForFinished(30000);
        // Kept in the fixture so that the test can show the reason when kinit returns false.
        kinitOutput = p.readAllStandardError();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // User and password file are cleared, so a sign-in that succeeds must have come from the
    // ticket and not from the administrator's password.
    DirectorySettings gssapi(DirectoryTls tls) const
    {
        DirectorySettings s = adminSettings(domain(), tls);
        s.bindMode = DirectoryBindMode::Gssapi;
        s.bindUser.clear();
        s.passwordFile.clear();
        return s;
    }

    QTemporaryDir tmp;
    QPair<QByteArray, QByteArray> saved;
    QByteArray kinitOutput;
};

TEST_F(DirectoryKerberosBind, TheTicketSignsIn)
{
    ASSERT_TRUE(kinit()) << kinitOutput.toStdString();
    // GSSAPI seals the connection itself; the test domain (like a default Samba) refuses SASL over TLS.
    Directory dir(gssapi(DirectoryTls::None));
    // Asks the server who is signed in, as the settings name no user. The distinguished name it
    // returns is used below to read the account's groups.
    DirectoryResult<BoundIdentity> me = dir.boundIdentity();
    ASSERT_TRUE(me.ok()) << me.status;
    EXPECT_EQ(me.value.samAccountName, QStringLiteral("Administrator"));
    // Named as a user names the account to grant it rights.
    const DirectoryResult<QString> account = dir.boundAccountName();
    ASSERT_TRUE(account.ok()) << account.status;
    EXPECT_EQ(account.value.toLower(), (domain().netbiosDomain + QStringLiteral("\\Administrator")).toLower());
    DirectoryResult<QList<QByteArray>> groups = dir.tokenGroups(me.value.distinguishedName);
    ASSERT_TRUE(groups.ok()) << groups.status;
    EXPECT_FALSE(groups.value.isEmpty());
}

// kinit is not run here, and KRB5CCNAME names a file in this test's new temporary folder, so a
// ticket of the user who runs the tests is not picked up.
TEST_F(DirectoryKerberosBind, NoTicketNoBind)
{
    Directory dir(gssapi(DirectoryTls::StartTls));
    const DirectoryResult<RootDse> root = dir.rootDse();
    EXPECT_FALSE(root.ok());
}

} // namespace
