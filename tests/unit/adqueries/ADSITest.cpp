// The searches' commands, and the paths and states in which no search is made.
#include "server/adqueries/ADSI.h"

#include "platform/directory/Directory.h"
#include "platform/text/Ansi.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/log/ErrorLimit.h"
#include "support/log/Log.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Fixture for tests that go through the real query functions, with process-wide state replaced
// around each test. The functions find their directory, log and search scope through globals, so
// SetUp installs them and TearDown puts them back. Each test gets its own object and thus its own
// temporary folder, which is what makes exact counts of log lines meaningful.
class ADQueries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        mvx::LogEnvironment env;
        env.programFolder = dir.path();
        mvx::resetGLog(env);
        platform::DirectorySettings settings;
        // Nothing listens here: a search that got through would fail as "server down", not as refused.
        settings.server = QStringLiteral("127.0.0.1");
        settings.port = 9;
        settings.gcPort = 9;
        settings.tls = platform::DirectoryTls::None;
        settings.timeoutSeconds = 2;
        // The fixture owns the directory and setDirectory gets only a raw pointer, so the object
        // has to outlive every query the test makes.
        directory = std::make_unique<platform::Directory>(settings);
        platform::setDirectory(directory.get());
    }
    void TearDown() override
    {
        // The connection is closed while a directory is still installed, and the global pointer is
        // cleared before the fixture's members are destroyed. The log is released last, before the
        // temporary folder goes.
        mvx::closeADConnection();
        platform::setDirectory(nullptr);
        mvx::strADSearchScope = QStringLiteral("subtree");
        mvx::releaseGLog();
    }
    // Reads the whole log as written so far. A log that can't be opened gives an empty string, so
    // a check that some text is absent proves something only beside one that expects text to be
    // present.
    QString log()
    {
        QFile file(mvx::gLog().strLogFile());
        return file.open(QIODevice::ReadOnly) ? platform::fromAnsi(file.readAll()) : QString();
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::Directory> directory;
};

} // namespace

TEST(ADCommands, UserSearchSelectsThirteenAttributesOfMailEnabledPersons)
{
    const mvx::ADCommand c = mvx::adUsersCommand(QStringLiteral("GC://DC=corp,DC=example"), QStringLiteral("onelevel"));
    EXPECT_EQ(c.commandText(),
              QStringLiteral("SELECT AdsPath, displayName, mailNickname, givenName, sn, telephoneNumber, brantelDweloDtmfId, "
                             "brantelDweloObjectType, brantelDweloUMLocationObjectId, objectGUID, legacyExchangeDn, homeMDB, "
                             "msExchHomeServerName FROM 'GC://DC=corp,DC=example' WHERE mailNickname='*' AND "
                             "objectCategory='person' AND homeMDB='*'"));
    // The same three conditions as the WHERE clause, in LDAP's prefix form: one & over all of
    // them, without the quotes, and with =* as the test for presence.
    EXPECT_EQ(c.ldapFilter, QStringLiteral("(&(mailNickname=*)(objectCategory=person)(homeMDB=*))"));
    EXPECT_EQ(c.pageSize, QVariant(QStringLiteral("10")));

    // The apostrophe in O'Neill must come out doubled, or it would end the quoted path early and
    // break the statement.
    const mvx::ADCommand t = mvx::adContainersCommand(QStringLiteral("LDAP://OU=O'Neill Team,DC=corp,DC=example"));
    EXPECT_EQ(t.commandText(), QStringLiteral("SELECT AdsPath, cn FROM 'LDAP://OU=O''Neill Team,DC=corp,DC=example' WHERE "
                                              "objectCategory='organizationalUnit' OR objectCategory='container'"));
    // The container search takes no scope option; its scope is fixed at 1, the value that
    // "onelevel" gives for users.
    EXPECT_EQ(t.searchScope, 1);
}

