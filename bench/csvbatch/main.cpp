// Times a CSV batch of 500 pairs through the real CSV window and the real batch, offscreen, against
// the least the raw tools need for the same work in the same run.
//
//   bench_csvbatch [--subscribers N] [--rounds R] [--address 127.0.0.x] [--env FILE] [--keep]
//
// Without --env it starts its own test domain with N free mail users (OU=Bulk Users) in a temporary
// folder and stops it at the end. The server database holds N Exchange subscribers, each bound to an
// account of its own in OU=Bench Subscribers and written onto it (mvx-demoaccounts, mvx-dbsync, as
// the demo's set-up does). Movarex's Main runs in this process on a registry file of the folder
// (merging off, the other options at their defaults); the picker is answered with the domain.
//
// Each round loads a CSV file of the N pairs and migrates them; the rounds go back and forth (the
// subscribers onto the free users, then back onto their own accounts, which the first round left
// free). Per round:
//   - Load: cmdLoad_Click, the file read and every row verified. Its floor: the two searches and the
//     read of the mail user's object of each row by one ldapsearch -f over one connection, and the
//     row's three queries (two counts and the lookup) by one sqlite3 process.
//   - Migrate: cmdMigrate_Click up to "Migrate Complete!"; the closing refresh with its full
//     synchronisation is timed apart. Its floor: each row's two database writes, one transaction a
//     row, by one sqlite3 process (on a copy of the database), and each row's two directory writes
//     (the subscriber's values onto the new account, the old one stripped) by one ldapmodify over one
//     connection (undone afterwards, untimed).
// Every row must be migrated. Prints milliseconds per row and the ratios; the medians of the rounds
// must be at most 3.
#include "bench/common/BenchDomain.h"

#include "platform/app/ProgramInfo.h"
#include "platform/database/DbConnection.h"
#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "platform/registry/FileRegistryStore.h"
#include "platform/security/Guid.h"
#include "platform/text/Ansi.h"
#include "server/adqueries/ADSI.h"
#include "server/database/mdlOndrelDatabase.h"
#include "servercomponents/serverdb/SampleData.h"
#include "windows/picker/results/PickerResults.h"
#include "windows/csv/CsvGridModel.h"
#include "windows/csv/CsvRowVerifier.h"
#include "windows/csv/frmCSVMigrate.h"
#include "windows/frmmain/frmMain.h"
#include "windows/startup/ProgramServices.h"
#include "windows/startup/modMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

namespace {

// Both the printed verdict and the exit code compare with <=, so a median of exactly 3.0 meets the
// goal.
constexpr double kGoal = 3.0;
constexpr char kProgram[] = "bench_csvbatch";

// One account of the directory as the pairs use it.
struct Account {
    // guid is hex text in the form guidToByteOrderHex gives, the form the database's DirectoryID
    // is compared with. It is empty when the entry has no readable objectGUID.
    QString dn, nickname, displayName, givenName, surname, guid;
};

// One subscriber of the server database.
struct Subscriber {
    QString objectId, callHandlerId, extension;
};

// One row of a round: the subscriber, the account it is on and the one it moves to.
struct Pair {
    Subscriber subscriber;
    Account from, to;
};

// The statements reach sqlite3 as plain text without bound parameters, so a quote inside a value
// is doubled: O'Brien becomes 'O''Brien'.
QString sqlText(const QString& value)
{
    QString v = value;
    return u'\'' + v.replace(u'\'', QStringLiteral("''")) + u'\'';
}

// Fills the question marks from left to right, one per value, each quoted by sqlText. "Alias = ?"
// with the value abc becomes "Alias = 'abc'". The query must hold at least as many question marks
// as there are values.
QString withValues(QString query, const QStringList& values)
{
    for (const QString& v : values)
        query.replace(query.indexOf(u'?'), 1, sqlText(v));
    return query;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short write counts as a failure. flush() is part of the result because QFile buffers, and
    // an error such as a full disk might otherwise show only when the file closes.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

// Answers the program's modal dialogs: the picker with the domain, "Migrate Complete!" with OK (its
// time noted), anything else with Cancel (noted as unexpected).
class DialogAnswerer : public QObject {
public:
    // Started once by main() and not restarted after that. The start of a batch and the moment of
    // its final message are both read from it, so they can be subtracted.
    QElapsedTimer clock;
    // Stays at -1 until the message appears. main() sets it back before each batch, so a value
    // from the round before cannot pass for this one's.
    qint64 completeShownNs = -1;
    QStringList unexpected;

protected:
    // Installed on the application, so it sees the events of all its objects, in the thread that
    // runs them. It returns false on every path, so the dialogs still receive their own show
    // event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        // Child widgets get show events too. Only a modal window waits for an answer, so the rest
        // is left alone.
        if (!w->isWindow() || !w->isModal())
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(w)) {
            // The time is taken as the message is shown, not when it is answered, so neither the
            // click nor the work that follows it counts as migration.
            const bool complete = box->text().contains(QLatin1String("Migrate Complete!"));
            if (complete)
                completeShownNs = clock.nsecsElapsed();
            else
                unexpected << box->text();
            // The show event comes while the dialog is still being opened. The zero timer puts the
            // click off until events are processed again, when a dialog in exec() is running its
            // own loop and can be closed. With box as the context, the call is dropped if the box
            // is gone by then.
            QTimer::singleShot(0, box, [box, complete] {
                if (QAbstractButton* b = box->button(complete ? QMessageBox::Ok : QMessageBox::Cancel))
                    b->click();
                else
                    box->reject();
            });
        } else if (w->objectName() == QLatin1String("dlgDomainServerPicker")) {
            QTimer::singleShot(0, w, [w] { pickDomain(w); });
        }
        return false;
    }

private:
    // Chooses the first top-level entry with a simulated mouse click, so the picker's own click
    // handling runs as it does for a user, and then presses OK. With an empty tree it goes
    // straight to OK.
    static void pickDomain(QWidget* picker)
    {
        auto* tree = picker->findChild<QTreeWidget*>(QStringLiteral("treeviewAD"));
        if (tree && tree->topLevelItemCount() > 0) {
            // The rectangle is in viewport coordinates, and item views take their mouse events on
            // the viewport, so the click below is sent there and not to the tree itself.
            const QRect r = tree->visualItemRect(tree->topLevelItem(0));
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
        }
        // The ampersand that marks a shortcut key is taken out before comparing, so "&OK" matches
        // as well as "OK".
        for (QPushButton* b : picker->findChildren<QPushButton*>())
            if (b->text().remove(u'&') == QLatin1String("OK")) {
                b->click();
                return;
            }
    }
};

