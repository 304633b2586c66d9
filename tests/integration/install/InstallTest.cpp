// cmake --install into a prefix of the test's own, and the installed vesk run from there against
// the test domain, with a registry file written by hand as the README shows.
#include "tests/integration/common/TestDomainEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A text value of a .reg file.
QString regText(const QString& value)
{
    // Backslashes are doubled before quotes are escaped. The other way round, the backslash put
    // before a quote would itself be doubled and the quote would end the value early. For example,
    // C:\a"b becomes "C:\\a\"b" with its outer quotes.
    QString v = value;
    return u'"' + v.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"';
}

// The install runs once for the suite and both tests look at the same prefix, so the state is
// static. A failed install is only recorded here; each test asserts installed_ first and prints
// the collected output.
class Install : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        prefix_ = new QTemporaryDir;
        QProcess p;
        // Errors and normal output land in one stream, so the single readAll() below gets both.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral(CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(MVX_BUILD_DIR), QStringLiteral("--prefix"), prefix_->path()});
        p.waitForFinished(120000);
        installOutput_ = QString::fromLocal8Bit(p.readAll());
        installed_ = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    static void TearDownTestSuite()
    {
        delete prefix_;
        prefix_ = nullptr;
    }

    static QString folder() { return prefix_->filePath(QStringLiteral(MVX_PROGRAM_FOLDER)); }

    static inline QTemporaryDir* prefix_ = nullptr;
    static inline QString installOutput_;
    static inline bool installed_ = false;
};

} // namespace

TEST_F(Install, PutsTheProgramsAndTheirFilesIntoOneFolderAndNothingElse)
{
    ASSERT_TRUE(installed_) << installOutput_.toStdString();
    QStringList expected = {QStringLiteral("DATASYNC.AVI"), QStringLiteral("ExMerge/ExMerge.exe"),
                            QStringLiteral("FILECOPY.AVI"), QStringLiteral("movarex"), QStringLiteral("vesk")};
    if (MVX_HELP_FILE_BUILT)
        expected << QStringLiteral("Movarex_ENU.chm");
    // Sorted only after the optional help file has joined the list. The walk below promises no
    // order, so both lists are sorted before they are compared as text.
    expected.sort();

    QStringList found;
    // The walk starts at the prefix, not at the program folder, yet names are made relative to the
    // folder. A file installed beside the folder therefore shows up with a leading "../" and
    // breaks the comparison. Hidden files count too; empty directories do not.
    QDirIterator it(prefix_->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder()).relativeFilePath(it.next());
    found.sort();
    EXPECT_EQ(found.join(u' ').toStdString(), expected.join(u' ').toStdString());
    for (const QString& program : {QStringLiteral("movarex"), QStringLiteral("vesk"), QStringLiteral("ExMerge/ExMerge.exe")})
        EXPECT_TRUE(QFileInfo(QDir(folder()).filePath(program)).isExecutable()) << program.toStdString();
}

// Stands after the listing test for a reason: the run leaves VESKLOG.TXT in the shared program
// folder, and that test accepts no extra file.
TEST_F(Install, TheInstalledVeskChecksAStoreOfTheTestDomain)
{
    ASSERT_TRUE(installed_) << installOutput_.toStdString();
    const mvxtest::TestDomainEnv& env = mvxtest::TestDomainEnv::get();
    ASSERT_TRUE(env.loaded()) << env.error.toStdString();
    const QString store = env.value(QStringLiteral("STORE_A_DN"));
    ASSERT_FALSE(store.isEmpty());

    QTemporaryDir work;
    const QString registry = work.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg"));
    {
        // The inner block closes the file, so its text is on disk before vesk starts.
        QFile f(registry);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The four values go in with one arg() call, so a "%1" inside a path or name is not taken
        // for a placeholder.
        f.write(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Movarex Platform\\Directory]\r\n"
                               "\"Server\"=%1\r\n\"CACertFile\"=%2\r\n\"BindMode\"=\"simple\"\r\n"
                               "\"BindUser\"=%3\r\n\"PasswordFile\"=%4\r\n")
                    .arg(regText(env.address), regText(env.caCert), regText(env.value(QStringLiteral("RIGHTS_HOLDER_UPN"))),
                         regText(env.value(QStringLiteral("RIGHTS_HOLDER_PASSWORD_FILE"))))
                    .toUtf8());
    }
    {
        QFile f(work.filePath(QStringLiteral("stores.txt")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write((store + QStringLiteral("\r\n")).toUtf8());
    }

    QProcess p;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MOVAREX_REGISTRY"), registry);
    p.setProcessEnvironment(environment);
    // The /I and /O names below are relative and resolve against this directory.
    p.setWorkingDirectory(work.path());
    p.start(QDir(folder()).filePath(QStringLiteral("vesk")), {QStringLiteral("/I:stores.txt"), QStringLiteral("/O:result.txt")});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    QFile result(work.filePath(QStringLiteral("result.txt")));
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    QFile log(QDir(folder()).filePath(QStringLiteral("VESKLOG.TXT")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no run log in the program folder";
    // One line is expected: the store's DN and "1", each in quotes, ended by CRLF. The run log is
    // read only when the comparison fails.
    EXPECT_EQ(result.readAll(), ('"' + store + QStringLiteral("\",\"1\"\r\n")).toUtf8()) << log.readAll().toStdString();
}
