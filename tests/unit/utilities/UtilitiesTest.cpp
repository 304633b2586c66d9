// Name and quoting helpers and the document opener, with the log lines they leave.
#include "platform/launcher/FakeDocumentLauncher.h"
#include "support/log/Log.h"
#include "support/process/Utilities.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Gives each test its own run log in a temporary folder, so that counts of log lines concern that
// test alone.
class UtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mvx::LogEnvironment env;
        env.programFolder = dir_.path();
        mvx::resetGLog(env);
    }
    void TearDown() override
    {
        // The log is released while its folder still exists, since dir_ is destroyed only after
        // TearDown. The launcher is shared by the process, so a fake set by a test is taken out
        // here.
        mvx::releaseGLog();
        mvx::setApplicationLauncher(nullptr);
    }

    // Lines of the run log written so far that carry every one of the given pieces.
    QStringList logLinesWith(const QStringList& pieces) const
    {
        // Reads the file anew on each call, so lines logged between two calls are included. A file
        // that cannot be opened gives an empty list, the same as no match.
        QFile f(mvx::gLog().strLogFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList hits;
        for (const QString& line : QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'))) {
            // Starts as true and is cleared by the first piece that is missing; the order of the
            // pieces within the line does not matter.
            bool all = true;
            for (const QString& p : pieces)
                all = all && line.contains(p);
            if (all)
                hits.append(line);
        }
        return hits;
    }

    QTemporaryDir dir_;
};

TEST_F(UtilitiesTest, FormatMailboxDNStringTurnsTheNameAround)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // The four parts are written in reverse order with a '/' before each. Keys keep their case,
    // and quotes are dropped, while a comma inside them stays part of the name: "J, Doe" is not
    // split. In the last case all that follows the first ",o=" is the organisation, "org,o=more".
    const Case cases[] = {
        {"cn=jdoe,cn=Recipients,ou=Site1,o=Org1", "/o=Org1/ou=Site1/cn=Recipients/cn=jdoe"},
        {"CN=a,CN=b,OU=c,O=d", "/O=d/OU=c/CN=b/CN=a"},
        {"cn=\"J, Doe\",cn=Recipients,ou=\"Site 1\",o=Org1", "/o=Org1/ou=Site 1/cn=Recipients/cn=J, Doe"},
        // ",ou=" is no ",o="; the organisation is the first ",o=" after the site.
        {"cn=x,cn=y,ou=ou=z,o=org,o=more", "/o=org,o=more/ou=ou=z/cn=y/cn=x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mvx::FormatMailboxDNString(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(UtilitiesTest, FormatMailboxDNStringOfAnotherFormIsEmptyAndLogged)
{
    const QString tag = QStringLiteral("[Utilities]FormatMailboxDNString");
    // Too short: empty without an error, and the exit line still balances the entry.
    EXPECT_EQ(mvx::FormatMailboxDNString(QStringLiteral("abc")), QString());
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
    EXPECT_EQ(logLinesWith({QStringLiteral("Exiting ") + tag}).size(), 1);

    // Each lacks something the form needs: everything after the first name, the site, the
    // organisation, or the two leading cn parts. Each gives an empty result and one error line
    // with number 5, hence the four lines below.
    const char* broken[] = {"cn=only", "cn=a,cn=b,o=d", "cn=a,cn=b,ou=c", "uid=a,ou=c,o=d"};
    for (const char* in : broken)
        EXPECT_EQ(mvx::FormatMailboxDNString(QString::fromUtf8(in)), QString()) << in;
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), tag, QStringLiteral("Err.Number = 5")}).size(), 4);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(UtilitiesTest, ParseHomeServerTakesWhatFollowsTheLastCn)
{
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"/o=Org1/ou=Site1/cn=Configuration/cn=Servers/cn=SERVER1", "SERVER1"},
        {"/o=x/cn=Servers/cn=EXCH01", "EXCH01"},
        {"/o=x/CN=Servers/CN=EXCH01", "/o=x/CN=Servers/CN=EXCH01"}, // the search is case-sensitive
        {"EXCH01", "EXCH01"},                                        // nothing to cut: unchanged
        {"", ""},
        {"/o=x/cn=", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mvx::parseHomeServer(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;

    const QString tag = QStringLiteral("[Utilities]parseHomeServer");
    // The value as it came in is logged under the method's tag, so the input can be found again
    // next to the result.
    EXPECT_EQ(logLinesWith({QStringLiteral("VerInfo"), tag,
                            QStringLiteral("Raw msExchHomeServerName = /o=x/cn=Servers/cn=EXCH01")})
                  .size(),
              1);
    const QStringList result = logLinesWith({QStringLiteral("Exchange Server = EXCH01")});
    // Two inputs give exactly EXCH01: the full path and the bare name. The upper-case path comes
    // back whole, so its line does not hold this text.
    ASSERT_EQ(result.size(), 2);
    EXPECT_TRUE(result.at(0).contains(QStringLiteral("Info")));
    // The result line is written without the method's tag, unlike the raw value before it.
    EXPECT_FALSE(result.at(0).contains(tag));
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(UtilitiesTest, QuotesAreAddedAndRemoved)
{
    EXPECT_EQ(mvx::QuoteString(QStringLiteral("a b")), QStringLiteral("\"a b\""));
    EXPECT_EQ(mvx::QuoteString(QString()), QStringLiteral("\"\""));
    // Every quote goes, the inner ones as well as the outer pair, so a quote that belongs to the
    // text does not survive a round trip.
    EXPECT_EQ(mvx::RemoveQuotes(QStringLiteral("\"a\"b\"\"")), QStringLiteral("ab"));
    EXPECT_EQ(mvx::RemoveQuotes(mvx::QuoteString(QStringLiteral("x"))), QStringLiteral("x"));
}

TEST_F(UtilitiesTest, LaunchApplicationOpensThePathAndLogsAFailure)
{
    // Shared with the application, so the test can still read what was opened and switch the fake
    // to failing after handing it over.
    auto launcher = std::make_shared<platform::FakeDocumentLauncher>();
    mvx::setApplicationLauncher(launcher);
    const QString tag = QStringLiteral("[Utilities]LaunchApplication");

    mvx::LaunchApplication(QStringLiteral("/logs/EXMERGE.LOG"));
    EXPECT_EQ(launcher->opened, QStringList{QStringLiteral("/logs/EXMERGE.LOG")});
    EXPECT_TRUE(logLinesWith({QStringLiteral("Warning")}).isEmpty());

    launcher->failing = true;
    mvx::LaunchApplication(QStringLiteral("/logs/missing.log"));
    // A failure to open is only a warning that names the path; it does not come back to the caller
    // as an exception.
    EXPECT_EQ(logLinesWith({QStringLiteral("Warning"), tag, QStringLiteral("/logs/missing.log")}).size(), 1);
    EXPECT_EQ(logLinesWith({QStringLiteral("Entering ") + tag}).size(), 2);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

} // namespace