// Keeps the event loop turning while it waits, as the timers, the dialog answers and the program's
// own work depend on it. The condition is tested first, so one that already holds returns at once.
// The limit is looked at only between two passes, so one long handler can overrun it.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Sets error only on failure and otherwise leaves it alone, so a caller can list several units and
// look at the text once afterwards.
QList<Account> readAccounts(platform::Directory& directory, const QString& unitDn, QString* error)
{
    platform::DirectorySearch search;
    search.basePath = platform::AdsPath::ldap(unitDn).toString();
    search.filter = QStringLiteral("(&(mailNickname=*)(objectCategory=person))");
    search.attributes = {QStringLiteral("distinguishedName"), QStringLiteral("mailNickname"), QStringLiteral("displayName"),
                         QStringLiteral("givenName"), QStringLiteral("sn"), QStringLiteral("objectGUID")};
    auto found = directory.search(search);
    if (!found) {
        *error = QStringLiteral("listing ") + unitDn + QStringLiteral(": ") + found.status.message();
        return {};
    }
    QList<Account> accounts;
    for (const platform::DirectoryEntry& e : found.value) {
        const auto guid = platform::Guid::fromBytes(e.firstValue(QStringLiteral("objectGUID")));
        accounts << Account{e.firstString(QStringLiteral("distinguishedName")), e.firstString(QStringLiteral("mailNickname")),
                            e.firstString(QStringLiteral("displayName")), e.firstString(QStringLiteral("givenName")),
                            e.firstString(QStringLiteral("sn")), guid ? platform::guidToByteOrderHex(*guid) : QString()};
    }
    // A directory promises no order for its results. Sorting by nickname makes the pairing by
    // position the same from run to run.
    std::sort(accounts.begin(), accounts.end(), [](const Account& a, const Account& b) { return a.nickname < b.nickname; });
    return accounts;
}

// The files of one round, and the checks after it.
class Round {
public:
    Round(const QList<Pair>& pairs, const QString& folder, const QString& locationId)
        : pairs_(pairs), folder_(folder), locationId_(locationId)
    {
    }

    QString csvPath() const { return folder_ + QStringLiteral("/pairs.csv"); }
    QString loadSearchesPath() const { return folder_ + QStringLiteral("/load-searches.txt"); }
    QString loadQueriesPath() const { return folder_ + QStringLiteral("/load-queries.sql"); }
    QString moveSqlPath() const { return folder_ + QStringLiteral("/move.sql"); }
    QString moveLdifPath() const { return folder_ + QStringLiteral("/move.ldif"); }
    QString undoLdifPath() const { return folder_ + QStringLiteral("/undo.ldif"); }

