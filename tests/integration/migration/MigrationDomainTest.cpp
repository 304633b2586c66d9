// Both migrations end to end on the test domain: the real main window and CSV window over a sample
// SQLite server database whose subscribers are bound to directory objects made for the test, and the
// server components' stand-ins writing to the domain. Only the mail-user listing is scripted (its
// users are real directory objects); the listings have tests of their own.
#include "tests/gui/mainwindow/MainWindowFixture.h"

#include "platform/database/DbConnection.h"
#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "platform/text/Ansi.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/state/ServerState.h"
#include "support/log/Log.h"
#include "servercomponents/notifier/NotifierJournal.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"
#include "tests/common/dialogdriver/DialogDriver.h"
#include "tests/integration/common/TemporaryNames.h"
#include "tests/integration/common/TestDomainEnv.h"
#include "windows/csv/CsvRowVerifier.h"
#include "windows/csv/frmCSVMigrate.h"
#include "windows/frmmain/frmMain.h"
#include "windows/grid/FlexGrid.h"
#include "windows/picker/results/PickerResults.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace mvxtest;
using platform::DirectoryAttribute;
using platform::DirectoryEntry;

namespace {

const TestDomainEnv& domain()
{
    return TestDomainEnv::get();
}

platform::DirectorySettings adminSettings()
{
    platform::DirectorySettings s;
    s.server = domain().address;
    s.port = domain().ldapPort;
    s.gcPort = domain().gcPort;
    s.tls = platform::DirectoryTls::StartTls;
    s.caCertFile = domain().caCert;
    s.bindMode = platform::DirectoryBindMode::Simple;
    s.bindUser = domain().adminUpn;
    s.passwordFile = domain().adminPasswordFile;
    s.timeoutSeconds = 20;
    return s;
}

QString ldapPath(const QString& dn)
{
    return platform::AdsPath::ldap(dn).toString();
}

mvx::FlexGrid* grid(const char* name)
{
    return mvx::frmMain().findChild<mvx::FlexGrid*>(QLatin1String(name));
}

int rowWith(mvx::FlexGrid* g, const QString& key, const QString& value)
{
    const int c = g->colIndex(key);
    for (int r = 0; r < g->rows(); ++r)
        if (g->textMatrix(r, c) == value)
            return r;
    return -1;
}

void clickRow(mvx::FlexGrid* g, int row)
{
    g->scrollTo(g->model()->index(row, 1));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->visualRect(g->model()->index(row, 1)).center());
}

// A subscriber of the sample, bound to a directory object of its own.
struct Bound {
    QString alias, objectId, dn, directoryId, extension;
    int type = 0;
};

class MigrationDomainTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(domain().loaded()) << domain().error.toStdString();
        admin_ = std::make_unique<platform::Directory>(adminSettings());
        platform::setDirectory(admin_.get());
        ou_ = QStringLiteral("OU=") + temporaryName(QStringLiteral("migrate")) + u',' + domain().baseDn;
        removeTree(*admin_, ou_);
        ASSERT_TRUE(admin_->addObject(ldapPath(ou_), {{QStringLiteral("objectClass"), {"organizationalUnit"}}}).ok());

        journal_ = dir_.filePath(QStringLiteral("notifier.journal"));
        qputenv(mvx::kNotifierJournalVariable, journal_.toUtf8());
        writeServer();  // 4.0(4), Exchange 5.5: the directory-service stand-in works on the domain all the same
        sample_ = writeDatabase(mvx::SchemaGeneration::New);
        const QString options = QStringLiteral("Software\\Telvanor\\Movarex");
        registry_.createKey(options, nullptr);
        registry_.writeValue(options, QStringLiteral("Merge Messages"), platform::RegistryValue::fromDword(0));

        platform::DataSourceSettings file;
        file.driver = QStringLiteral("QSQLITE");
        file.file = dir_.filePath(QStringLiteral("ondrel.db"));
        db_.open(file, QString());
    }
    void TearDown() override
    {
        mvx::releaseFrmCSVMigrate();
        db_.close();
        MainWindowTest::TearDown();
        qunsetenv(mvx::kNotifierJournalVariable);
        platform::setDirectory(nullptr);
        if (admin_ && !ou_.isEmpty())
            removeTree(*admin_, ou_);
    }

    QString addObject(const QString& objectClass, const QString& cn, const QString& alias,
                      QList<DirectoryAttribute> extra = {})
    {
        const QString dn = QStringLiteral("CN=") + platform::escapeDnValue(cn) + u',' + ou_;
        QList<DirectoryAttribute> attributes = {
            {QStringLiteral("objectClass"), {objectClass.toUtf8()}},
            {QStringLiteral("displayName"), {cn.toUtf8()}},
            {QStringLiteral("mailNickname"), {alias.toUtf8()}},
        };
        if (objectClass == QStringLiteral("user"))
            attributes << DirectoryAttribute{QStringLiteral("sAMAccountName"), {uniqueAccountName(alias).toUtf8()}};
        attributes += extra;
        const platform::DirectoryStatus s = admin_->addObject(ldapPath(dn), attributes);
        EXPECT_TRUE(s.ok()) << s.message().toStdString() << " adding " << dn.toStdString();
        return dn;
    }
    QString guidOf(const QString& dn)
    {
        return admin_->readObject(ldapPath(dn), {QStringLiteral("objectGUID")}).value.guid();
    }
    std::optional<DirectoryEntry> read(const QString& dn)
    {
        platform::DirectoryResult<DirectoryEntry> e = admin_->readObject(ldapPath(dn));
        if (!e)
            return std::nullopt;
        return e.value;
    }
    QHash<QString, QString> marksOf(const QString& dn)
    {
        QHash<QString, QString> values;
        if (const auto e = read(dn))
            for (const QString& a : mvx::subscriberAttributes())
                if (e->has(a))
                    values.insert(a, e->firstString(a));
        return values;
    }

    // Binds the first listed sample subscriber of that type not bound yet to a new directory object
    // ("user" for an Exchange subscriber, else "contact") that carries the server's marks.
    Bound bind(int type)
    {
        Bound b;
        platform::Recordset rs = db_.query(
            QStringLiteral("SELECT S.Alias, S.SubscriberObjectID, C.DTMFAccessID, S.LocationObjectId FROM Subscriber S "
                           "JOIN CallHandler C ON C.CallHandlerObjectID = S.CallHandlerObjectID "
                           "WHERE S.SubscriberType = ? ORDER BY S.Alias"),
            {type});
        for (const QVariantList& row : rs.rows()) {
            if (bound_.contains(row.value(0).toString()) || !sample_.listedAliases.contains(row.value(0).toString()))
                continue;
            b.alias = row.value(0).toString();
            b.objectId = row.value(1).toString();
            b.extension = row.value(2).toString();
            b.type = type;
            b.dn = addObject(type == 1 ? QStringLiteral("user") : QStringLiteral("contact"), b.alias + QStringLiteral(" Old"),
                             b.alias + QStringLiteral(".old"),
                             {{QString::fromLatin1(mvx::dwelo::DtmfId), {b.extension.toUtf8()}},
                              {QString::fromLatin1(mvx::dwelo::ObjectType), {QByteArray::number(type)}},
                              {QString::fromLatin1(mvx::dwelo::LocationObjectId), {row.value(3).toString().toUtf8()}},
                              {QString::fromLatin1(mvx::dwelo::ObjectId), {b.objectId.toUtf8()}}});
            b.directoryId = guidOf(b.dn);
            db_.execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE SubscriberObjectID = ?"),
                        {b.directoryId, b.objectId});
            bound_ << b.alias;
            return b;
        }
        ADD_FAILURE() << "the sample has no free subscriber of type " << type;
        return b;
    }

    // A mail user of the domain that is no subscriber, offered by the scripted listing.
    QString addMailUser(const QString& alias)
    {
        const QString dn = addObject(
            QStringLiteral("user"), alias + QStringLiteral(" New"), alias,
            {{QStringLiteral("givenName"), {alias.toUtf8()}},
             {QStringLiteral("sn"), {"New"}},
             {QStringLiteral("legacyExchangeDN"),
              {"/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=" + alias.toUtf8()}},
             {QStringLiteral("msExchHomeServerName"),
              {"/o=Movarex/ou=First Administrative Group/cn=Configuration/cn=Servers/cn=MAILSRV1"}}});
        FakeQel::User u;
        u.alias = alias;
        u.displayName = alias + QStringLiteral(" New");
        u.givenName = alias;
        u.surname = QStringLiteral("New");
        u.directoryId = guidOf(dn);
        qel_->users << u;
        mailUserDns_.insert(alias, dn);
        return dn;
    }

    QStringList subscriberNow(const QString& objectId)
    {
        platform::Recordset rs = db_.query(
            QStringLiteral("SELECT S.Alias, S.DirectoryID, S.SubscriberType, C.Alias FROM Subscriber S JOIN CallHandler C "
                           "ON S.CallHandlerObjectID = C.CallHandlerObjectID WHERE S.SubscriberObjectID = ?"),
            {objectId});
        if (rs.eof())
            return {};
        return {rs.value(0).toString(), rs.value(1).toString(), rs.value(2).toString(), rs.value(3).toString()};
    }
    QHash<QString, QString> marks(const Bound& b, const QString& location)
    {
        return {{QString::fromLatin1(mvx::dwelo::DtmfId), b.extension},
                {QString::fromLatin1(mvx::dwelo::ObjectType), QStringLiteral("1")},
                {QString::fromLatin1(mvx::dwelo::LocationObjectId), location},
                {QString::fromLatin1(mvx::dwelo::ObjectId), b.objectId}};
    }
    QStringList journal() const
    {
        QStringList lines;
        for (const mvx::NotifierJournalEntry& e : mvx::readNotifierJournal(journal_))
            lines << e.operation + u':' + e.subscriberObjectId;
        return lines;
    }

    // Writes the pairs (subscriber alias, mail alias) as a CSV file and loads it into the CSV window;
    // every pair must verify.
    mvx::CsvMigrateForm& loadPairs(const QList<QPair<QString, const char*>>& pairs)
    {
        QString text = QStringLiteral("ondrel_alias,mail_alias\r\n");
        for (const auto& [subscriber, mail] : pairs)
            text += subscriber + u',' + QLatin1String(mail) + QStringLiteral("\r\n");
        const QString csv = dir_.filePath(QStringLiteral("pairs.csv"));
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(platform::toAnsi(text));
        f.close();

        mvx::showFrmCSVMigrate();
        mvx::CsvMigrateForm& form = mvx::frmCSVMigrate();
        form.findChild<QLineEdit*>(QStringLiteral("txtCSVPath"))->setText(csv);
        QPushButton* load = form.findChild<QPushButton*>(QStringLiteral("cmdLoad"));
        load->setEnabled(true);
        DialogDriver noDialog;  // a rejection's message fails the test and is closed
        load->click();
        return form;
    }
    // Presses the CSV window's Migrate and waits until the batch and the main window's refresh have
    // ended; the final message's text.
    QString migrateBatch(mvx::CsvMigrateForm& form)
    {
        DialogDriver driver;
        driver.expect(QStringLiteral("the end of the batch"),
                      DialogDriver::messageBoxContaining(QStringLiteral("Migrate Complete!")),
                      DialogDriver::press(QMessageBox::Ok));
        QPushButton* migrate = form.findChild<QPushButton*>(QStringLiteral("cmdMigrate"));
        EXPECT_TRUE(migrate->isEnabled());
        migrate->click();
        EXPECT_TRUE(waitUntil([] { return !mvx::frmCSVMigrateLoaded() && !mvx::frmMain().isBusy(); }, 60000));
        EXPECT_TRUE(driver.verify());
        return driver.seen().value(0);
    }

    std::unique_ptr<platform::Directory> admin_;
    platform::DbConnection db_;
    mvx::SampleSummary sample_;
    QString ou_;
    QString journal_;
    QStringList bound_;
    QHash<QString, QString> mailUserDns_;
};

