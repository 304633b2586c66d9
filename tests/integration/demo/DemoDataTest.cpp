// The demo's data agree with each other: after its set-up, every subscriber is bound to a directory
// object of its kind that carries its subscriber attributes, also after the domain started afresh,
// so neither the mail-user listing nor the connector offers one of them as a free account.
#include "platform/database/DataSource.h"
#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "platform/registry/PlatformSettings.h"
#include "server/adqueries/ADSI.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/qel/mdlQel.h"
#include "server/state/ServerState.h"
#include "servercomponents/connectors/DirectoryQel.h"
#include "support/process/Utilities.h"
#include "support/status/FakeStatusWindow.h"
#include "tests/integration/common/TestDomainEnv.h"
#include "tests/integration/common/TestDomainSettings.h"
#include "tests/unit/qel/NonSubscribersRows.h"
#include "tests/unit/serversupport/ServerTestSupport.h"
#include "windows/picker/results/PickerResults.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

namespace {

// One name serves three places in SetUp: the registry key that holds the driver and file, the
// ServerDataSource setting, and the argument of openOndrelDB. They must stay equal.
const QString kDataSource = QStringLiteral("DEMOSRV");

// Folds the ids to upper case so that sets from the database, the grid and the connector can be
// compared whatever the case of their hex digits. Duplicates collapse, so the size of the result
// counts distinct ids: "0158564d" and "0158564D" become one entry.
QSet<QString> upper(const QStringList& ids)
{
    QSet<QString> out;
    for (const QString& id : ids)
        out.insert(id.toUpper());
    return out;
}

// Runs a script to its end; the output when it failed, else an empty text.
QString run(const QStringList& arguments, int timeoutMs)
{
    QProcess p;
    // Merged, so that readAll below also returns what the script wrote to its error channel, which
    // is where the reason for a failure usually stands.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        // kill only sends the signal. The second wait lets the process end, so that its last
        // output can be read and the QProcess is not destroyed while it still runs.
        p.waitForFinished();
        // The prefix keeps the result non-empty even when the script had printed nothing, since
        // callers take an empty text for success.
        return QStringLiteral("timed out: ") + QString::fromLocal8Bit(p.readAll());
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAll());
    return {};
}

// Splits the work in two levels. The suite runs the set-up script once into a temporary folder and
// keeps its outcome in static fields; each test then reads the domain's values from that folder,
// connects the directory and opens the demo's database, and TearDown undoes this. GoogleTest makes
// a new fixture object for each test, so only the static fields last from one test to the next.
class DemoData : public servertest::ServerTest {
protected:
    // One environment for the program: the set-up starts a domain controller of its own.
    static void SetUpTestSuite()
    {
        demoDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/mvx-demo-XXXXXX"));
        // The outcome is kept instead of asserted here, and each SetUp asserts on it, so every
        // test of the suite reports the script's output as its reason.
        setUpFailure = setUpDemo();
    }
    static void TearDownTestSuite()
    {
        // The domain must stop before the folder goes: the stop script is given the domain folder
        // inside demoDir, and deleting the QTemporaryDir removes that folder from the disk.
        stopDomain();
        delete demoDir;
        demoDir = nullptr;
    }
    // Works on the same demoDir at each call, which lets the restart test run it a second time
    // over the database that the first run left behind. The limit is ten minutes.
    static QString setUpDemo()
    {
        return run({QStringLiteral(MVX_DEMO_ENVIRONMENT), demoDir->path(), QStringLiteral(MVX_PROGRAM_FOLDER),
                    QStringLiteral("--address"), QStringLiteral("127.0.0.12")},
                   600000);
    }
    // Returns an empty text on success, as run does. The suite's end ignores the result, while the
    // restart test asserts on it before it sets the demo up again.
    static QString stopDomain()
    {
        return run({QStringLiteral(MVX_TESTDOMAIN_SCRIPT), QStringLiteral("stop"),
                    demoDir->filePath(QStringLiteral("domain"))},
                   120000);
    }