    // Prepares everything the round needs before any clock runs: the CSV file for the program and
    // the five input files for the raw tools, all from the same pairs, so both sides do the same
    // rows.
    bool write() const
    {
        QDir().mkpath(folder_);
        QString csv = QStringLiteral("ondrel_alias,mail_alias\r\n");
        QString searches, queries, sql, move, undo;
        for (const Pair& p : pairs_) {
            // The first column is the alias the subscriber has now, the second that of the account
            // it moves to. The backward rounds work because the round before has given the
            // subscriber exactly that alias.
            csv += p.from.nickname + u',' + p.to.nickname + QStringLiteral("\r\n");
            // What verifying a row asks: the mail user found twice, its object read once; the
            // subscriber counted, the mail alias counted, the subscriber looked up.
            const QString mail = QStringLiteral("&(mailNickname=") + platform::escapeFilterValue(p.to.nickname) +
                                 QStringLiteral(")(objectCategory=person)\n");
            // The lines leave out the outer parentheses because main() passes "(%s)" as the
            // pattern. For nickname ab the line "&(mailNickname=ab)(objectCategory=person)" is
            // sent as "(&(mailNickname=ab)(objectCategory=person))". Values are escaped, since a
            // parenthesis or asterisk would change the filter.
            searches += mail + mail + QStringLiteral("distinguishedName=") + platform::escapeFilterValue(p.to.dn) + u'\n';
            // The same count query is used twice, first with the subscriber's alias and then with
            // the mail user's. The lookup takes the subscriber's alias again.
            queries += withValues(mvx::CsvRowVerifier::subscriberCountQuery(), {p.from.nickname}) + QStringLiteral(";\n") +
                       withValues(mvx::CsvRowVerifier::subscriberCountQuery(), {p.to.nickname}) + QStringLiteral(";\n") +
                       withValues(mvx::CsvRowVerifier::subscriberLookupQuery(), {p.from.nickname}) + QStringLiteral(";\n");
            // The move: both rows in one transaction.
            sql += QStringLiteral("BEGIN;\nUPDATE Subscriber SET DirectoryID = %1, Alias = %2, FirstName = %3, LastName = %4, "
                                  "DisplayName = %5, LocationObjectId = %6, RemoteAddress = '', SubscriberType = 1 "
                                  "WHERE SubscriberObjectID = %7;\nUPDATE CallHandler SET Alias = %8 WHERE "
                                  "CallHandlerObjectID = %9;\nCOMMIT;\n")
                       .arg(sqlText(p.to.guid), sqlText(p.to.nickname), sqlText(p.to.givenName), sqlText(p.to.surname),
                            sqlText(p.to.displayName), sqlText(locationId_), sqlText(p.subscriber.objectId),
                            sqlText(QStringLiteral("ch_") + p.to.nickname), sqlText(p.subscriber.callHandlerId));
            // undo is move with the two accounts exchanged: the old account gets the subscriber's
            // four values back and the new one loses them. Run after move, it puts the directory
            // back to where Migrate has to start.
            move += onto(p.to.dn, p.subscriber) + stripped(p.from.dn);
            undo += onto(p.from.dn, p.subscriber) + stripped(p.to.dn);
        }
        return writeFile(csvPath(), platform::toAnsi(csv)) && writeFile(loadSearchesPath(), searches.toUtf8()) &&
               writeFile(loadQueriesPath(), queries.toUtf8()) && writeFile(moveSqlPath(), sql.toUtf8()) &&
               writeFile(moveLdifPath(), move.toUtf8()) && writeFile(undoLdifPath(), undo.toUtf8());
    }

