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
#include "bench/common/BenchDomain.h"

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
#include "windows/picker/results/PickerResults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

constexpr double kGoal = 1.5;
constexpr char kProgram[] = "bench_nonsubscribers";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    int users = 20000;
    mvxbench::CommonOptions options;
    options.address = QStringLiteral("127.0.0.13");
    QList<mvxbench::Option> table = options.table();
    table.append({QStringLiteral("--users"), [&](const QString& v) { users = v.toInt(); }});
    if (!mvxbench::parseOptions(app.arguments().mid(1), table))
        return mvxbench::fail(kProgram, QStringLiteral("usage: bench_nonsubscribers [--users N] ") +
                                            mvxbench::CommonOptions::usage());
    const QString ldapsearch = mvxbench::ldapsearchProgram();
    if (ldapsearch.isEmpty())
        return mvxbench::fail(kProgram, QStringLiteral("ldapsearch is not on PATH (scripts/setup.sh installs it)"));

    QTemporaryDir dir;
    if (!dir.isValid())
        return mvxbench::fail(kProgram, QStringLiteral("no temporary folder"));
    dir.setAutoRemove(!options.keep);

    mvxbench::BenchDomain benchDomain;
    QString error;
    if (!benchDomain.open(options, dir.path(), {QStringLiteral("--users"), QString::number(users)}, &error))
        return mvxbench::fail(kProgram, error);
    const mvxtest::TestDomainEnv& domain = benchDomain.env();
    if (domain.bulkOuDn.isEmpty())
        return mvxbench::fail(kProgram, QStringLiteral("the test domain has no bulk users"));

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
    // The domain's global catalog and LDAP ports, reached by a simple bind of its administrator over StartTLS.
    platform::Directory directory(benchDomain.adminSettings());
    platform::setDirectory(&directory);
    // No connection is left to a server that is gone, whichever way the run ends.
    struct Closer {
        ~Closer()
        {
            mvx::closeADConnection();
            platform::setDirectory(nullptr);
        }
    } closer;
    mvx::strADSearchScope = QStringLiteral("subtree");
    mvx::strNodeTag = QStringLiteral("GC://") + domain.bulkOuDn;

    const QStringList attributes = mvx::adUserColumns().mid(1);  // AdsPath is made by the client
    const QStringList searchArgs =
        benchDomain.ldapsearchBind(domain.gcPort, domain.adminUpn, domain.adminPasswordFile) +
        QStringList{QStringLiteral("-b"), domain.bulkOuDn, QStringLiteral("-s"), QStringLiteral("sub"),
                    QStringLiteral("-E"), QStringLiteral("pr=10/noprompt"),
                    mvx::adUsersCommand(QString(), QString()).ldapFilter} +
        attributes;

    QElapsedTimer t;
    auto timeListing = [&]() -> double {
        mvx::openADConnection();  // a fresh connection and bind, as ldapsearch makes
        t.start();
        const bool listed = mvx::getNonSubscribersAD() == mvx::ListingResult::Listed;
        const double s = t.nsecsElapsed() / 1e9;
        if (!listed)
            return -1;
        return s;
    };
    auto timeSearch = [&]() -> double {
        const mvxbench::TimedRun run = mvxbench::runTimed(ldapsearch, searchArgs, benchDomain.ldapEnvironment());
        if (!run.ok())
            std::fprintf(stderr, "%s\n", qPrintable(run.error));
        return run.seconds;
    };

    QList<double> ratios, listingTimes, searchTimes;
    std::printf("%d mail users under %s, page size 10, %d rounds, %s build\n", domain.bulkUsers,
                qPrintable(domain.bulkOuDn), options.rounds, MVX_BUILD_TYPE);
    if (QLatin1String(MVX_BUILD_TYPE) != QLatin1String("Release"))
        std::printf("(a figure to report comes from a Release build)\n");
    std::printf("round   listing s   ldapsearch s   ratio\n");
    for (int r = 0; r < options.rounds; ++r) {
        double listing = 0, search = 0;
        if (r % 2 == 0) {
            listing = timeListing();
            search = timeSearch();
        } else {
            search = timeSearch();
            listing = timeListing();
        }
        if (listing < 0 || search < 0)
            return mvxbench::fail(kProgram, listing < 0 ? QStringLiteral("the listing failed; see the log in ") +
                                                              dir.path() + u'/' + QStringLiteral("LOGS")
                                                        : QStringLiteral("ldapsearch failed"));
        if (r == 0) {
            const qsizetype rows = mvx::gConn()
                                       .query(QStringLiteral("SELECT COUNT(*) FROM ") +
                                              mvx::gConn().dialect().tableName(mvx::NonSubscribersTable::name()))
                                       .rows()
                                       .value(0)
                                       .value(0)
                                       .toLongLong();
            if (rows != domain.bulkUsers)
                return mvxbench::fail(kProgram,
                                      QStringLiteral("the listing gave %1 rows, not %2").arg(rows).arg(domain.bulkUsers));
        }
        listingTimes << listing;
        searchTimes << search;
        ratios << listing / search;
        std::printf("%5d   %9.3f   %12.3f   %5.2f\n", r + 1, listing, search, listing / search);
        std::fflush(stdout);
    }
    const double ratio = mvxbench::median(ratios);
    std::printf("median: listing %.3f s, ldapsearch %.3f s, ratio %.2f (goal: at most %.1f) %s\n",
                mvxbench::median(listingTimes), mvxbench::median(searchTimes), ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    mvx::gConn().close();
    return ratio <= kGoal ? 0 : 1;
}
