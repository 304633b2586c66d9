#include "DomainTest.h"
#include "tests/common/tcprelay/TcpRelay.h"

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
    Directory dir(throughRelay(2));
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

} // namespace
