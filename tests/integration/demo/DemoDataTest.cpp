// The demo's data agree with each other: after its set-up, the accounts its subscribers hold carry
// their subscriber attributes, so neither the mail-user listing nor the connector offers one of
// them as a free account.
#include "platform/database/DataSource.h"
#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/registry/PlatformSettings.h"
#include "server/adqueries/ADSI.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/qel/mdlQel.h"
#include "server/state/ServerState.h"
#include "servercomponents/connectors/DirectoryQel.h"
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

const QString kDataSource = QStringLiteral("DEMOSRV");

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
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("bash"), arguments);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("timed out: ") + QString::fromLocal8Bit(p.readAll());
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QString::fromLocal8Bit(p.readAll());
    return {};
}

class DemoData : public servertest::ServerTest {
protected:
    // One environment for the program: the set-up starts a domain controller of its own.
    static void SetUpTestSuite()
    {
        demoDir = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/mvx-demo-XXXXXX"));
        setUpFailure = run({QStringLiteral(MVX_DEMO_ENVIRONMENT), demoDir->path(), QStringLiteral(MVX_PROGRAM_FOLDER),
                            QStringLiteral("--address"), QStringLiteral("127.0.0.12")},
                           600000);
    }
    static void TearDownTestSuite()
    {
        run({QStringLiteral(MVX_TESTDOMAIN_SCRIPT), QStringLiteral("stop"), demoDir->filePath(QStringLiteral("domain"))},
            120000);
        delete demoDir;
        demoDir = nullptr;
    }

    void SetUp() override
    {
        ServerTest::SetUp();
        ASSERT_TRUE(setUpFailure.isEmpty()) << "the demo's set-up failed:\n" << setUpFailure.toStdString();
        domain = mvxtest::TestDomainEnv::load(demoDir->filePath(QStringLiteral("domain/env")));
        ASSERT_TRUE(domain.loaded()) << domain.error.toStdString();

        directory = std::make_shared<platform::Directory>(mvxtest::adminSettings(domain));
        platform::setDirectory(directory.get());
        mvx::openADConnection();

        const QString key = platform::DataSourceSettings::registryKey(kDataSource);
        setText(key, QStringLiteral("Driver"), QStringLiteral("QSQLITE"));
        setText(key, QStringLiteral("File"), demoDir->filePath(QStringLiteral("ondrel.db")));
        setText(platform::platformSettingsKey(QStringLiteral("Components")), QStringLiteral("ServerDataSource"),
                kDataSource);
        ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
        mvx::setListingStatusWindow(&status);
    }

    void TearDown() override
    {
        mvx::setListingStatusWindow(nullptr);
        mvx::gConn().close();
        mvx::closeADConnection();
        platform::setDirectory(nullptr);
        directory.reset();
        mvx::strNodeTag.clear();
        mvx::strADSearchScope = QStringLiteral("subtree");
        ServerTest::TearDown();
    }

    QSet<QString> heldDirectoryIds()
    {
        QStringList ids;
        platform::Recordset rs = mvx::gConn().query(QStringLiteral("SELECT DirectoryID FROM Subscriber"));
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            ids << rs.value(QStringLiteral("DirectoryID")).toString();
        return upper(ids);
    }

    static inline QTemporaryDir* demoDir = nullptr;
    static inline QString setUpFailure;
    mvxtest::TestDomainEnv domain;
    std::shared_ptr<platform::Directory> directory;
    mvx::FakeStatusWindow status;
};

TEST_F(DemoData, NoListedMailUserIsHeldByASubscriber)
{
    const QSet<QString> held = heldDirectoryIds();
    ASSERT_GE(held.size(), 30);

    // The mail-user grid's source: the whole domain, as the demo's first pick offers it.
    mvx::strNodeTag = platform::AdsPath::globalCatalog(domain.baseDn).toString();
    mvx::strADSearchScope = QStringLiteral("subtree");
    ASSERT_TRUE(mvx::getNonSubscribersAD());
    const QSet<QString> listed = upper(mvxtest::columnOf(mvxtest::nonSubscribersTable().rows(), 6));
    EXPECT_TRUE(listed.intersects(upper(QStringList{QStringLiteral("0158564D00000040800000000000000A")})))
        << "a free seeded mail user (ipetrov) is listed";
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
    const QSet<QString> onlyListed = QSet<QString>(listed).subtract(connector);
    EXPECT_TRUE(onlyListed.isEmpty()) << "listed but not offered by the connector: "
                                      << QStringList(onlyListed.begin(), onlyListed.end()).join(u' ').toStdString();
}

} // namespace