TEST(ADCommands, SearchScopeFollowsTheOptionExactly)
{
    // Matching is case-sensitive: "Subtree" is as unknown as "base" or an empty option. Unknown
    // options give no scope at all instead of a default, and adUsersCommand must pass that on
    // unchanged.
    const struct {
        const char* option;
        std::optional<int> scope;
    } cases[] = {{"onelevel", 1}, {"subtree", 2}, {"Subtree", std::nullopt}, {"", std::nullopt}, {"base", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        EXPECT_EQ(mvx::searchScopeForOption(QString::fromLatin1(c.option)), c.scope);
        EXPECT_EQ(mvx::adUsersCommand(QStringLiteral("LDAP://DC=x"), QString::fromLatin1(c.option)).searchScope, c.scope);
    }
}

TEST_F(ADQueries, SearchesOnAClosedConnectionFail)
{
    EXPECT_FALSE(mvx::getADUsers(QStringLiteral("LDAP://OU=Sales,DC=corp,DC=example")).isOpen());
    EXPECT_FALSE(mvx::ADTvGetContainers(QStringLiteral("LDAP://OU=Sales,DC=corp,DC=example")).isOpen());
    EXPECT_TRUE(mvx::getDomainList().isEmpty());
    // One entry from each of the three calls above. They report failure through a closed or empty
    // result and the log, not through an exception.
    EXPECT_EQ(log().count(QStringLiteral("Err.Number = 3704 Err.Description = Operation is not allowed when the object is closed.")), 3);
}

TEST_F(ADQueries, APathWithoutAContainerIsNeverSearched)
{
    // Without an open connection each call would fail with error 3704 and the path check would not
    // be what is tested.
    mvx::openADConnection();
    for (const QString& path : {QString(), QStringLiteral("  "), QStringLiteral("GC://"), QStringLiteral("LDAP://rootDSE"),
                                QStringLiteral("LDAP://127.0.0.1"), QStringLiteral("GC://127.0.0.1:3268/")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(mvx::getADUsers(path).isOpen());
        EXPECT_FALSE(mvx::ADTvGetContainers(path).isOpen());
    }
    const QString text = log();
    // Six paths, each tried by both functions, give 12 refusals. A host, a port or a trailing
    // slash does not count as a container.
    EXPECT_EQ(text.count(QStringLiteral("Err.Number = -2147463168 Err.Description = The search path names no container")), 12);
    EXPECT_FALSE(text.contains(QStringLiteral("-2147016646"))) << "no search reached the server";
}

TEST_F(ADQueries, UserSearchLogsItsCommandAndScope)
{
    mvx::openADConnection();
    // This spelling maps to no scope, yet the search is still attempted and the log shows the
    // option as it was set.
    mvx::strADSearchScope = QStringLiteral("Subtree");
    EXPECT_FALSE(mvx::getADUsers(QStringLiteral("LDAP://OU=Sales,DC=corp,DC=example")).isOpen());
    const QString text = log();
    EXPECT_TRUE(text.contains(QStringLiteral("FROM 'LDAP://OU=Sales,DC=corp,DC=example' WHERE mailNickname='*'")));
    EXPECT_TRUE(text.contains(QStringLiteral("SearchScope = Subtree")));
    // The unreachable server is an error of the search, with its line.
    EXPECT_TRUE(text.contains(QStringLiteral("Err.Number = -2147016646 Err.Description = The server is not operational")));
    EXPECT_TRUE(text.contains(QStringLiteral(" Line: ")));
}

TEST_F(ADQueries, OpeningFailsOnSettingsNoSearchCouldUse)
{
    platform::Directory unusable{platform::DirectorySettings{}};
    platform::setDirectory(&unusable);
    // Default settings must be refused on opening, before any search, and the failed attempt must
    // leave the connection closed.
    EXPECT_THROW(mvx::openADConnection(), mvx::AppError);
    EXPECT_FALSE(mvx::isADConnectionOpen());
}

TEST_F(ADQueries, DomainRowsWithoutACanonicalNameOrWithOneListedAlreadyAreSkipped)
{
    const QString tag = QStringLiteral("[ADSI]getDomainList");
    const QString first = QStringLiteral("DC=corp,DC=example");
    // canonicalName arrives as a list of values and distinguishedName as plain text. Of the five
    // rows, the first and last are usable; the others have an empty name, a null name and a
    // repeated name.
    platform::Recordset rs({QStringLiteral("canonicalName"), QStringLiteral("distinguishedName")},
                           {{QVariantList{QStringLiteral("corp.example/")}, first},
                            {QVariantList{QStringLiteral("")}, QStringLiteral("DC=nameless,DC=example")},
                            {QVariant(), QStringLiteral("DC=null,DC=example")},
                            {QVariantList{QStringLiteral("corp.example/")}, QStringLiteral("DC=again,DC=example")},
                            {QVariantList{QStringLiteral("Łódź.example/")}, QStringLiteral("DC=Łódź,DC=example")}});
    mvx::DomainList dict;
    {
        // The inner block ends the scope and the error limit before the log and its depth are
        // examined.
        mvx::ProcScope scope(tag);
        mvx::ErrorLimit errors(scope);
        // Skipped rows don't make the call fail: three of five are refused and it still returns
        // true.
        EXPECT_TRUE(mvx::addDomainRows(dict, rs, errors));
    }
    EXPECT_EQ(dict.keys(), (QStringList{QStringLiteral("corp.example"), QStringLiteral("Łódź.example")}));
    // The first row keeps the key; the later "DC=again" must not overwrite it. The key is the
    // canonical name without its trailing slash.
    EXPECT_EQ(dict.item(QStringLiteral("corp.example")), first);

    // The two rows without a name write no entry line; the repeated one is logged and then refused.
    const QString text = log();
    EXPECT_EQ(text.count(QStringLiteral("getDomainList)   corp.example\t")), 2) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("nameless")));
    // The tag is right-aligned in 45 columns: its 19 characters get 26 spaces in front. The empty
    // name and the null one both end in error 94, hence two.
    EXPECT_EQ(text.count(QStringLiteral("ERROR:(") + QString(45 - tag.size(), u' ') + tag +
                         QStringLiteral(")   Err.Number = 94 Err.Description = Invalid use of Null Line: ")),
              2)
        << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("Err.Number = 457 Err.Description = This key is already associated with an "
                                        "element of this collection Line: ")),
              1);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}