    void SetUp() override
    {
        // A failed ASSERT_ leaves SetUp at once and GoogleTest then skips the test's body, but it
        // still calls TearDown.
        ServerTest::SetUp();
        ASSERT_TRUE(setUpFailure.isEmpty()) << "the demo's set-up failed:\n" << setUpFailure.toStdString();
        // Read from the file at each SetUp, so that a domain started again during a test is used
        // with the values of its new env file.
        domain = mvxtest::TestDomainEnv::load(demoDir->filePath(QStringLiteral("domain/env")));
        ASSERT_TRUE(domain.loaded()) << domain.error.toStdString();

        // This fixture owns the directory, and setDirectory gets a plain pointer. The object must
        // therefore outlive its use by the server code, which is why TearDown passes nullptr
        // before it resets the shared_ptr.
        directory = std::make_shared<platform::Directory>(mvxtest::adminSettings(domain));
        platform::setDirectory(directory.get());
        mvx::openADConnection();

        // Driver and file are stored under the data source's name first, because openOndrelDB is
        // then given just that name and the connection.
        const QString key = platform::DataSourceSettings::registryKey(kDataSource);
        setText(key, QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
        setText(key, QStringLiteral("File"), demoDir->filePath(QStringLiteral("ondrel.db")));
        setText(platform::platformSettingsKey(QStringLiteral("Components")), QStringLiteral("ServerDataSource"),
                kDataSource);
        ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
        // The status window is a member of this fixture, so the pointer has to be withdrawn in
        // TearDown before the fixture object is destroyed.
        mvx::setListingStatusWindow(&status);
    }

    void TearDown() override
    {
        mvx::setListingStatusWindow(nullptr);
        mvx::gConn().close();
        mvx::closeADConnection();
        platform::setDirectory(nullptr);
        directory.reset();
        // Both are globals that a test may have changed for its listing. They are put back so that
        // the next test doesn't inherit its node and scope.
        mvx::strNodeTag.clear();
        mvx::strADSearchScope = QStringLiteral("subtree");
        ServerTest::TearDown();
    }

    // One subscriber as the database holds it, copied out of the recordset so that further queries
    // can run while the rows are walked. Type 1 is the Exchange subscriber, for which a user
    // object is expected; other types expect a contact.
    struct Row {
        QString objectId, directoryId, alias;
        int type = 0;
    };
    // The rows the server writes onto the directory: the listed subscribers and the built-in ones.
    QList<Row> subscriberRows()
    {
        QList<Row> rows;
        platform::Recordset rs = mvx::gConn().query(QStringLiteral(
            "SELECT SubscriberObjectID, DirectoryID, Alias, SubscriberType FROM Subscriber WHERE IsSubscriber = 1"));
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            rows << Row{rs.value(QStringLiteral("SubscriberObjectID")).toString(),
                        rs.value(QStringLiteral("DirectoryID")).toString(), rs.value(QStringLiteral("Alias")).toString(),
                        rs.value(QStringLiteral("SubscriberType")).toInt()};
        return rows;
    }

    // Each subscriber's directory id names one object of the domain, found by its objectGUID: a mail
    // user with a mailbox for an Exchange subscriber, a contact for the others, carrying the
    // subscriber's attributes; and the global list knows the subscriber by the same id.
    void expectEverySubscriberBound()
    {
        // The lower bound keeps the loop from passing on an empty or half-filled table. A failed
        // ASSERT_ in this helper ends the helper alone: the calling test is marked as failed but
        // runs on.
        const QList<Row> rows = subscriberRows();
        ASSERT_GE(rows.size(), 30);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.alias.toStdString() + " " + row.directoryId.toStdString());
            // The id is the objectGUID as hex digits in byte order, so "0158564D..." becomes the
            // bytes 01 58 56 4D and so on. 32 digits give the 16 bytes asserted below; an empty id
            // gives none and stops here, before a search is made with it.
            const QByteArray guid = QByteArray::fromHex(row.directoryId.toLatin1());
            ASSERT_EQ(guid.size(), 16);
            platform::DirectorySearch search;
            search.basePath = platform::AdsPath::ldap(domain.baseDn).toString();
            search.filter = QStringLiteral("(objectGUID=") + platform::escapeFilterBytes(guid) + u')';
            const auto found = directory->search(search);
            ASSERT_TRUE(found) << found.status.message().toStdString();
            // Zero matches mean that the id points nowhere, and several would leave open which
            // object is the subscriber's; both fail.
            ASSERT_EQ(found.value.size(), 1) << "no directory object has this id";
            const platform::DirectoryEntry& object = found.value.first();
            EXPECT_EQ(object.firstString(QStringLiteral("brantelDweloObjectId")).toUpper(), row.objectId.toUpper());
            // The directory holds the type as decimal text, so a row of type 1 must find "1".
            EXPECT_EQ(object.firstString(QStringLiteral("brantelDweloObjectType")), QString::number(row.type));
            EXPECT_FALSE(object.firstString(QStringLiteral("mailNickname")).isEmpty());
            EXPECT_FALSE(object.firstString(QStringLiteral("legacyExchangeDN")).isEmpty());
            if (row.type == 1) {
                EXPECT_EQ(object.className(), QStringLiteral("user"));
                for (const char* attribute : {"displayName", "homeMDB", "msExchHomeServerName"})
                    EXPECT_TRUE(object.has(QLatin1String(attribute))) << attribute;
            } else {
                EXPECT_EQ(object.className(), QStringLiteral("contact"));
            }
            // Looked up by object id, not by directory id, so a global row that kept an outdated
            // directory id is found and shows up as a mismatch.
            platform::Recordset global = mvx::gConn().query(
                QStringLiteral("SELECT DirectoryID FROM GlobalSubscriber WHERE SubscriberObjectID = ?"), {row.objectId});
            ASSERT_FALSE(global.eof());
            EXPECT_EQ(global.value(QStringLiteral("DirectoryID")).toString().toUpper(), row.directoryId.toUpper());
        }
    }

    // The one object of the forest with this objectGUID (32 hex digits in byte order).
    std::optional<platform::DirectoryEntry> objectById(const QString& baseDn, const QString& directoryId,
                                                       const QStringList& attributes)
    {
        const QByteArray guid = QByteArray::fromHex(directoryId.toLatin1());
        // Turns away an id of the wrong length before it becomes part of a filter. Callers get the
        // same empty optional for this, for a failed search and for no match or several.
        if (guid.size() != 16)
            return std::nullopt;
        platform::DirectorySearch search;
        search.basePath = platform::AdsPath::ldap(baseDn).toString();
        search.filter = QStringLiteral("(objectGUID=") + platform::escapeFilterBytes(guid) + u')';
        // The caller has to name each attribute that it will read from the returned entry.
        search.attributes = attributes;
        const auto found = directory->search(search);
        if (!found || found.value.size() != 1)
            return std::nullopt;
        return found.value.first();
    }

    // Takes all rows of Subscriber, without the IsSubscriber condition of subscriberRows, so an
    // account held by a row that is not flagged as a subscriber counts as held too.
    QSet<QString> heldDirectoryIds()
    {
        QStringList ids;
        platform::Recordset rs = mvx::gConn().query(QStringLiteral("SELECT DirectoryID FROM Subscriber"));
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            ids << rs.value(QStringLiteral("DirectoryID")).toString();
        return upper(ids);
    }

    static inline QTemporaryDir* demoDir = nullptr;
    // Empty after a successful set-up. The restart test keeps the result of its own run in a local
    // variable and leaves this one as it was.
    static inline QString setUpFailure;
    mvxtest::TestDomainEnv domain;
    std::shared_ptr<platform::Directory> directory;
    mvx::FakeStatusWindow status;
};