TEST_F(MigrationDomainTest, TheMigrateButtonMovesASubscriberOntoAMailUserOfTheDomain)
{
    const Bound old = bind(1);
    const QString newDn = addMailUser(QStringLiteral("mig.ada"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    const std::optional<DirectoryEntry> oldBefore = read(old.dn);
    ASSERT_TRUE(oldBefore);
    startAndPick();

    const int subRow = rowWith(grid("gridSubscribers"), QStringLiteral("SubscriberObjectID"), old.objectId);
    ASSERT_GE(subRow, 0);
    clickRow(grid("gridSubscribers"), subRow);
    clickRow(grid("gridNonSubscribers"), rowWith(grid("gridNonSubscribers"), QStringLiteral("Alias"), QStringLiteral("mig.ada")));
    {
        DialogDriver noDialog;  // the move asks nothing; a message it shows fails the test and is closed
        mvx::frmMain().findChild<QPushButton*>(QStringLiteral("cmdMovarex"))->click();
        ASSERT_TRUE(waitUntil([] { return !mvx::frmMain().isBusy(); }));
    }

    // The database row now names the new account, and the directory agrees.
    EXPECT_EQ(subscriberNow(old.objectId), (QStringList{"mig.ada", guidOf(newDn), "1", "ch_mig.ada"}));
    EXPECT_EQ(marksOf(newDn), marks(old, sample_.primaryLocationId));
    EXPECT_EQ(journal(), (QStringList{"remove:" + old.objectId, "resync:" + old.objectId}));
    // The old account lost only the server's marks.
    const std::optional<DirectoryEntry> oldAfter = read(old.dn);
    ASSERT_TRUE(oldAfter);
    EXPECT_TRUE(marksOf(old.dn).isEmpty());
    EXPECT_EQ(oldAfter->firstString(QStringLiteral("mailNickname")), oldBefore->firstString(QStringLiteral("mailNickname")));
    EXPECT_EQ(rowWith(grid("gridSubscribers"), QStringLiteral("SubscriberObjectID"), old.objectId), -1);
    // The only errors: the status window's clips, which a test's program folder lacks.
    const QStringList errors = logText().split(u'\n').filter(QStringLiteral("Err.Number"));
    EXPECT_EQ(errors.filter(QStringLiteral("[frmStatus]displayStatus")).size(), errors.size()) << logText().toStdString();
    EXPECT_TRUE(mvx::frmMain().fSyncPending());
}

TEST_F(MigrationDomainTest, ABatchFromACsvFileMovesItsPairsAndEndsWithAFullSynchronisation)
{
    const Bound exchange = bind(1);
    const Bound amis = bind(5);
    const Bound untouched = bind(1);
    const QString newExchange = addMailUser(QStringLiteral("mig.bo"));
    const QString newAmis = addMailUser(QStringLiteral("mig.cy"));
    addMailUser(QStringLiteral("mig.dee"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    startAndPick();
    // The CSV window looks the mail aliases up under the chosen container.
    mvx::strNodeTag = ldapPath(ou_);

    mvx::CsvMigrateForm& form = loadPairs({{exchange.alias, "mig.bo"}, {amis.alias, "mig.cy"}, {untouched.alias, "mig.dee"}});
    ASSERT_EQ(form.gridModel().rows(), 4) << logText().toStdString();
    // The last pair is left out by its check cell.
    form.gridModel().setCellChecked(3, mvx::csvcol::Check, false);

    const QString message = migrateBatch(form);
    EXPECT_TRUE(message.trimmed().endsWith(QStringLiteral("Migrate Complete!"))) << message.toStdString();

    EXPECT_EQ(subscriberNow(exchange.objectId).mid(0, 2), (QStringList{"mig.bo", guidOf(newExchange)}));
    EXPECT_EQ(subscriberNow(amis.objectId), (QStringList{"mig.cy", guidOf(newAmis), "1", "ch_mig.cy"}));
    EXPECT_EQ(subscriberNow(untouched.objectId).value(1), untouched.directoryId);
    EXPECT_EQ(marksOf(newExchange), marks(exchange, sample_.primaryLocationId));
    EXPECT_EQ(marksOf(newAmis), marks(amis, sample_.primaryLocationId));
    // The Exchange account is stripped, the AMIS contact deleted, the unchecked pair's object kept.
    EXPECT_TRUE(read(exchange.dn));
    EXPECT_TRUE(marksOf(exchange.dn).isEmpty());
    EXPECT_FALSE(read(amis.dn));
    EXPECT_EQ(marksOf(untouched.dn).size(), 4);
    EXPECT_TRUE(marksOf(mailUserDns_.value(QStringLiteral("mig.dee"))).isEmpty());
    EXPECT_EQ(journal(), (QStringList{"remove:" + exchange.objectId, "resync:" + exchange.objectId,
                                      "remove:" + amis.objectId, "resync:" + amis.objectId}));
    // The main window was refilled after the full synchronisation: the moved subscribers show their new aliases.
    const int c = grid("gridSubscribers")->colIndex(QStringLiteral("Alias"));
    QStringList aliases;
    for (int r = 0; r < grid("gridSubscribers")->rows(); ++r)
        aliases << grid("gridSubscribers")->textMatrix(r, c);
    EXPECT_TRUE(aliases.contains(QStringLiteral("mig.bo")));
    EXPECT_TRUE(aliases.contains(QStringLiteral("mig.cy")));
    EXPECT_EQ(logCount(QStringLiteral("Syncing the Ondrel database to the directory: ")), 3);
}

// The new account of a pair goes away between the load and the batch: the row's move commits, its
// synchronisation fails, and the row still finishes.
TEST_F(MigrationDomainTest, ARowWhoseSynchronisationFailsAfterItsMoveStillFinishesAndTheExitSynchronisesAgain)
{
    const Bound first = bind(1);
    const Bound second = bind(1);
    const QString goneDn = addMailUser(QStringLiteral("mig.gone"));
    const QString stayingDn = addMailUser(QStringLiteral("mig.stays"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    startAndPick();
    mvx::strNodeTag = ldapPath(ou_);
    mvx::CsvMigrateForm& form = loadPairs({{first.alias, "mig.gone"}, {second.alias, "mig.stays"}});
    ASSERT_EQ(form.gridModel().rows(), 3) << logText().toStdString();
    const QString goneId = guidOf(goneDn);
    ASSERT_TRUE(admin_->deleteObject(ldapPath(goneDn)).ok());

    const QString message = migrateBatch(form);
    EXPECT_TRUE(message.contains(QStringLiteral("1 of 2 rows were migrated."))) << message.toStdString();

    // Both moves committed; the first row's notifier calls and old account ran all the same.
    EXPECT_EQ(subscriberNow(first.objectId).mid(0, 2), (QStringList{"mig.gone", goneId}));
    EXPECT_EQ(subscriberNow(second.objectId).mid(0, 2), (QStringList{"mig.stays", guidOf(stayingDn)}));
    EXPECT_EQ(journal(), (QStringList{"remove:" + first.objectId, "resync:" + first.objectId,
                                      "remove:" + second.objectId, "resync:" + second.objectId}));
    EXPECT_TRUE(marksOf(first.dn).isEmpty());
    EXPECT_TRUE(marksOf(second.dn).isEmpty());
    EXPECT_EQ(marksOf(stayingDn), marks(second, sample_.primaryLocationId));
    EXPECT_EQ(logCount(QStringLiteral("Row 1 (") + first.alias +
                       QStringLiteral(") was moved, but these steps failed: the directory synchronisation.")),
              1)
        << logText().toStdString();

    // The closing synchronisation cannot write the first subscriber either: the exit tries again.
    EXPECT_EQ(logCount(QStringLiteral("Syncing the Ondrel database to the directory: ")), 3);
    EXPECT_TRUE(mvx::frmMain().fSyncPending());
    const QString logFile = mvx::gLog().strLogFile();  // the exit closes the log
    mvx::frmMain().findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
    EXPECT_EQ(ends_, 1);
    QFile f(logFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLocal8Bit(f.readAll()).count(QStringLiteral("Syncing the Ondrel database to the directory: ")), 4);
}

} // namespace
