/*
 * Lets the program's real start-up run inside the test process, against temporary folders, a
 * registry of the fixture's own and a fake mail-user connector. SetUp redirects those services,
 * the write functions fill the registry and the database, and a test gives the connector its
 * users; startAndPick then runs Main and answers the picker. The data must be in place before that
 * start. An end of the program becomes an exception while runMain is active, so the test process
 * survives it. TearDown releases the windows first and then the services beneath them.
 */
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "platform/app/ProgramInfo.h"
#include "platform/com/ComponentRegistry.h"
#include "platform/database/DataSource.h"
#include "platform/registry/PlatformSettings.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/exmerge/mdlExMerge.h"
#include "server/qel/mdlQel.h"
#include "server/state/ProgramEnd.h"
#include "server/state/ServerState.h"
#include "support/log/Log.h"
#include "support/prompt/Prompt.h"
#include "support/status/frmStatus.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "windows/frmmain/frmMain.h"
#include "windows/picker/dlgDomainServerPicker.h"
#include "windows/startup/ProgramServices.h"
#include "windows/startup/modMain.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace mvxtest {

namespace {

class FakeUser : public mvx::IQelUser {
public:
    explicit FakeUser(FakeQel::User u) : u_(std::move(u)) {}
    platform::ComValue Get(qint32 tag) override
    {
        // An empty field is returned as a default ComValue instead of an empty string, so callers
        // meet the case of an attribute without a value.
        auto text = [](const QString& s) { return s.isEmpty() ? platform::ComValue() : platform::ComValue(s); };
        switch (tag) {
        case mvx::qeltag::Alias: return text(u_.alias);
        case mvx::qeltag::DisplayName: return text(u_.displayName);
        case mvx::qeltag::GivenName: return text(u_.givenName);
        case mvx::qeltag::Surname: return text(u_.surname);
        case mvx::qeltag::Telephone: return text(u_.telephone);
        case mvx::qeltag::DirectoryId: return text(u_.directoryId);
        case mvx::qeltag::MailboxDN: return text(u_.mailboxDN);
        // A tag outside the list fails with a COM error, as a bad argument would, instead of
        // giving an empty value.
        default: throw platform::ComError(platform::comcode::InvalidArg);
        }
    }

private:
    FakeQel::User u_;
};

// Walks its own copy of the list, so later changes to the connector's users do not reach an
// enumeration already handed out. The two callbacks let a test act at its start and its end.
class FakeUsers : public mvx::IQelUsers {
public:
    FakeUsers(QList<FakeQel::User> users, std::function<void()> onFirst, std::function<void()> onLast)
        : users_(std::move(users)), onFirst_(std::move(onFirst)), onLast_(std::move(onLast)) {}
    std::shared_ptr<mvx::IQelUser> First() override
    {
        // The callback is optional, and calling an empty std::function would throw.
        if (onFirst_)
            onFirst_();
        // Rewinding makes a second First start over. With an empty list, First runs both callbacks
        // and returns null.
        next_ = 0;
        return Next();
    }
    std::shared_ptr<mvx::IQelUser> Next() override
    {
        // With two users, First gives index 0 and Next gives index 1; the following call finds
        // next_ at 2, runs onLast and returns null. The position stays there, so each further Next
        // runs onLast again.
        if (next_ >= users_.size()) {
            if (onLast_)
                onLast_();
            return nullptr;
        }
        return std::make_shared<FakeUser>(users_[next_++]);
    }

private:
    QList<FakeQel::User> users_;
    std::function<void()> onFirst_;
    std::function<void()> onLast_;
    qsizetype next_ = 0;
};

const QString kVersionKey = QStringLiteral("Software\\Telvanor");
const QString kSystemParametersKey = QStringLiteral("SOFTWARE\\Telvanor\\SystemParameters\\1.0");

// The key is created before its value is written, and an existing key is fine. A failed assertion
// returns from this helper only, and the caller goes on.
void setText(platform::RegistryStore& store, const QString& key, const QString& name, const QString& value)
{
    bool existed = false;
    ASSERT_EQ(store.createKey(key, &existed), platform::RegStatus::Ok);
    ASSERT_EQ(store.writeValue(key, name, platform::RegistryValue::fromText(value)), platform::RegStatus::Ok);
}

void setDword(platform::RegistryStore& store, const QString& key, const QString& name, quint32 value)
{
    bool existed = false;
    ASSERT_EQ(store.createKey(key, &existed), platform::RegStatus::Ok);
    ASSERT_EQ(store.writeValue(key, name, platform::RegistryValue::fromDword(value)), platform::RegStatus::Ok);
}

} // namespace