// Compares three sets of directory ids: those held in the database, those the grid lists and those
// the connector offers. Neither of the last two may overlap the first, and the listing must be
// contained in the connector's offer.
TEST_F(DemoData, NoListedMailUserIsHeldByASubscriber)
{
    expectEverySubscriberBound();
    const QSet<QString> held = heldDirectoryIds();
    // Counts distinct ids, so subscribers that shared one directory object would lower it.
    ASSERT_GE(held.size(), 30);

    // The mail-user grid's source: the whole domain, as the demo's first pick offers it.
    mvx::strNodeTag = platform::AdsPath::globalCatalog(domain.baseDn).toString();
    mvx::strADSearchScope = QStringLiteral("subtree");
    ASSERT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    // Column 6 of the listing's rows is compared as the directory id.
    const QSet<QString> listed = upper(mvxtest::columnOf(mvxtest::nonSubscribersTable().rows(), 6));
    // Without one account known to be free, an empty listing would pass the overlap checks below.
    EXPECT_TRUE(listed.intersects(upper(QStringList{QStringLiteral("0158564D00000040800000000000000A")})))
        << "a free seeded mail user (ipetrov) is listed";
    // intersect changes the set it is called on, so it works on a copy; listed is needed again for
    // the comparison with the connector.
    const QSet<QString> heldAndListed = QSet<QString>(listed).intersect(held);
    EXPECT_TRUE(heldAndListed.isEmpty()) << "listed, yet held by a subscriber: "
                                         << QStringList(heldAndListed.begin(), heldAndListed.end()).join(u' ').toStdString();

    // The connector decides by the database's directory ids; every account the listing offers is one
    // it offers too.
    mvx::DirectoryQel qel(mvx::DirectoryQel::Kind::ActiveDirectory, directory.get());
    auto users = qel.GetNonImportedUsers();
    QStringList offered;
    for (auto u = users->First(); u; u = users->Next())
        offered << u->Get(mvx::qeltag::DirectoryId).toString();
    const QSet<QString> connector = upper(offered);
    EXPECT_FALSE(connector.intersects(held));
    // Checked in one direction only. With A and B listed, a connector offering A, B and C passes;
    // with A and D listed, D remains and fails the test.
    const QSet<QString> onlyListed = QSet<QString>(listed).subtract(connector);
    EXPECT_TRUE(onlyListed.isEmpty()) << "listed but not offered by the connector: "
                                      << QStringList(onlyListed.begin(), onlyListed.end()).join(u' ').toStdString();
}

