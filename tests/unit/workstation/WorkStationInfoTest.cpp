/*
 * Checks the cached workstation values against a fake source, then the real source against what
 * the host itself reports. The fake is held by shared pointer, so a test can change or empty its
 * answers after the object under test has been built and see what Refresh makes of them. The
 * computer and user queries succeed or fail independently, and the tests rely on that to tell kept
 * values from fresh ones. The system tests compute their expected values with uname and getpwuid,
 * so they hold on different hosts.
 */
#include "platform/workstation/FakeWorkstation.h"
#include "platform/workstation/SystemWorkstation.h"
#include "support/workstation/WorkStationInfo.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

// The version, user count and strings differ from 0 and the empty string, so a getter that still
// returns its default cannot pass for one that was filled.
platform::ComputerInfo computer(const QString& name)
{
    platform::ComputerInfo c;
    c.platformId = platform::kPlatformIdNt;
    c.computerName = name;
    c.domain = QStringLiteral("corp.example");
    c.versionMajor = 6;
    c.versionMinor = 1;
    c.lanRoot = QStringLiteral("/");
    c.loggedOnUsers = 3;
    return c;
}

// All four strings differ, so two fields swapped on the way to the getters would fail the
// comparisons.
platform::UserInfo user(const QString& name)
{
    return {name, QStringLiteral("CORP"), QStringLiteral("OTHER"), QStringLiteral("DC1")};
}

TEST(WorkStationInfo, EachQueryFillsItsOwnValues)
{
    auto source = std::make_shared<platform::FakeWorkstation>();
    source->userInfo = user(QStringLiteral("jdoe")); // the computer query fails
    // Refresh is not called before the first checks: a newly built object must already show what
    // the source answers.
    mvx::WorkStationInfo info(source);
    EXPECT_EQ(info.ComputerName(), QString());
    EXPECT_EQ(info.Domain(), QString());
    EXPECT_EQ(info.PlatformId(), 0);
    EXPECT_EQ(info.LoggedOnUsers(), 0);
    EXPECT_EQ(info.UserName(), QStringLiteral("jdoe"));
    EXPECT_EQ(info.LogonDomain(), QStringLiteral("CORP"));
    EXPECT_EQ(info.OtherDomains(), QStringLiteral("OTHER"));
    EXPECT_EQ(info.LogonServer(), QStringLiteral("DC1"));

    // Refresh takes what its queries answer now; a query that fails now keeps the earlier values.
    source->computerInfo = computer(QStringLiteral("SERVER1"));
    // The two queries now trade places: the computer query answers and the user query fails.
    // "jdoe" must survive although the other query succeeded in the same Refresh.
    source->userInfo.reset();
    info.Refresh();
    EXPECT_EQ(info.ComputerName(), QStringLiteral("SERVER1"));
    EXPECT_EQ(info.Domain(), QStringLiteral("corp.example"));
    EXPECT_EQ(info.VerMajor(), 6);
    EXPECT_EQ(info.VerMinor(), 1);
    EXPECT_EQ(info.LanRoot(), QStringLiteral("/"));
    EXPECT_EQ(info.LoggedOnUsers(), 3);
    EXPECT_EQ(info.PlatformId(), platform::kPlatformIdNt);
    EXPECT_EQ(info.UserName(), QStringLiteral("jdoe"));

    // With both queries answering, the kept "jdoe" must give way to "asmith"; one failed refresh
    // must not freeze a value.
    source->computerInfo = computer(QStringLiteral("SERVER2"));
    source->userInfo = user(QStringLiteral("asmith"));
    info.Refresh();
    EXPECT_EQ(info.ComputerName(), QStringLiteral("SERVER2"));
    EXPECT_EQ(info.UserName(), QStringLiteral("asmith"));
}

