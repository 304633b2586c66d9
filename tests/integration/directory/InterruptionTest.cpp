#include "DomainTest.h"
#include "tests/common/tcprelay/TcpRelay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

using namespace platform;

namespace {

// The directory reached through a relay that the test cuts.
class DirectoryInterruption : public DomainTest {
protected:
    void SetUp() override
    {
        DomainTest::SetUp();
        // On the server's own address, so its certificate still matches.
        relay = std::make_unique<TcpRelay>(domain().address, domain().address, domain().ldapPort);
        ASSERT_TRUE(relay->start());
    }
    DirectorySettings throughRelay(int timeoutSeconds) const
    {
        DirectorySettings s = adminSettings(domain());
        s.port = relay->port();
        s.timeoutSeconds = timeoutSeconds;
        return s;
    }
    // More entries than a few pages, so the cut falls inside the listing.
    QString manyEntries()
    {
        if (domain().bulkUsers > 300 && !domain().bulkOuDn.isEmpty())
            return domain().bulkOuDn;
        static QString ou;  // one per test program
        if (ou.isEmpty()) {
            ou = addOu(testOu(), QStringLiteral("Relay"));
            for (int i = 0; i < 300; ++i)
                addContact(ou, QStringLiteral("relay %1").arg(i));
        }
        return ou;
    }
    static DirectorySearch listing(const QString& dn)
    {
        DirectorySearch s;
        s.basePath = ldapPath(dn);
        s.filter = QStringLiteral("(objectCategory=person)");
        s.attributes = {QStringLiteral("cn"), QStringLiteral("objectGUID"), QStringLiteral("description")};
        s.pageSize = 20;
        return s;
    }

    std::unique_ptr<TcpRelay> relay;
};

TEST_F(DirectoryInterruption, AConnectionLostMidListingIsAnError)
{
    const QString base = manyEntries();
    Directory dir(throughRelay(20));
    // The bind happens first, so the bytes counted are those of the listing alone.
    ASSERT_TRUE(dir.rootDse().ok());
    const long long before = relay->serverBytes();
    DirectoryResult<QList<DirectoryEntry>> whole = dir.search(listing(base));
    ASSERT_TRUE(whole.ok()) << whole.status;
    ASSERT_GT(whole.value.size(), 100);
    const long long listingBytes = relay->serverBytes() - before;

    // About a third of the listing gets through, then the server is gone.
    relay->cutAfterServerBytes(listingBytes / 3, TcpRelay::Cut::Close);
    const DirectoryResult<QList<DirectoryEntry>> cut = dir.search(listing(base));
    EXPECT_FALSE(cut.ok());
    EXPECT_EQ(cut.code(), dircode::ServerDown) << cut.status;
    EXPECT_TRUE(cut.value.isEmpty());

    // The next call connects again.
    relay->heal();
    const DirectoryResult<QList<DirectoryEntry>> again = dir.search(listing(base));
    ASSERT_TRUE(again.ok()) << again.status;
    EXPECT_EQ(again.value.size(), whole.value.size());
}

TEST_F(DirectoryInterruption, AServerThatStopsAnsweringTimesOut)
{
    const QString base = manyEntries();
    // Long enough for each page while the other tests load the server, short enough that the
    // stalled answer ends the test quickly.
    Directory dir(throughRelay(8));
    ASSERT_TRUE(dir.rootDse().ok());
    const long long before = relay->serverBytes();
    DirectoryResult<QList<DirectoryEntry>> whole = dir.search(listing(base));
    ASSERT_TRUE(whole.ok()) << whole.status;
    const long long listingBytes = relay->serverBytes() - before;

    relay->cutAfterServerBytes(listingBytes / 2, TcpRelay::Cut::Stall);
    const DirectoryResult<QList<DirectoryEntry>> stalled = dir.search(listing(base));
    EXPECT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.code(), dircode::Timeout) << stalled.status;
    EXPECT_TRUE(stalled.value.isEmpty());

    relay->heal();
    const DirectoryResult<QList<DirectoryEntry>> again = dir.search(listing(base));
    ASSERT_TRUE(again.ok()) << again.status;
    EXPECT_EQ(again.value.size(), whole.value.size());
}

TEST_F(DirectoryInterruption, AServerThatNeverAnswersTimesOutAtConnect)
{
    relay->cutAfterServerBytes(0, TcpRelay::Cut::Stall);
    for (DirectoryTls tls : {DirectoryTls::StartTls, DirectoryTls::Ldaps}) {
        SCOPED_TRACE(int(tls));
        DirectorySettings s = throughRelay(2);
        s.tls = tls;
        Directory dir(s);
        const DirectoryResult<RootDse> root = dir.rootDse();
        EXPECT_FALSE(root.ok());
        EXPECT_EQ(root.code(), dircode::Timeout) << root.status;
    }
}

// A server that goes away while the program is idle: the next call writes its request to the dead
// connection and fails as a lost server, the unbind of that connection writes to it again, and the
// call after connects anew. None of it ends the program, which has not touched SIGPIPE.
TEST_F(DirectoryInterruption, AServerThatWentAwayBetweenCallsNeverEndsTheProgram)
{
    // A process of its own, started afresh as a program is, with the signal's default action.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGPIPE, SIG_DFL);
            const auto check = [](bool ok, const char* what) {
                if (!ok) {
                    std::fprintf(stderr, "%s\n", what);
                    std::_Exit(1);
                }
            };
            {
                Directory dir(throughRelay(20));  // nothing stalls here: room for a loaded server
                check(dir.rootDse().ok(), "no connection through the relay");
                DirectorySearch base;
                base.basePath = ldapPath(domain().baseDn);
                base.scope = SearchScope::Base;
                relay->closeConnections();
                const DirectoryResult<QList<DirectoryEntry>> lost = dir.search(base);
                check(!lost.ok() && lost.code() == dircode::ServerDown, "the call on the lost server did not fail as such");
                const DirectoryResult<QList<DirectoryEntry>> again = dir.search(base);
                check(again.ok() && again.value.size() == 1, "the next call did not connect again");
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