std::shared_ptr<mvx::IQelUsers> FakeQel::GetNonImportedUsers()
{
    // Each call gives a new enumerator holding the users and callbacks as they are now, so a test
    // must set them before the program asks.
    return std::make_shared<FakeUsers>(users, onFirst, onLast);
}

// The fields follow from the alias and its position: for amy and kim the display names are "Mail
// amy" and "Mail kim", and the telephones 5001 and 5002.
QList<FakeQel::User> mailUsers(const QStringList& aliases)
{
    QList<FakeQel::User> list;
    int n = 0;
    for (const QString& alias : aliases) {
        ++n;
        FakeQel::User u;
        u.alias = alias;
        u.displayName = QStringLiteral("Mail ") + alias;
        u.givenName = QStringLiteral("Mail");
        u.surname = alias;
        u.telephone = QString::number(5000 + n);
        // One account per alias: two lists that share a position never share an account.
        u.directoryId = QString::fromLatin1(
            QCryptographicHash::hash((QStringLiteral("mailuser/") + alias).toUtf8(), QCryptographicHash::Md5).toHex().toUpper());
        u.mailboxDN = QStringLiteral("/o=Movarex/ou=Site/cn=Recipients/cn=") + alias;
        list.append(u);
    }
    return list;
}

// The member pointer chooses which text is read per column, so one loop serves different FlexGrid
// getters. Hidden columns are included, which keeps list positions equal to column numbers.
QStringList columnTexts(const mvx::FlexGrid& grid, QString (mvx::FlexGrid::*text)(int) const)
{
    QStringList texts;
    for (int c = 0; c < grid.cols(); ++c)
        texts << (grid.*text)(c);
    return texts;
}

QList<int> hiddenColumns(const mvx::FlexGrid& grid)
{
    QList<int> hidden;
    for (int c = 0; c < grid.cols(); ++c)
        if (grid.colHidden(c))
            hidden << c;
    return hidden;
}

void MainWindowTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    // A private runtime folder: the single-instance guard of this process is nobody else's.
    const QString run = dir_.filePath(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(run));
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Changes the environment of the test process itself, so it has to happen before Main sets up
    // its single-instance guard.
    qputenv("XDG_RUNTIME_DIR", run.toUtf8());

    programFolder_ = dir_.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(programFolder_));
    // The overrides come before the log and the services are set up, so that those see the
    // temporary program folder.
    platform::ProgramInfo::overrideProgramFolder(programFolder_);
    platform::ProgramInfo::overrideProgramBaseName(QStringLiteral("movarex"));
    platform::ProgramInfo::overrideArguments({});
    mvx::resetGLog(mvx::LogEnvironment{});

    // The program gets a plain pointer to a member of this fixture, which is why TearDown sets it
    // back to null.
    platform::setRegistry(&registry_);
    // Every end is counted, but the throw happens only while runMain has set the flag. At other
    // times the hook returns and the calling code carries on.
    mvx::setEndProgramHook([this] {
        ++ends_;
        if (unwindOnEnd_)
            throw ProgramEnded{};
    });

    // The program's own wiring, then the test's connector in place of the directory's.
    mvx::installProgramServices();
    qel_ = std::make_shared<FakeQel>();
    // Registered after the program's own wiring, so that the fake takes the place of the real
    // classes. Both ids lead to it, whichever one the registry names. The factory returns the same
    // object each time, so users set on qel_ later are still seen.
    for (const char* progId : {mvx::kQelEx55ProgId, mvx::kQelADProgId})
        platform::componentRegistry().registerClass(QString::fromLatin1(progId), QString(), [q = qel_] { return q; });

    // Otherwise closing the last window would ask the application to quit, and tests in this
    // process share it.
    QApplication::setQuitOnLastWindowClosed(false);

    // These globals outlive a single test, so each test starts from fixed values and not from what
    // the previous one chose.
    mvx::fExchange2000 = false;
    mvx::fDoDirectorySyncOnExit = false;
    mvx::fDeleteContactsFromDirectory = false;
    mvx::fMergeMessages = true;
    mvx::strADSearchScope = QStringLiteral("subtree");
    mvx::fPickerCancelled = false;
    mvx::strServer.clear();
    mvx::strComboServerText.clear();
    mvx::strNodeTag.clear();
    mvx::strSubscriberQuery.clear();
    mvx::fViewsSupported = false;
}