TEST(WorkStationInfo, OutsideTheNtFamilyNothingIsRead)
{
    auto source = std::make_shared<platform::FakeWorkstation>();
    // Both queries have answers ready, so the empty names below can only come from the family
    // check. It has to hold for construction and for the explicit Refresh.
    source->ntFamily = false;
    source->computerInfo = computer(QStringLiteral("SERVER1"));
    source->userInfo = user(QStringLiteral("jdoe"));
    mvx::WorkStationInfo info(source);
    info.Refresh();
    EXPECT_EQ(info.ComputerName(), QString());
    EXPECT_EQ(info.UserName(), QString());
}

TEST(WorkStationInfo, GlobalObjectIsReplacedByStartUp)
{
    auto source = std::make_shared<platform::FakeWorkstation>();
    source->computerInfo = computer(QStringLiteral("SERVER1"));
    mvx::WorkStationInfo& made = mvx::createGWorkstation(source);
    // Comparing addresses shows that the accessor hands out the very object that was created, not
    // an equal copy.
    EXPECT_EQ(&mvx::gWorkstation(), &made);
    EXPECT_EQ(mvx::gWorkstation().ComputerName(), QStringLiteral("SERVER1"));
}

TEST(SystemWorkstation, AnswersForThisHostAndUser)
{
    platform::SystemWorkstation ws;
    EXPECT_TRUE(ws.isNtFamily());

    struct utsname uts {};
    ASSERT_EQ(uname(&uts), 0);
    const auto c = ws.computer();
    ASSERT_TRUE(c.has_value());
    const QString host = QString::fromLocal8Bit(uts.nodename);
    // The expected name is the part before the first dot: "host1.corp.example" gives "host1", and
    // a node name without a dot is taken whole.
    EXPECT_EQ(c->computerName, host.section(QLatin1Char('.'), 0, 0));
    EXPECT_FALSE(c->computerName.contains(QLatin1Char('.')));
    EXPECT_GT(c->versionMajor, 0);
    // Zero is allowed because a build machine or container may have no login session.
    EXPECT_GE(c->loggedOnUsers, 0);

    const passwd* pw = getpwuid(geteuid());
    const auto u = ws.user();
    if (!pw) {
        EXPECT_FALSE(u.has_value()); // an account without an entry is a failed query, not a made-up name
        return;
    }
    ASSERT_TRUE(u.has_value());
    const QString account = QString::fromLocal8Bit(pw->pw_name);
    // A name holding a backslash or @ is split into user and domain, so it would not equal the
    // whole account name. The table test below covers those forms; here a plain local account must
    // report the host as its domain.
    if (!account.contains(QLatin1Char('\\')) && !account.contains(QLatin1Char('@'))) {
        EXPECT_EQ(u->userName, account);
        EXPECT_EQ(u->logonDomain, c->computerName);
    }
}

} // namespace

namespace {

TEST(SystemWorkstation, AccountNamesOfDomainAndLocalUsers)
{
    // One account spelling and the parts expected from it on the host HOST1. An empty server is
    // the expected answer when the account names a domain.
    struct Case {
        const char* account;
        const char* user;
        const char* domain;
        const char* server;
    };
    const Case cases[] = {
        {"jdoe", "jdoe", "HOST1", "HOST1"},
        {"CORP\\jdoe", "jdoe", "CORP", ""},
        {"jdoe@corp.example", "jdoe", "corp.example", ""},
        {"a@b@corp.example", "a@b", "corp.example", ""},
    };
    for (const Case& c : cases) {
        const platform::UserInfo u = platform::userInfoForAccount(QString::fromUtf8(c.account), QStringLiteral("HOST1"));
        // The account is added to the message because EXPECT lets the loop go on, and a failure
        // must show which row it belongs to.
        EXPECT_EQ(u.userName, QString::fromUtf8(c.user)) << c.account;
        EXPECT_EQ(u.logonDomain, QString::fromUtf8(c.domain)) << c.account;
        EXPECT_EQ(u.logonServer, QString::fromUtf8(c.server)) << c.account;
    }
}

} // namespace