    // Every subscriber now names its new account, in the database.
    QString checkMoved(platform::DbConnection& db) const
    {
        // Counts every row that is wrong but names only the first. If the second and fifth pairs
        // failed, the text would say 2 rows and give the second pair. An empty string means that
        // all of them moved.
        int wrong = 0;
        QString first;
        for (const Pair& p : pairs_) {
            platform::Recordset rs = db.query(
                QStringLiteral("SELECT S.Alias, S.DirectoryID, C.Alias FROM Subscriber S JOIN CallHandler C ON "
                               "C.CallHandlerObjectID = S.CallHandlerObjectID WHERE S.SubscriberObjectID = ?"),
                {p.subscriber.objectId});
            // A subscriber that is no longer there gives eof and so counts as not migrated. The
            // GUID is compared without regard to case, and the call handler must carry the new
            // alias behind "ch_", as the raw statements write it.
            const bool moved = !rs.eof() && rs.value(0).toString() == p.to.nickname &&
                               rs.value(1).toString().compare(p.to.guid, Qt::CaseInsensitive) == 0 &&
                               rs.value(2).toString() == QStringLiteral("ch_") + p.to.nickname;
            // The && keeps wrong from being counted up for a row that did move; the old value 0
            // marks the first failure.
            if (!moved && wrong++ == 0)
                first = p.from.nickname + QStringLiteral(" -> ") + p.to.nickname;
        }
        return wrong ? QStringLiteral("%1 of %2 rows were not migrated (first: %3)").arg(wrong).arg(pairs_.size()).arg(first)
                     : QString();
    }

private:
    QString onto(const QString& dn, const Subscriber& s) const
    {
        // One LDIF record with four replacements. The blank line at its end separates it from the
        // next, so records can simply be joined. All values go in with a single arg() call, so a
        // percent sign followed by a digit in one of them is not taken for a placeholder.
        return QStringLiteral("dn: %1\nchangetype: modify\nreplace: brantelDweloDtmfId\nbrantelDweloDtmfId: %2\n-\n"
                              "replace: brantelDweloObjectType\nbrantelDweloObjectType: 1\n-\n"
                              "replace: brantelDweloUMLocationObjectId\nbrantelDweloUMLocationObjectId: %3\n-\n"
                              "replace: brantelDweloObjectId\nbrantelDweloObjectId: %4\n-\n\n")
            .arg(dn, s.extension, locationId_, s.objectId);
    }
    static QString stripped(const QString& dn)
    {
        // A replace without a value removes the attribute and also succeeds when it is not there,
        // whereas a delete would fail on a missing one.
        return QStringLiteral("dn: %1\nchangetype: modify\nreplace: brantelDweloDtmfId\n-\nreplace: brantelDweloObjectType\n-\n"
                              "replace: brantelDweloUMLocationObjectId\n-\nreplace: brantelDweloObjectId\n-\n\n")
            .arg(dn);
    }

    QList<Pair> pairs_;
    QString folder_;
    QString locationId_;
};

void openSqlite(platform::DbConnection& db, const QString& file)
{
    platform::DataSourceSettings s;
    s.driver = QStringLiteral("QSQLITE");
    s.file = file;
    db.open(s, QString());
}