void MainWindowTest::TearDown()
{
    // Answer nothing more: whatever is still open goes away with the windows.
    mvx::releaseFrmMain();
    mvx::releaseDomainServerPicker();
    mvx::releaseStatusWindows();
    mvx::gConn().close();
    mvx::objQel().reset();
    mvx::resetExMergePaths();
    mvx::setEndProgramHook({});
    mvx::setPrompt(nullptr);
    platform::setRegistry(nullptr);
    mvx::releaseGLog();
    platform::ProgramInfo::clearOverrides();
}

void MainWindowTest::writeServer(ServerVersion version, const QString& qelProgId)
{
    setDword(registry_, kVersionKey, QStringLiteral("Version Number"), version.versionNumber);
    setDword(registry_, kVersionKey, QStringLiteral("Build Number"), version.buildNumber);
    // An empty id writes nothing. It does not remove a value that an earlier call stored.
    if (!qelProgId.isEmpty())
        setText(registry_, kSystemParametersKey, QStringLiteral("QelProgID"), qelProgId);
}

mvx::SampleSummary MainWindowTest::writeDatabase(mvx::SchemaGeneration generation, int subscribers)
{
    const QString file = dir_.filePath(QStringLiteral("ondrel.db"));
    // A repeated call starts from a new file. The result is ignored because the first call has
    // nothing to remove.
    QFile::remove(file);
    mvx::SampleOptions options;
    options.subscribers = subscribers;
    const mvx::SampleSummary summary = mvx::createServerDatabase(file, generation, options);
    const QString key = platform::DataSourceSettings::defaultRegistryKey();
    setText(registry_, key, QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    setText(registry_, key, QStringLiteral("File"), file);
    return summary;
}

void MainWindowTest::writeUnreachableDatabase()
{
    const QString key = platform::DataSourceSettings::defaultRegistryKey();
    setText(registry_, key, QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
    // SQLite creates a missing file but not a missing folder, so opening this path fails.
    setText(registry_, key, QStringLiteral("File"), dir_.filePath(QStringLiteral("no-such-folder/ondrel.db")));
}

void MainWindowTest::writeExchangeSetup()
{
    const QString exchange = dir_.filePath(QStringLiteral("exchsrvr/bin"));
    ASSERT_TRUE(QDir().mkpath(exchange));
    setText(registry_, QStringLiteral("Software\\Microsoft\\Exchange\\Setup"), QStringLiteral("AdminDest"), exchange);
    setText(registry_, QStringLiteral("Software\\Microsoft\\Exchange\\Setup"), QStringLiteral("ExchangeServerAdmin"),
            dir_.filePath(QStringLiteral("exchsrvr")));
}

// True means Main returned normally, false that the program ended itself on the way. Exceptions
// other than ProgramEnded pass through.
bool MainWindowTest::runMain()
{
    unwindOnEnd_ = true;
    bool returned = false;
    try {
        mvx::Main();
        returned = true;
    } catch (const ProgramEnded&) {
    }
    unwindOnEnd_ = false;
    return returned;
}

void MainWindowTest::startAndPick(std::function<void(QWidget*)> pick)
{
    DialogDriver driver;
    // The driver is prepared before Main runs and lives until the wait is over, because the picker
    // is answered during that time. Without a handler of its own, a test accepts the picker with
    // OK.
    driver.expect(QStringLiteral("the mail-user source picker"), DialogDriver::named(QStringLiteral("dlgDomainServerPicker")),
                  pick ? std::move(pick) : DialogDriver::clickButton(QStringLiteral("OK")));
    ASSERT_TRUE(runMain());
    ASSERT_TRUE(mvx::frmMainLoaded());
    // Main returning is not enough: the main window must also have finished its first activation
    // and its work before a test looks at it.
    ASSERT_TRUE(waitUntil([] { return !mvx::frmMain().fFirstActivate() && !mvx::frmMain().isBusy(); }));
    EXPECT_TRUE(driver.verify());
}

void MainWindowTest::startOnSample(const QStringList& mailAliases)
{
    writeServer();
    writeExchangeSetup();
    writeDatabase();
    qel_->users = mailUsers(mailAliases);
    startAndPick();
}

// A log that cannot be opened gives empty text, so logCount then returns 0, the same as for a text
// that does not occur.
QString MainWindowTest::logText() const
{
    QFile f(mvx::gLog().strLogFile());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(f.readAll());
}

int MainWindowTest::logCount(const QString& text) const
{
    return int(logText().count(text));
}

} // namespace mvxtest
