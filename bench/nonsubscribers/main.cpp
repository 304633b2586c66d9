// Lists the mail users of a test domain with 20,000 of them into "#NonSubscribers" through the
// Active Directory listing, and times it against ldapsearch paging the same filter and attributes
// from the same global catalog in the same run.
//
//   bench_nonsubscribers [--users N] [--rounds R] [--address 127.0.0.x] [--env FILE] [--keep]
//
// Without --env it starts its own test domain (scripts/testdomain/testdomain.sh, --users N) in a
// temporary folder and stops it at the end (--keep leaves it running). Each round runs both sides,
// alternating which goes first; the listing reopens its connection every round, as ldapsearch
// connects and binds every run. The figure is the median of the rounds' ratios. Goal: at most 1.5.
#include "platform/database/DataSource.h"
#include "platform/database/DbConnection.h"
#include "platform/directory/Directory.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "server/adqueries/ADSI.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/qel/NonSubscribersTable.h"
#include "server/qel/mdlQel.h"
#include "server/state/ServerState.h"
#include "support/log/Log.h"
#include "support/status/FakeStatusWindow.h"
#include "tests/integration/common/TestDomainEnv.h"
#include "windows/picker/results/PickerResults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr double kGoal = 1.5;

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    if (v.isEmpty())
        return 0;
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int fail(const QString& why)
{
    std::fprintf(stderr, "bench_nonsubscribers: %s\n", qPrintable(why));
    return 2;
}

bool runScript(const QStringList& args, QString* output)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(MVX_SOURCE_DIR "/scripts/testdomain/testdomain.sh"), args);
    if (!p.waitForStarted())
        return false;
    p.waitForFinished(-1);
    if (output)
        *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The domain's global catalog and LDAP ports, reached by a simple bind of its administrator over StartTLS.