// The database's mail system is the directory's: each store row a subscriber uses names a store
// object by its objectGUID and carries its name and server, and each Exchange subscriber's server,
// store and mailbox name are its account's.
TEST_F(DemoData, MailServersStoresAndMailboxesAreTheDirectorys)
{
    // The join leaves out stores that no subscriber uses, and DISTINCT gives one row for a store
    // shared by many.
    platform::Recordset stores = mvx::gConn().query(QStringLiteral(
        "SELECT DISTINCT MailboxStore.MailboxStoreObjectId, MailboxStore.Alias, MailboxStore.DirectoryId, "
        "MailboxStore.ServerName FROM MailboxStore, Subscriber "
        "WHERE MailboxStore.MailboxStoreObjectId = Subscriber.MailboxStoreObjectId"));
    // Maps a store row's object id to the store's directory id, both in upper case. Filled while
    // the stores are checked, then used to check each subscriber's store.
    QHash<QString, QString> storeIdOfRow;
    for (stores.moveFirst(); !stores.eof(); stores.moveNext()) {
        const QString alias = stores.value(QStringLiteral("Alias")).toString();
        const QString id = stores.value(QStringLiteral("DirectoryId")).toString();
        SCOPED_TRACE(alias.toStdString() + " " + id.toStdString());
        // Stores are looked for under the configuration naming context, accounts further down
        // under the domain's own.
        const auto store = objectById(domain.configDn, id, {QStringLiteral("cn"), QStringLiteral("objectClass")});
        ASSERT_TRUE(store) << "no directory object has this id";
        EXPECT_TRUE(store->values(QStringLiteral("objectClass")).contains("msExchMDB"));
        EXPECT_EQ(alias, store->firstString(QStringLiteral("cn")));
        // The server stands three levels above the store. From CN=S,CN=G,CN=I,CN=V,... the three
        // steps leave CN=V,..., whose first name value V must equal ServerName.
        const QString server = platform::parentDn(platform::parentDn(platform::parentDn(store->distinguishedName())));
        EXPECT_EQ(stores.value(QStringLiteral("ServerName")).toString(), platform::rdnValue(platform::firstRdn(server)));
        storeIdOfRow.insert(stores.value(QStringLiteral("MailboxStoreObjectId")).toString().toUpper(), id.toUpper());
    }
    EXPECT_GE(storeIdOfRow.size(), 2) << "the subscribers use the seed's stores A, B and C";

    platform::Recordset rs = mvx::gConn().query(QStringLiteral(
        "SELECT Alias, DirectoryID, HomeServer, MailboxDN, MailboxStoreObjectId FROM Subscriber "
        "WHERE IsSubscriber = 1 AND SubscriberType = 1"));
    int exchange = 0;
    // The count goes up in the loop's head along with moveNext, and its lower bound after the loop
    // shows that the checks did run on enough rows.
    for (rs.moveFirst(); !rs.eof(); rs.moveNext(), ++exchange) {
        SCOPED_TRACE(rs.value(QStringLiteral("Alias")).toString().toStdString());
        const auto account = objectById(domain.baseDn, rs.value(QStringLiteral("DirectoryID")).toString(),
                                        {QStringLiteral("homeMDB"), QStringLiteral("msExchHomeServerName"),
                                         QStringLiteral("legacyExchangeDN")});
        ASSERT_TRUE(account);
        EXPECT_EQ(rs.value(QStringLiteral("HomeServer")).toString(),
                  mvx::parseHomeServer(account->firstString(QStringLiteral("msExchHomeServerName"))));
        EXPECT_EQ(mvx::FormatMailboxDNString(rs.value(QStringLiteral("MailboxDN")).toString()),
                  account->firstString(QStringLiteral("legacyExchangeDN")));
        // homeMDB holds the store's distinguished name, while the database refers to a store row.
        // Both are brought to the store's objectGUID: one by reading the object, the other through
        // storeIdOfRow.
        const auto home = directory->readObject(
            platform::AdsPath::ldap(account->firstString(QStringLiteral("homeMDB"))).toString(), {QStringLiteral("objectGUID")});
        ASSERT_TRUE(home);
        // A store row missing from the map yields an empty text, which does not match the GUID of
        // the object just read.
        EXPECT_EQ(storeIdOfRow.value(rs.value(QStringLiteral("MailboxStoreObjectId")).toString().toUpper()),
                  home.value.guid().toUpper());
    }
    EXPECT_GE(exchange, 15);
}