// For the untimed set-up steps: the output is kept for the error message. A crash gives -1, so a
// caller's test for non-zero covers it.
int runTool(const QString& program, const QStringList& args, const QProcessEnvironment& env, QString* output)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(-1);
    *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication reads this when it is constructed, so it has to be set before. A value already
    // in the environment is kept, which allows watching a run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    if (!dir.isValid())
        return mvxbench::fail(kProgram, QStringLiteral("no temporary folder"));
    // The program's single-instance lock stays in this run's folder, apart from any Movarex running.
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    // The XDG rules want a runtime folder that only its owner can enter.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    const QString registryFile = dir.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg"));
    // The variable is set here, but the file itself is written further down, before the helper
    // tools and Main() need it.
    qputenv("MOVAREX_REGISTRY", QFile::encodeName(registryFile));
    QApplication app(argc, argv);

    int count = 500;
    mvxbench::CommonOptions options;
    // Set before the command line is parsed, so --rounds and --address still override these.
    options.rounds = 3;
    options.address = QStringLiteral("127.0.0.15");
    QList<mvxbench::Option> table = options.table();
    // Holds count by reference, as the common handlers hold options, so both must stay alive until
    // parsing is done. A value that is no number gives 1 subscriber.
    table.append({QStringLiteral("--subscribers"), [&](const QString& v) { count = qMax(1, v.toInt()); }});
    if (!mvxbench::parseOptions(app.arguments().mid(1), table))
        return mvxbench::fail(kProgram, QStringLiteral("usage: bench_csvbatch [--subscribers N] ") +
                                            mvxbench::CommonOptions::usage());
    // Until this point the folder is removed on every return; after it, --keep leaves the folder
    // behind even when the run fails.
    dir.setAutoRemove(!options.keep);
    const QString ldapsearch = mvxbench::ldapsearchProgram();
    const QString ldapmodify = QStandardPaths::findExecutable(QStringLiteral("ldapmodify"));
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    // All the tools are looked for before the domain is started, so a missing one is reported at
    // once and not after a long set-up.
    if (ldapsearch.isEmpty() || ldapmodify.isEmpty() || sqlite3.isEmpty())
        return mvxbench::fail(kProgram, QStringLiteral("ldapsearch, ldapmodify and sqlite3 must be on PATH (scripts/setup.sh)"));
    const QString bin = QCoreApplication::applicationDirPath();
    for (const char* tool : {"mvx-demoaccounts", "mvx-dbsync"})
        if (!QFileInfo(bin + u'/' + QLatin1String(tool)).isExecutable())
            return mvxbench::fail(kProgram, QStringLiteral("no %1 beside this program").arg(QLatin1String(tool)));

    // Declared after dir and therefore destroyed before it. On an early return the domain is
    // stopped while its folder still exists, and only then is the folder removed.
    mvxbench::BenchDomain domain;
    QString error;
    if (!domain.open(options, dir.path(), {QStringLiteral("--users"), QString::number(count)}, &error))
        return mvxbench::fail(kProgram, error);
    const mvxtest::TestDomainEnv& env = domain.env();
    // The count is passed on only when a domain is started here. One named by --env may have fewer
    // free users, and each pair needs one of its own.
    if (env.bulkUsers < count || env.bulkOuDn.isEmpty())
        return mvxbench::fail(kProgram, QStringLiteral("the test domain has %1 free mail users, not %2").arg(env.bulkUsers).arg(count));

    // The registry: the server (4.0(4) on Exchange 2000/2003), its database and directory, merging off.
    const QString database = dir.filePath(QStringLiteral("ondrel.db"));
    const QString exchange = dir.filePath(QStringLiteral("exchsrvr"));
    QDir().mkpath(exchange + QStringLiteral("/Bin"));
    {
        if (!mvxbench::writeDirectoryRegistry(registryFile, domain.adminSettings()))
            return mvxbench::fail(kProgram, QStringLiteral("cannot write ") + registryFile);
        // A store of its own for the remaining values; writeDirectoryRegistry has finished with
        // the file by now. The block ends this one before the helper tools and Main() use the
        // file.
        platform::FileRegistryStore store(registryFile);
        using platform::RegistryValue;
        const QList<std::tuple<QString, QString, RegistryValue>> values = {
            {QStringLiteral("Software\\Telvanor"), QStringLiteral("Version Number"), RegistryValue::fromDword(0x00040000)},
            {QStringLiteral("Software\\Telvanor"), QStringLiteral("Build Number"), RegistryValue::fromDword(0x00040000)},
            {QStringLiteral("SOFTWARE\\Telvanor\\SystemParameters\\1.0"), QStringLiteral("QelProgID"),
             RegistryValue::fromText(QStringLiteral("TlQelADSvr.TlQelAD.1"))},
            {QStringLiteral("Software\\Microsoft\\Exchange\\Setup"), QStringLiteral("ExchangeServerAdmin"),
             RegistryValue::fromText(exchange)},
            {QStringLiteral("SOFTWARE\\Movarex Platform\\Database\\Default"), QStringLiteral("Driver"),
             RegistryValue::fromText(QStringLiteral("QSQLITE"))},
            {QStringLiteral("SOFTWARE\\Movarex Platform\\Database\\Default"), QStringLiteral("File"), RegistryValue::fromText(database)},
            {QStringLiteral("Software\\Telvanor\\Movarex"), QStringLiteral("Merge Messages"), RegistryValue::fromDword(0)},
        };
        // Some keys appear more than once in the list, so the loop depends on createKey giving Ok
        // for a key that already exists.
        for (const auto& [key, name, value] : values)
            if (store.createKey(key, nullptr) != platform::RegStatus::Ok ||
                store.writeValue(key, name, value) != platform::RegStatus::Ok)
                return mvxbench::fail(kProgram, QStringLiteral("cannot write ") + registryFile);
    }

    // The server database: N Exchange subscribers, each bound to an account of its own, written onto it.
    QElapsedTimer t;
    // Runs over the database creation and both helper tools for the set-up line below. The rounds
    // restart the same timer for each load.
    t.start();
    mvx::SampleOptions sampleOptions;
    sampleOptions.subscribers = count;
    const mvx::SampleSummary sample = mvx::createServerDatabase(database, mvx::SchemaGeneration::New, sampleOptions);
    // Every later step counts on exactly this many aliases: the pairs, the grid's row check and
    // the times per row.
    if (sample.listedAliases.size() != count)
        return mvxbench::fail(kProgram, QStringLiteral("the sample database lists %1 subscribers").arg(sample.listedAliases.size()));
    {
        platform::DbConnection db;
        openSqlite(db, database);
        QStringList placeholders;
        QVariantList aliases;
        // Builds one question mark per alias, so three aliases give "IN (?,?,?)", with the aliases
        // bound in the same order.
        for (const QString& a : sample.listedAliases) {
            placeholders << QStringLiteral("?");
            aliases << a;
        }
        // Makes every listed subscriber type 1 without a remote address, the state the helper
        // tools and the batch then start from.
        db.execute(QStringLiteral("UPDATE Subscriber SET SubscriberType = 1, RemoteAddress = NULL WHERE Alias IN (") +
                       placeholders.join(u',') + u')',
                   aliases);
    }
    const QString unit = QStringLiteral("OU=Bench Subscribers,") + env.baseDn;
    // Points the helper tools at the same registry file as Main(), so they work on the same
    // database and directory.
    const QProcessEnvironment toolEnv = [&] {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("MOVAREX_REGISTRY"), registryFile);
        return e;
    }();
    QString out;
    // The accounts come first, since mvx-dbsync writes the subscribers onto them. The || skips the
    // second tool when the first fails, so out holds the output of the one that went wrong.
    if (runTool(bin + QStringLiteral("/mvx-demoaccounts"),
                {QStringLiteral("--unit"), unit, QStringLiteral("--store"), env.value(QStringLiteral("STORE_A_DN")),
                 QStringLiteral("--server"), env.value(QStringLiteral("SERVER1_DN"))},
                toolEnv, &out) != 0 ||
        runTool(bin + QStringLiteral("/mvx-dbsync"), {}, toolEnv, &out) != 0)
        return mvxbench::fail(kProgram, QStringLiteral("the subscribers could not be bound to accounts: ") + out);
    std::printf("%d subscribers bound to accounts in %s and written onto them (%.1f s)\n", count, qPrintable(unit),
                t.elapsed() / 1000.0);

    // The pairs: each subscriber's own account and a free mail user.
    QList<Pair> forward, backward;
    {
        platform::Directory admin(domain.adminSettings());
        const QList<Account> own = readAccounts(admin, unit, &error);
        const QList<Account> bulk = readAccounts(admin, env.bulkOuDn, &error);
        // One test serves both listings, as readAccounts touches error only when it fails.
        if (!error.isEmpty())
            return mvxbench::fail(kProgram, error);
        // Both sides are turned to upper case, so hex digits written differently in the database
        // and by guidToByteOrderHex still match.
        QHash<QString, Account> byGuid;
        for (const Account& a : own)
            byGuid.insert(a.guid.toUpper(), a);
        platform::DbConnection db;
        openSqlite(db, database);
        int i = 0;
        for (const QString& alias : sample.listedAliases) {
            platform::Recordset row = db.query(
                QStringLiteral("SELECT S.SubscriberObjectID, S.CallHandlerObjectID, C.DTMFAccessID, S.DirectoryID FROM "
                               "Subscriber S JOIN CallHandler C ON C.CallHandlerObjectID = S.CallHandlerObjectID WHERE S.Alias = ?"),
                {alias});
            const Account from = byGuid.value(row.value(3).toString().toUpper());
            // One message covers three cases: the alias has no row, its DirectoryID belongs to no
            // account of the unit, or the free mail users have run out.
            if (row.eof() || from.dn.isEmpty() || i >= bulk.size())
                return mvxbench::fail(kProgram, QStringLiteral("subscriber %1 is on no account of %2").arg(alias, unit));
            const Subscriber sub{row.value(0).toString(), row.value(1).toString(), row.value(2).toString()};
            forward << Pair{sub, from, bulk[i]};
            // The same subscriber with its accounts exchanged, at the same position as in forward.
            // A backward round thus undoes the forward round before it row by row.
            backward << Pair{sub, bulk[i], from};
            ++i;
        }
    }
    if (forward.size() != count)
        return mvxbench::fail(kProgram, QStringLiteral("%1 pairs, not %2").arg(forward.size()).arg(count));

    // Movarex, started as its main() starts it, in this process.
    platform::ProgramInfo::overrideProgramFolder(dir.path());
    DialogAnswerer answerer;
    answerer.clock.start();
    // Must be in place before Main(), whose picker would otherwise wait for an answer that nobody
    // gives.
    app.installEventFilter(&answerer);
    mvx::installProgramServices();
    mvx::Main();
    // The loaded test comes first, so frmMain() is not asked for when the window never opened.
    // After that the first activation and the work it sets off get up to ten minutes (600000 ms).
    if (!mvx::frmMainLoaded() ||
        !waitFor([] { return !mvx::frmMain().fFirstActivate() && !mvx::frmMain().isBusy(); }, 600000))
        return mvxbench::fail(kProgram, QStringLiteral("the main window did not open; log in ") + dir.path() + QStringLiteral("/LOGS"));
    std::printf("main window open, mail-user source %s\n", qPrintable(mvx::strNodeTag));

    // The fixed part of the search command; each round adds its file of filters, the pattern and
    // the columns. Results come in pages of ten, and noprompt keeps ldapsearch from waiting for a
    // key between them.
    const QStringList gcSearch = domain.ldapsearchBind(env.gcPort, env.adminUpn, env.adminPasswordFile) +
                                 QStringList{QStringLiteral("-b"), env.baseDn, QStringLiteral("-s"), QStringLiteral("sub"),
                                             QStringLiteral("-E"), QStringLiteral("pr=10/noprompt")};
    const QStringList modify = domain.ldapBind(env.ldapPort, env.adminUpn, env.adminPasswordFile);
    const QProcessEnvironment ldapEnv = domain.ldapEnvironment();
    const QStringList userColumns = mvx::adUserColumns().mid(1);  // AdsPath is made by the client

    std::printf("%d pairs, %d rounds, %s build\n", count, options.rounds, MVX_BUILD_TYPE);
    if (QLatin1String(MVX_BUILD_TYPE) != QLatin1String("Release"))
        std::printf("(a figure to report comes from a Release build)\n");
    std::printf("round   load ms/row  floor  ratio   migrate ms/row  floor  ratio   closing refresh s\n");
    std::fflush(stdout);
    QList<double> loadRatios, migrateRatios, loadMs, loadFloorMs, migrateMs, migrateFloorMs, closingS;
    for (int r = 0; r < options.rounds; ++r) {
        // Rounds 1 and 3 go forward and round 2 goes back. Each starts from what the one before
        // left, which is why a round that did not move every row ends the run. The folder name
        // counts from 1, as the printed table does.
        const Round round(r % 2 == 0 ? forward : backward, dir.filePath(QStringLiteral("round%1").arg(r + 1)),
                          sample.primaryLocationId);
        if (!round.write())
            return mvxbench::fail(kProgram, QStringLiteral("cannot write the round's files"));

        // Load and its floor.
        const mvxbench::TimedRun searches = mvxbench::runTimed(
            ldapsearch, gcSearch + QStringList{QStringLiteral("-f"), round.loadSearchesPath(), QStringLiteral("(%s)")} + userColumns,
            ldapEnv);
        // These statements only read, so they can run on the live database; the writes further
        // down need a copy.
        const mvxbench::TimedRun queries =
            mvxbench::runTimed(sqlite3, {QStringLiteral("-batch"), database, QStringLiteral(".read ") + round.loadQueriesPath()},
                               QProcessEnvironment::systemEnvironment());
        if (!searches.ok() || !queries.ok())
            return mvxbench::fail(kProgram, searches.error + queries.error);
        // Shown anew in every round, since the wait after Migrate lasts until this window has
        // closed.
        mvx::showFrmCSVMigrate();
        mvx::CsvMigrateForm& form = mvx::frmCSVMigrate();
        form.findChild<QLineEdit*>(QStringLiteral("txtCSVPath"))->setText(round.csvPath());
        // Restarted after the window is open and the path filled in, so only the click handler is
        // measured.
        t.restart();
        form.cmdLoad_Click();
        const double load = t.nsecsElapsed() / 1e9;
        // The grid holds one row more than there are pairs, so 500 pairs must give 501. A dialog
        // other than the expected ones also ends the run, even when the row count is right.
        if (form.gridModel().rows() != count + 1 || !answerer.unexpected.isEmpty())
            return mvxbench::fail(kProgram, QStringLiteral("the load gave %1 rows, not %2 (%3); log in %4/LOGS")
                                                .arg(form.gridModel().rows() - 1)
                                                .arg(count)
                                                .arg(answerer.unexpected.value(0), dir.path()));

        // Migrate's floor: the database writes on a copy, the directory writes done and undone.
        const QString copy = dir.filePath(QStringLiteral("floor.db"));
        // QFile::copy does not overwrite an existing file, so the copy of the round before has to
        // go first. A fresh one also holds the rows as the last migration left them.
        QFile::remove(copy);
        QFile::copy(database, copy);
        const mvxbench::TimedRun writes =
            mvxbench::runTimed(sqlite3, {QStringLiteral("-batch"), copy, QStringLiteral(".read ") + round.moveSqlPath()},
                               QProcessEnvironment::systemEnvironment());
        const mvxbench::TimedRun moves =
            mvxbench::runTimed(ldapmodify, modify + QStringList{QStringLiteral("-f"), round.moveLdifPath()}, ldapEnv);
        // The directory has no copy to work on, so the measured changes are made for real and
        // taken back here. This must succeed: otherwise Migrate would find the subscribers' values
        // already on the new accounts.
        const mvxbench::TimedRun undo =
            mvxbench::runTimed(ldapmodify, modify + QStringList{QStringLiteral("-f"), round.undoLdifPath()}, ldapEnv);
        if (!writes.ok() || !moves.ok() || !undo.ok())
            return mvxbench::fail(kProgram, writes.error + moves.error + undo.error);

        // Migrate, up to its final message, then the closing refresh.
        answerer.completeShownNs = -1;
        const qint64 start = answerer.clock.nsecsElapsed();
        // The batch may still be at work when the handler returns, so the wait goes on until the
        // CSV window is closed and the main window idle, for at most an hour (3600000 ms). If the
        // window closes without the final message, completeShownNs is still -1 and the run fails.
        form.cmdMigrate_Click();
        if (!waitFor([] { return !mvx::frmCSVMigrateLoaded() && !mvx::frmMain().isBusy(); }, 3600000) ||
            answerer.completeShownNs < 0 || !answerer.unexpected.isEmpty())
            return mvxbench::fail(kProgram, QStringLiteral("the batch did not end with \"Migrate Complete!\" (%1); log in %2/LOGS")
                                                .arg(answerer.unexpected.value(0), dir.path()));
        // The message's time divides the whole span. With the start at 2 s, the message at 12 s
        // and everything idle at 15 s, migrate is 10 s and closing 3 s.
        const double migrate = (answerer.completeShownNs - start) / 1e9;
        const double closing = (answerer.clock.nsecsElapsed() - answerer.completeShownNs) / 1e9;
        // Runs after both times are taken, so its queries are in neither. It reads through the
        // program's own connection.
        if (const QString wrong = round.checkMoved(mvx::gConn()); !wrong.isEmpty())
            return mvxbench::fail(kProgram, wrong + QStringLiteral("; log in ") + dir.path() + QStringLiteral("/LOGS"));

        // Turns seconds for the whole batch into milliseconds per row: with 500 rows the factor is
        // 2, so 1.5 s becomes 3 ms per row.
        const double perRow = 1000.0 / count;
        // The tools run one after the other, so their times add up. Each time includes the start
        // of its process and, for the ldap tools, the connection and bind.
        const double loadFloor = searches.seconds + queries.seconds;
        const double migrateFloor = writes.seconds + moves.seconds;
        loadMs << load * perRow;
        loadFloorMs << loadFloor * perRow;
        migrateMs << migrate * perRow;
        migrateFloorMs << migrateFloor * perRow;
        closingS << closing;
        // Taken from the totals in seconds; both sides cover the same rows, so the count cancels
        // out.
        loadRatios << load / loadFloor;
        migrateRatios << migrate / migrateFloor;
        std::printf("%5d   %11.2f  %5.2f  %5.2f   %14.2f  %5.2f  %5.2f   %17.2f\n", r + 1, load * perRow, loadFloor * perRow,
                    load / loadFloor, migrate * perRow, migrateFloor * perRow, migrate / migrateFloor, closing);
        std::printf("        floors: ldapsearch %.2f, sqlite3 %.2f; sqlite3 %.2f, ldapmodify %.2f ms/row\n",
                    searches.seconds * perRow, queries.seconds * perRow, writes.seconds * perRow, moves.seconds * perRow);
        std::fflush(stdout);
    }
    // The median of the rounds' ratios, not the ratio of the medians printed beside it, and the
    // two can differ. Loads of 2, 4 and 9 over floors of 1, 4 and 3 give ratios 2, 1 and 3 with
    // median 2, while the medians 4 and 3 would give 1.33.
    const double loadRatio = mvxbench::median(loadRatios);
    const double migrateRatio = mvxbench::median(migrateRatios);
    std::printf("median: load %.2f ms/row, floor %.2f, ratio %.2f (goal: at most %.1f) %s\n", mvxbench::median(loadMs),
                mvxbench::median(loadFloorMs), loadRatio, kGoal, loadRatio <= kGoal ? "met" : "MISSED");
    std::printf("        migrate %.2f ms/row, floor %.2f, ratio %.2f (goal: at most %.1f) %s\n", mvxbench::median(migrateMs),
                mvxbench::median(migrateFloorMs), migrateRatio, kGoal, migrateRatio <= kGoal ? "met" : "MISSED");
    std::printf("        closing refresh and full synchronisation %.2f s\n", mvxbench::median(closingS));
    std::fflush(stdout);

    // From here on no dialog is answered or noted.
    app.removeEventFilter(&answerer);
    // Taken down from the user inwards: the main window, then the database connection, then the
    // domain. The early returns above skip this and leave the domain to its destructor.
    mvx::releaseFrmMain();
    mvx::gConn().close();
    domain.stop();
    // Exit code 0 means both goals were met and 1 that at least one was missed. A run that could
    // not be carried out has already returned 2 through fail().
    return loadRatio <= kGoal && migrateRatio <= kGoal ? 0 : 1;
}
