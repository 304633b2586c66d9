// The vesk program itself: started with its switches, reading its input list and writing its
// result file and run log in the current folder.
#include "VeskDomain.h"

#include "platform/directory/DirectorySettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vesktest;

namespace {

// Runs the built vesk program as a child process in a temporary folder and compares the exit code,
// result file and run log it leaves there. A test first writes registry.reg and VESKINPUT.TXT,
// then calls vesk(), then reads VESKOUTPUT.TXT and VESKLOG.TXT back; the folder is what these
// steps share, so the order matters. Three tests use settings that cannot lead to a check and
// expect 0 for each input line, still with exit code 0. The fourth works on stores in the test
// domain and sees 0 turn into 1 after a run with /F.
class VeskProgram : public ::testing::Test {
protected:
    QByteArray read(const QString& name) const
    {
        QFile f(work.filePath(name));
        // The marker keeps a file that could not be opened apart from an empty one, and a failed
        // comparison shows it.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    void write(const QString& name, const QByteArray& bytes)
    {
        QFile f(work.filePath(name));
        // A fatal assertion returns from this helper only, not from the test that called it; it
        // also requires the helper to return void.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Runs vesk in the work folder with the registry file; its exit code.
    int vesk(const QStringList& arguments)
    {
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Set for the child alone; the environment of the test process stays as it was.
        environment.insert(QStringLiteral("MOVAREX_REGISTRY"), work.filePath(QStringLiteral("registry.reg")));
        p.setProcessEnvironment(environment);
        p.setWorkingDirectory(work.path());
        // Started from the work folder, vesk writes its run log there.
        const QString program = work.filePath(QStringLiteral("vesk"));
        // The first call of a test makes the link, later calls in the same folder reuse it.
        if (!QFile::exists(program) && !QFile::link(QStringLiteral(VESK_PROGRAM), program))
            return -1;
        p.start(program, arguments);
        // A run gets five minutes. Time-out and crash both give -1, which cannot be mistaken for
        // the 0 the tests expect.
        if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
            return -1;
        return p.exitCode();
    }

    QTemporaryDir work;
};

} // namespace

// The registry file names a domain controller on a port nobody listens on.
static bool writeUnreachableRegistry(const QTemporaryDir& work)
{
    // Listening without a port number lets the system choose a free one; closing the server again
    // leaves a port where a connection is refused.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return false;
    const quint16 port = server.serverPort();
    server.close();
    platform::DirectorySettings settings;
    settings.server = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.gcPort = port;
    settings.tls = platform::DirectoryTls::StartTls;
    settings.bindMode = platform::DirectoryBindMode::Simple;
    settings.bindUser = QStringLiteral("nobody@example.test");
    settings.passwordFile = work.filePath(QStringLiteral("none.password"));
    settings.timeoutSeconds = 5;
    return VeskDomain::writeRegistryFor(work.filePath(QStringLiteral("registry.reg")), settings);
}

TEST_F(VeskProgram, UnreachableDomainControllerGivesZeroForEveryLine)
{
    ASSERT_TRUE(writeUnreachableRegistry(work));

    // Three lines: a DN, a GUID in hex and an empty one. The empty line still gets its own result,
    // "","0", while the line end after it does not count as a fourth line.
    write(QStringLiteral("VESKINPUT.TXT"), "CN=Store,DC=example,DC=test\r\n0358564d00000040800000000000000a\r\n\r\n");
    // The first pass only checks, the second grants with /F. The result file is compared as a
    // whole, so the second run has to replace the first one's lines, not add to them.
    for (const QStringList& mode : {QStringList{}, QStringList{QStringLiteral("/F")}}) {
        EXPECT_EQ(vesk(QStringList{"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"} + mode), 0);
        EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")),
                  QByteArray("\"CN=Store,DC=example,DC=test\",\"0\"\r\n\"0358564d00000040800000000000000a\",\"0\"\r\n"
                             "\"\",\"0\"\r\n"));
        const QByteArray log = read(QStringLiteral("VESKLOG.TXT"));
        EXPECT_TRUE(log.contains("DsBind() failed")) << log.toStdString();
        EXPECT_TRUE(log.contains(mode.isEmpty() ? "CVeskRights::CheckRights() failed" : "CVeskRights::GrantRights() failed"));
    }
}

TEST_F(VeskProgram, ADamagedRegistryFileIsNamedInTheRunLog)
{
    ASSERT_TRUE(writeUnreachableRegistry(work));
    const QString registryFile = work.filePath(QStringLiteral("registry.reg"));
    QFile registry(registryFile);
    // Appending leaves the valid settings in place, so the stray line is the only damage.
    ASSERT_TRUE(registry.open(QIODevice::Append));
    registry.write("stray line\r\n");
    // The object lives on until the test ends, so it must be closed here for the line to be on
    // disk when vesk starts.
    registry.close();

    write(QStringLiteral("VESKINPUT.TXT"), "CN=Store,DC=example,DC=test\r\n");
    EXPECT_EQ(vesk({"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}), 0);
    const QByteArray log = read(QStringLiteral("VESKLOG.TXT"));
    EXPECT_TRUE(log.contains(("Registry store: " + registryFile + ": line ").toUtf8())) << log.toStdString();
    EXPECT_TRUE(log.contains("not a key or a value Error=[80004005]")) << log.toStdString();
    EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")), QByteArray("\"CN=Store,DC=example,DC=test\",\"0\"\r\n"));
}

TEST_F(VeskProgram, ChecksGrantsAndChecksAgain)
{
    VeskDomain& domain = VeskDomain::get();
    ASSERT_TRUE(domain.error().isEmpty()) << domain.error().toStdString();
    QString error;
    // An empty name means that the store was not created; the reason is then in error.
    const QString storeA = domain.createStore(QStringLiteral("Program Store A"), &error);
    const QString storeB = domain.createStore(QStringLiteral("Program Store B"), &error);
    ASSERT_FALSE(storeA.isEmpty() || storeB.isEmpty()) << error.toStdString();
    // Authenticated users may read and list the store. The granter may also change its access list
    // (WD), but nobody is given Send-As or Receive-As here: the first check must find 0, and /F is
    // able to grant.
    const QString sddl = "O:DAG:DUD:(A;;RPLCLORC;;;AU)(A;;RPLCLORCWD;;;" + domain.granter.sid + ")";
    ASSERT_TRUE(domain.setDescriptor(storeA, sddl, &error)) << error.toStdString();
    ASSERT_TRUE(domain.setDescriptor(storeB, sddl, &error)) << error.toStdString();
    ASSERT_TRUE(domain.writeRegistry(work.filePath(QStringLiteral("registry.reg")), domain.granter));

    // One store by its name, the other by its GUID, as the server's database names them.
    const QString guidB = domain.guidHex(storeB);
    write(QStringLiteral("VESKINPUT.TXT"), (storeA + "\r\n" + guidB + "\r\n").toUtf8());
    const QByteArray none = ("\"" + storeA + "\",\"0\"\r\n\"" + guidB + "\",\"0\"\r\n").toUtf8();
    const QByteArray both = ("\"" + storeA + "\",\"1\"\r\n\"" + guidB + "\",\"1\"\r\n").toUtf8();

    // The order carries the proof: a check finds no rights, /F grants them, and a last check
    // without /F shows that the grant was stored in the directory and not just reported.
    EXPECT_EQ(vesk({"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}), 0);
    EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")), none);
    EXPECT_EQ(vesk({"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT", "/F"}), 0);
    EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")), both) << read(QStringLiteral("VESKLOG.TXT")).toStdString();
    EXPECT_EQ(vesk({"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}), 0);
    EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")), both);
    // The log names the store by its DN when the line gave its GUID.
    EXPECT_TRUE(read(QStringLiteral("VESKLOG.TXT")).contains(("Send-As and Receive-As rights are granted on " + storeB).toUtf8()));
}

TEST_F(VeskProgram, AnUnusableDirectorySettingIsNamedInTheRunLog)
{
    // Written as text because DirectorySettings holds the bind mode as an enum, which has no value
    // for a word like "ntlm".
    write(QStringLiteral("registry.reg"), "Windows Registry Editor Version 5.00\r\n\r\n"
                                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Movarex Platform\\Directory]\r\n"
                                          "\"Server\"=\"127.0.0.1\"\r\n\"BindMode\"=\"ntlm\"\r\n");
    write(QStringLiteral("VESKINPUT.TXT"), "CN=Store,DC=example,DC=test\r\n");
    EXPECT_EQ(vesk({"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}), 0);
    const QByteArray log = read(QStringLiteral("VESKLOG.TXT"));
    const qsizetype line = log.indexOf("Directory settings: ");
    // Stops here when the line is absent, as mid() below needs a real start position.
    ASSERT_GE(line, 0) << log.toStdString();
    // Cuts out that single log line, so the setting, its key and the accepted words must all stand
    // on the same line as the prefix.
    EXPECT_TRUE(log.mid(line, log.indexOf('\n', line) - line)
                    .contains("the setting \"BindMode\" under SOFTWARE\\Movarex Platform\\Directory is \"ntlm\"; it must be "
                              "\"gssapi\" or \"simple\""))
        << log.toStdString();
    EXPECT_EQ(read(QStringLiteral("VESKOUTPUT.TXT")), QByteArray("\"CN=Store,DC=example,DC=test\",\"0\"\r\n"));
}