// A domain started afresh has lost the objects made for the subscribers, while the database keeps
// their ids: the next set-up binds them again, and leaves the seeded bindings as they were.
TEST_F(DemoData, EverySubscriberIsBoundAgainAfterTheDomainStartsAfresh)
{
    // Keyed by the subscriber's object id, since the directory id is the value that may change
    // when the objects are made anew.
    QHash<QString, QString> before;
    for (const Row& row : subscriberRows())
        before.insert(row.objectId, row.directoryId.toUpper());
    // Called by hand so that the database and the directory connection are closed while the
    // scripts stop and rebuild the domain. The SetUp below opens them again for the checks and for
    // GoogleTest's own TearDown at the end.
    TearDown();
    ASSERT_TRUE(stopDomain().isEmpty());
    const QString again = setUpDemo();
    ASSERT_TRUE(again.isEmpty()) << again.toStdString();
    SetUp();

    expectEverySubscriberBound();
    int kept = 0;
    for (const Row& row : subscriberRows()) {
        // These two prefixes mark the ids of seeded objects, which must be the same as before the
        // restart. Subscribers with other ids may have got new ones, and for them being bound is
        // enough.
        if (row.directoryId.toUpper().startsWith(QLatin1String("0158564D")) ||
            row.directoryId.toUpper().startsWith(QLatin1String("0258564D"))) {
            EXPECT_EQ(row.directoryId.toUpper(), before.value(row.objectId)) << row.alias.toStdString();
            ++kept;
        }
    }
    // Guards against a loop in which no id had a seeded prefix, so that nothing was compared.
    EXPECT_GE(kept, 21) << "subscribers bound to seeded objects";
}

} // namespace