void useDirectory(const mvxtest::TestDomainEnv& domain)
{
    platform::DirectorySettings s;
    s.server = domain.address;
    s.port = domain.ldapPort;
    s.gcPort = domain.gcPort;
    s.tls = platform::DirectoryTls::StartTls;
    s.caCertFile = domain.caCert;
    s.bindMode = platform::DirectoryBindMode::Simple;
    s.bindUser = domain.adminUpn;
    s.passwordFile = domain.adminPasswordFile;
    s.timeoutSeconds = 60;
    static std::unique_ptr<platform::Directory> directory;
    directory = std::make_unique<platform::Directory>(s);
    platform::setDirectory(directory.get());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    int users = 20000;
    int rounds = 5;
    QString address = QStringLiteral("127.0.0.13");
    QString envFile;
    bool keep = false;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--users") && hasValue)
            users = args[++i].toInt();
        else if (a == QLatin1String("--rounds") && hasValue)
            rounds = qMax(1, args[++i].toInt());
        else if (a == QLatin1String("--address") && hasValue)
            address = args[++i];
        else if (a == QLatin1String("--env") && hasValue)
            envFile = args[++i];
        else if (a == QLatin1String("--keep"))
            keep = true;
        else
            return fail(QStringLiteral(
                "usage: bench_nonsubscribers [--users N] [--rounds R] [--address 127.0.0.x] [--env FILE] [--keep]"));
    }
    const QString ldapsearch = QStandardPaths::findExecutable(QStringLiteral("ldapsearch"));
    if (ldapsearch.isEmpty())
        return fail(QStringLiteral("ldapsearch is not on PATH (scripts/setup.sh installs it)"));

    QTemporaryDir dir;
    if (!dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    dir.setAutoRemove(!keep);

    QElapsedTimer t;
    const QString domainDir = dir.filePath(QStringLiteral("domain"));
    const bool ownDomain = envFile.isEmpty();
    if (ownDomain) {
        t.start();
        QString out;
        if (!runScript({QStringLiteral("start"), domainDir, QStringLiteral("--address"), address, QStringLiteral("--users"),
                        QString::number(users)},
                       &out))
            return fail(QStringLiteral("the test domain did not start:\n") + out);
        std::printf("test domain started in %.1f s\n", t.elapsed() / 1000.0);
        envFile = domainDir + QStringLiteral("/env");
    }
    auto stopDomain = [&] {
        mvx::closeADConnection();  // no connection is left to a server that is gone
        if (ownDomain && !keep)
            runScript({QStringLiteral("stop"), domainDir}, nullptr);
    };
    const mvxtest::TestDomainEnv domain = mvxtest::TestDomainEnv::load(envFile);
    if (!domain.loaded() || domain.bulkOuDn.isEmpty()) {
        stopDomain();
        return fail(QStringLiteral("the test domain has no bulk users (") + domain.error + u')');
    }

    // Everything the listing writes stays in the temporary folder: its log, its registry, its database.
    platform::MemoryRegistryStore registry;
    platform::setRegistry(&registry);
    mvx::LogEnvironment logEnv;
    logEnv.programFolder = dir.path();
    mvx::resetGLog(logEnv);
    platform::DataSourceSettings db;
    db.driver = QStringLiteral("QSQLITE");
    db.file = dir.filePath(QStringLiteral("ondrel.db"));
    db.createFile = true;
    mvx::gConn().open(db, QStringLiteral("OndrelDb"));
    mvx::FakeStatusWindow status;
    mvx::setListingStatusWindow(&status);
    useDirectory(domain);
    mvx::strADSearchScope = QStringLiteral("subtree");
    mvx::strNodeTag = QStringLiteral("GC://") + domain.bulkOuDn;

    const QStringList attributes = mvx::adUserColumns().mid(1);  // AdsPath is made by the client
    const QStringList searchArgs = QStringList{QStringLiteral("-LLL"),
                                               QStringLiteral("-ZZ"),
                                               QStringLiteral("-H"),
                                               QStringLiteral("ldap://%1:%2").arg(domain.address).arg(domain.gcPort),
                                               QStringLiteral("-x"),
                                               QStringLiteral("-D"),
                                               domain.adminUpn,
                                               QStringLiteral("-y"),
                                               domain.adminPasswordFile,
                                               QStringLiteral("-b"),
                                               domain.bulkOuDn,
                                               QStringLiteral("-s"),
                                               QStringLiteral("sub"),
                                               QStringLiteral("-E"),
                                               QStringLiteral("pr=10/noprompt"),
                                               mvx::adUsersCommand(QString(), QString()).ldapFilter} +
                                   attributes;

    auto timeListing = [&]() -> double {
        mvx::openADConnection();  // a fresh connection and bind, as ldapsearch makes
        t.start();
        const bool listed = mvx::getNonSubscribersAD();
        const double s = t.nsecsElapsed() / 1e9;
        if (!listed)
            return -1;
        return s;
    };
    auto timeSearch = [&]() -> double {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LDAPTLS_CACERT"), domain.caCert);
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        t.start();
        p.start(ldapsearch, searchArgs);
        p.waitForFinished(-1);
        const double s = t.nsecsElapsed() / 1e9;
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s\n", p.readAllStandardError().constData());
            return -1;
        }
        return s;
    };

    QList<double> ratios, listingTimes, searchTimes;
    std::printf("%d mail users under %s, page size 10, %d rounds, %s build\n", domain.bulkUsers,
                qPrintable(domain.bulkOuDn), rounds, MVX_BUILD_TYPE);
    if (QLatin1String(MVX_BUILD_TYPE) != QLatin1String("Release"))
        std::printf("(a figure to report comes from a Release build)\n");
    std::printf("round   listing s   ldapsearch s   ratio\n");
    for (int r = 0; r < rounds; ++r) {
        double listing = 0, search = 0;
        if (r % 2 == 0) {
            listing = timeListing();
            search = timeSearch();
        } else {
            search = timeSearch();
            listing = timeListing();
        }
        if (listing < 0 || search < 0) {
            stopDomain();
            return fail(listing < 0 ? QStringLiteral("the listing failed; see the log in ") + dir.path() + u'/' + QStringLiteral("LOGS")
                                    : QStringLiteral("ldapsearch failed"));
        }
        if (r == 0) {
            const qsizetype rows = mvx::gConn()
                                       .query(QStringLiteral("SELECT COUNT(*) FROM ") +
                                              mvx::gConn().dialect().tableName(mvx::NonSubscribersTable::name()))
                                       .rows()
                                       .value(0)
                                       .value(0)
                                       .toLongLong();
            if (rows != domain.bulkUsers) {
                stopDomain();
                return fail(QStringLiteral("the listing gave %1 rows, not %2").arg(rows).arg(domain.bulkUsers));
            }
        }
        listingTimes << listing;
        searchTimes << search;
        ratios << listing / search;
        std::printf("%5d   %9.3f   %12.3f   %5.2f\n", r + 1, listing, search, listing / search);
        std::fflush(stdout);
    }
    const double ratio = median(ratios);
    std::printf("median: listing %.3f s, ldapsearch %.3f s, ratio %.2f (goal: at most %.1f) %s\n", median(listingTimes),
                median(searchTimes), ratio, kGoal, ratio <= kGoal ? "met" : "MISSED");
    mvx::gConn().close();
    stopDomain();
    return ratio <= kGoal ? 0 : 1;
}
