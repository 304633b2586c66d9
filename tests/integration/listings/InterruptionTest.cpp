// A domain controller that goes away or stops answering in the middle of a listing: the listing
// ends without a result and never shows part of the directory.
#include "ListingsDomain.h"
#include "ManyEntries.h"
#include "tests/common/tcprelay/TcpRelay.h"
#include "tests/integration/common/TestDomainSettings.h"

#include "platform/directory/Directory.h"

#include "platform/com/ComponentRegistry.h"
#include "servercomponents/connectors/DirectoryQel.h"
#include "server/state/ServerState.h"
#include "windows/picker/results/PickerResults.h"

using listingtest::ListingsDomain;
using listingtest::setOf;

namespace {

class Interruption : public ListingsDomain, public ::testing::WithParamInterface<TcpRelay::Cut> {
protected:
    static const mvxtest::TestDomainEnv& domain() { return mvxtest::TestDomainEnv::get(); }

    // The directory in force goes through a relay in front of the given port of the server.
    void throughRelay(int port)
    {
        // On the server's own address, so its certificate still matches.
        relay = std::make_unique<TcpRelay>(domain().address, domain().address, port);
        ASSERT_TRUE(relay->start());
        platform::DirectorySettings s = mvxtest::adminSettings(domain());
        if (port == domain().gcPort)
            s.gcPort = relay->port();
        else
            s.port = relay->port();
        // Long enough for a whole listing while the other tests load the server, short enough that
        // a stalled answer ends the test quickly.
        s.timeoutSeconds = 8;
        relayed = std::make_unique<platform::Directory>(s);
        platform::setDirectory(relayed.get());
    }

    std::unique_ptr<TcpRelay> relay;
    std::unique_ptr<platform::Directory> relayed;
};

std::string cutName(const ::testing::TestParamInfo<TcpRelay::Cut>& info)
{
    return info.param == TcpRelay::Cut::Close ? "Closed" : "Stalled";
}

} // namespace

TEST_P(Interruption, ActiveDirectoryListing)
{
    const QString path = platform::AdsPath::globalCatalog(listingtest::manyEntriesOu()).toString();
    throughRelay(domain().gcPort);
    mvx::strNodeTag = path;

    // The whole listing once, to know its size on the wire.
    ASSERT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    const long long whole = relay->serverBytes();
    seedTable(QStringLiteral("earlier"));

    relayed->disconnect();
    relay->cutAfterServerBytes(whole / 3, GetParam());
    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::DirectoryFailed);
    EXPECT_EQ(column(1), QStringList{"earlier"}) << "the table is not rebuilt from part of the answer";
    EXPECT_EQ(logLinesWith({QStringLiteral("[ADSI]getADUsers"), QStringLiteral("ERROR")}).size(), 1);
}

TEST_P(Interruption, Exchange55ListingOverTheConnector)
{
    listingtest::manyEntriesOu();
    mvx::registerDirectoryConnectors();
    mvx::fExchange2000 = false;
    mvx::createQel();
    ASSERT_TRUE(mvx::objQel());
    throughRelay(domain().ldapPort);
    mvx::strServer = QStringLiteral("MAILSRV1");

    ASSERT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::Listed);
    const long long whole = relay->serverBytes();
    const qsizetype rows = tableRows().size();
    ASSERT_GT(rows, 1000);
    const QStringList tag = {QStringLiteral("[mdlQel]getNonSubscribers55"), QStringLiteral("Err.Number = ")};
    const qsizetype before = logLinesWith(tag).size();  // Long Names is refused by the table

    // The listing covers the whole server, where other tests' mail users come and go; only this
    // program's own entries are sure to be there again, so the cut falls within a third of those.
    relayed->disconnect();
    relay->cutAfterServerBytes(whole / 3 * listingtest::kManyEntries / rows, GetParam());
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::DirectoryFailed);
    EXPECT_TRUE(tableRows().isEmpty());
    const QStringList errors = logLinesWith(tag).mid(before);
    ASSERT_EQ(errors.size(), 1) << errors.join(u'\n').toStdString();
    EXPECT_TRUE(errors[0].contains(GetParam() == TcpRelay::Cut::Close ? QStringLiteral("Err.Number = -2147016646")
                                                                       : QStringLiteral("Err.Number = -2147023436")))
        << errors[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cut, Interruption, ::testing::Values(TcpRelay::Cut::Close, TcpRelay::Cut::Stall), cutName);
