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
#include "windows/options/mdlOptions.h"
#include "windows/picker/results/PickerResults.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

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
        mvx::setOptionChecks({});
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

    // A mail user of the domain that is no subscriber, offered by the scripted listing and, with its
    // mailbox store, by the Active Directory listing.
    QString addMailUser(const QString& alias, const QString& displayName = QString())
    {
        const QString name = displayName.isEmpty() ? alias + QStringLiteral(" New") : displayName;
        const QString dn = addObject(
            QStringLiteral("user"), name, alias,
            {{QStringLiteral("givenName"), {alias.toUtf8()}},
             {QStringLiteral("sn"), {"New"}},
             {QStringLiteral("legacyExchangeDN"),
              {"/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=" + alias.toUtf8()}},
             {QStringLiteral("homeMDB"), {domain().value(QStringLiteral("STORE_A_DN")).toUtf8()}},
             {QStringLiteral("msExchHomeServerName"),
              {"/o=Movarex/ou=First Administrative Group/cn=Configuration/cn=Servers/cn=MAILSRV1"}}});
        FakeQel::User u;
        u.alias = alias;
        u.displayName = name;
        u.givenName = alias;
        u.surname = QStringLiteral("New");
        u.directoryId = guidOf(dn);
        qel_->users << u;
        mailUserDns_.insert(alias, dn);
        return dn;
    }

    static QByteArray readBytes(const QString& file)
    {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        return f.readAll();
    }

    // Exchange 2000/2003 with Inbox merging on: ExMerge (its stand-in) is installed at start-up into
    // the Exchange folder, and the rights check lets merging stay on.
    void mergeOnExchange2000()
    {
        writeServer(kVersion404, QStringLiteral("TlQelADSvr.TlQelAD.1"));
        writeExchangeSetup();
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("exchsrvr/Bin"))));
        ASSERT_TRUE(QDir().mkpath(programFolder_ + QStringLiteral("/ExMerge")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MVX_EXMERGE_STANDIN), programFolder_ + QStringLiteral("/ExMerge/ExMerge.exe")));
        registry_.writeValue(mvx::kOptionsKey, mvx::kMergeMessagesValue, platform::RegistryValue::fromDword(0xFFFFFFFF));
        mvx::setOptionChecks({[] { return true; }, {}});
    }
    // The picker's answer on Active Directory: the test's container, then OK.
    std::function<void(QWidget*)> pickTestContainer() const
    {
        return [node = ou_.section(u',', 0, 0)](QWidget* picker) {
            auto* tree = picker->findChild<QTreeWidget*>(QStringLiteral("treeviewAD"));
            QTreeWidgetItem* root = tree ? tree->topLevelItem(0) : nullptr;
            QTreeWidgetItem* ours = nullptr;
            for (int i = 0; root && i < root->childCount(); ++i)
                if (root->child(i)->text(0) == node)
                    ours = root->child(i);
            if (!ours) {
                ADD_FAILURE() << "the picker does not offer " << node.toStdString();
                DialogDriver::closeDialog(picker);
                return;
            }
            tree->scrollToItem(ours);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(ours).center());
            DialogDriver::clickButton(QStringLiteral("OK"))(picker);
        };
    }

    // Selects the subscriber's row and the mail user's row in the main window's grids.
    testing::AssertionResult selectPair(const QString& objectId, const QString& mailAlias)
    {
        const int subRow = rowWith(grid("gridSubscribers"), QStringLiteral("SubscriberObjectID"), objectId);
        const int userRow = rowWith(grid("gridNonSubscribers"), QStringLiteral("Alias"), mailAlias);
        if (subRow < 0 || userRow < 0)
            return testing::AssertionFailure() << "the grids do not show the pair\n" << logText().toStdString();
        clickRow(grid("gridSubscribers"), subRow);
        clickRow(grid("gridNonSubscribers"), userRow);
        return testing::AssertionSuccess();
    }
    // Presses the main window's Migrate, expecting no message (one shown fails the test and is closed),
    // and waits until the window is idle again.
    bool pressMigrate()
    {
        DialogDriver noDialog;
        mvx::frmMain().findChild<QPushButton*>(QStringLiteral("cmdMovarex"))->click();
        return waitUntil([] { return !mvx::frmMain().isBusy(); });
    }

    // Opens the CSV window on a file of these (subscriber alias, mail alias) pairs and loads it.
    mvx::CsvMigrateForm& loadPairs(const QList<std::pair<QString, QString>>& pairs)
    {
        // The CSV window looks the mail aliases up under the chosen container.
        mvx::strNodeTag = ldapPath(ou_);
        QString text = QStringLiteral("ondrel_alias,mail_alias\r\n");
        for (const auto& [subscriber, mailUser] : pairs)
            text += subscriber + u',' + mailUser + QStringLiteral("\r\n");
        const QString csv = dir_.filePath(QStringLiteral("pairs.csv"));
        QFile f(csv);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(platform::toAnsi(text));
        f.close();

        mvx::showFrmCSVMigrate();
        mvx::CsvMigrateForm& form = mvx::frmCSVMigrate();
        form.findChild<QLineEdit*>(QStringLiteral("txtCSVPath"))->setText(csv);
        QPushButton* load = form.findChild<QPushButton*>(QStringLiteral("cmdLoad"));
        load->setEnabled(true);
        DialogDriver noDialog;  // every pair verifies; a rejection's message fails the test and is closed
        load->click();
        return form;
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

    ASSERT_TRUE(selectPair(old.objectId, QStringLiteral("mig.ada")));
    ASSERT_TRUE(pressMigrate());  // the move asks nothing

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
    mvx::CsvMigrateForm& form = loadPairs({{exchange.alias, QStringLiteral("mig.bo")},
                                           {amis.alias, QStringLiteral("mig.cy")},
                                           {untouched.alias, QStringLiteral("mig.dee")}});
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
    mvx::CsvMigrateForm& form =
        loadPairs({{first.alias, QStringLiteral("mig.gone")}, {second.alias, QStringLiteral("mig.stays")}});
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

// The account of a mail user that another subscriber holds, its id stored in upper case while the
// directory gives lower case: the listing offers it, the move refuses it.
TEST_F(MigrationDomainTest, TheMigrateButtonLeavesAMailUserThatAnotherSubscriberHoldsAlone)
{
    const Bound old = bind(1);
    const Bound holder = bind(5);
    const QString takenDn = addMailUser(QStringLiteral("mig.eve"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    const QString taken = guidOf(takenDn).toUpper();
    db_.execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE SubscriberObjectID = ?"), {taken, holder.objectId});
    const QStringList oldBefore = subscriberNow(old.objectId);
    const QStringList holderBefore = subscriberNow(holder.objectId);
    startAndPick();

    ASSERT_TRUE(selectPair(old.objectId, QStringLiteral("mig.eve")));
    ASSERT_TRUE(pressMigrate());  // a refused move shows no message

    EXPECT_EQ(subscriberNow(old.objectId), oldBefore);
    EXPECT_EQ(subscriberNow(holder.objectId), holderBefore);
    EXPECT_TRUE(marksOf(takenDn).isEmpty());
    EXPECT_EQ(marksOf(old.dn).size(), 4);
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_GE(rowWith(grid("gridSubscribers"), QStringLiteral("SubscriberObjectID"), old.objectId), 0);
    EXPECT_EQ(logCount(QStringLiteral("is not moved: the target directory id ") + guidOf(takenDn)), 1) << logText().toStdString();
}

// A row whose account a subscriber took after the file was checked: that move is refused, the others run.
TEST_F(MigrationDomainTest, ABatchRowWhoseAccountASubscriberTookMeanwhileIsNotMoved)
{
    const Bound first = bind(1);
    const Bound refused = bind(1);
    const Bound holder = bind(5);
    addMailUser(QStringLiteral("mig.fay"));
    const QString takenDn = addMailUser(QStringLiteral("mig.gus"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    startAndPick();
    mvx::CsvMigrateForm& form =
        loadPairs({{first.alias, QStringLiteral("mig.fay")}, {refused.alias, QStringLiteral("mig.gus")}});
    ASSERT_EQ(form.gridModel().rows(), 3) << logText().toStdString();

    db_.execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE SubscriberObjectID = ?"),
                {guidOf(takenDn).toUpper(), holder.objectId});
    const QStringList refusedBefore = subscriberNow(refused.objectId);

    const QString message = migrateBatch(form);
    EXPECT_TRUE(message.contains(QStringLiteral("1 of 2 rows were migrated."))) << message.toStdString();

    EXPECT_EQ(subscriberNow(first.objectId).value(0), QStringLiteral("mig.fay"));
    EXPECT_EQ(subscriberNow(refused.objectId), refusedBefore);
    EXPECT_EQ(subscriberNow(holder.objectId).value(1), guidOf(takenDn).toUpper());
    // The refused row's old object keeps its marks; the account carries the holder's, never the refused subscriber's.
    EXPECT_EQ(marksOf(refused.dn).size(), 4);
    EXPECT_NE(marksOf(takenDn).value(QString::fromLatin1(mvx::dwelo::ObjectId)), refused.objectId);
    EXPECT_EQ(journal(), (QStringList{"remove:" + first.objectId, "resync:" + first.objectId}));
}

// The CSV window stays open while the main window moves the row's subscriber elsewhere: the batch's
// move, read at Load, is refused before ExMerge, and the account it now holds keeps it.
TEST_F(MigrationDomainTest, ACsvRowWhoseSubscriberTheMainWindowMovedSinceTheLoadIsRefused)
{
    mergeOnExchange2000();
    const Bound carlos = bind(1);
    const QString yoneill = addMailUser(QStringLiteral("mig.yoneill"));
    const QString zhash = addMailUser(QStringLiteral("mig.zhash"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    startAndPick(pickTestContainer());
    ASSERT_TRUE(mvx::fMergeMessages) << logText().toStdString();
    mvx::CsvMigrateForm& form = loadPairs({{carlos.alias, QStringLiteral("mig.zhash")}});
    ASSERT_EQ(form.gridModel().rows(), 2) << logText().toStdString();

    ASSERT_TRUE(selectPair(carlos.objectId, QStringLiteral("mig.yoneill")));
    ASSERT_TRUE(pressMigrate());
    const QStringList moved = subscriberNow(carlos.objectId);
    ASSERT_EQ(moved.mid(0, 2), (QStringList{"mig.yoneill", guidOf(yoneill)}));
    const QByteArray firstMerge = readBytes(programFolder_ + QStringLiteral("/MAILBOXES.TXT"));
    ASSERT_TRUE(firstMerge.contains("cn=mig.yoneill")) << firstMerge.toStdString();
    const QStringList journalBefore = journal();

    const QString message = migrateBatch(form);
    EXPECT_TRUE(message.contains(QStringLiteral("0 of 1 rows were migrated."))) << message.toStdString();

    EXPECT_EQ(subscriberNow(carlos.objectId), moved);
    EXPECT_EQ(marksOf(yoneill), marks(carlos, sample_.primaryLocationId));
    EXPECT_TRUE(marksOf(zhash).isEmpty());
    // Nothing merged from the account carlos left, and no notifier call for the refused row.
    EXPECT_EQ(readBytes(programFolder_ + QStringLiteral("/MAILBOXES.TXT")), firstMerge);
    EXPECT_EQ(journal(), journalBefore);
    EXPECT_EQ(logCount(QStringLiteral("is not moved: it is bound to the directory id ") + guidOf(yoneill) +
                       QStringLiteral(" now, not to ") + carlos.directoryId),
              1)
        << logText().toStdString();
}

// The grid was filled before another program moved the subscriber: the Migrate button's move is refused.
TEST_F(MigrationDomainTest, TheMigrateButtonRefusesASubscriberThatAnotherProgramMovedAfterTheGridWasFilled)
{
    const Bound old = bind(1);
    const QString offered = addMailUser(QStringLiteral("mig.hal"));
    const QString elsewhere = addMailUser(QStringLiteral("mig.ivy"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    startAndPick();
    ASSERT_TRUE(selectPair(old.objectId, QStringLiteral("mig.hal")));

    db_.execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE SubscriberObjectID = ?"),
                {guidOf(elsewhere), old.objectId});
    const QStringList before = subscriberNow(old.objectId);
    ASSERT_TRUE(pressMigrate());  // a refused move shows no message

    EXPECT_EQ(subscriberNow(old.objectId), before);
    EXPECT_TRUE(marksOf(offered).isEmpty());
    EXPECT_EQ(marksOf(old.dn).size(), 4);
    EXPECT_TRUE(journal().isEmpty());
    EXPECT_GE(rowWith(grid("gridSubscribers"), QStringLiteral("SubscriberObjectID"), old.objectId), 0);
    EXPECT_EQ(logCount(QStringLiteral("is not moved: it is bound to the directory id ") + guidOf(elsewhere)), 1)
        << logText().toStdString();
}

// A subscriber and a mail user whose names the ANSI code page holds only in part, moved with Inbox
// merging on, by the Migrate button and by a CSV batch: the ExMerge files and the run log keep every
// line and every byte the code page can hold, and show one '?' for each character it cannot.
enum class Road { MigrateButton, CsvBatch };

class MigrationWithMerge : public MigrationDomainTest, public testing::WithParamInterface<Road> {};

TEST_P(MigrationWithMerge, NamesOutsideTheAnsiCodePageKeepTheExMergeFilesAndTheLogIntact)
{
    mergeOnExchange2000();
    const Bound old = bind(1);
    db_.execute(QStringLiteral("UPDATE Subscriber SET DisplayName = ?, FirstName = ?, LastName = ?, HomeServer = ?, "
                               "MailboxDN = ? WHERE SubscriberObjectID = ?"),
                {QStringLiteral("Renée Łukasik-Zieliński"), QStringLiteral("Renée"), QStringLiteral("Łukasik-Zieliński"),
                 QStringLiteral("MAILSRV2"), QStringLiteral("cn=Łukasik,cn=Recipients,ou=Kraków,o=Telvanor"),
                 old.objectId});
    addMailUser(QStringLiteral("mig.zoe"), QStringLiteral("Zoë 新 \U0001D11E Nowak"));
    ASSERT_FALSE(HasFailure()) << "the test's directory objects are not all there";
    startAndPick(pickTestContainer());
    ASSERT_TRUE(mvx::fMergeMessages) << logText().toStdString();

    if (GetParam() == Road::MigrateButton) {
        ASSERT_TRUE(selectPair(old.objectId, QStringLiteral("mig.zoe")));
        ASSERT_TRUE(pressMigrate());  // a clean merge asks nothing
    } else {
        mvx::CsvMigrateForm& form = loadPairs({{old.alias, QStringLiteral("mig.zoe")}});
        ASSERT_EQ(form.gridModel().rows(), 2) << logText().toStdString();
        const QString message = migrateBatch(form);
        EXPECT_TRUE(message.trimmed().endsWith(QStringLiteral("Migrate Complete!"))) << message.toStdString();
    }
    EXPECT_EQ(subscriberNow(old.objectId).value(0), QStringLiteral("mig.zoe"));

    const QByteArray folder = programFolder_.toUtf8();
    EXPECT_EQ(readBytes(dir_.filePath(QStringLiteral("exchsrvr/Bin/EXMERGE.INI"))),
              "[ExMerge]\r\nMergeAction=2\r\nSourceServerName=MAILSRV2\r\nDestServerName=MAILSRV1\r\n"
              "FoldersProcessed=1\r\nListOfFolders=Inbox\r\nApplyActionToSubFolders=0\r\n"
              "LogFileName=\"" + folder + "/LOGS/EXMERGE.LOG\"\r\nLoggingLevel=3\r\n"
              "DataDirectoryName=\"" + folder + "/ExMergeData\"\r\n"
              "FileContainingListOfMailboxes=\"" + folder + "/MAILBOXES.TXT\"\r\n"
              "DataImportMethod=1\r\nCopyUserData=1\r\nRemoveIntermediatePSTFiles=1\r\nDelimiterUsedInMailboxFile=1\r\n");
    const QByteArray mailboxLine = "/o=Telvanor/ou=Krak\xF3w/cn=Recipients/cn=?ukasik\t"
                                   "/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=mig.zoe";
    EXPECT_EQ(readBytes(programFolder_ + QStringLiteral("/MAILBOXES.TXT")), mailboxLine + "\r\n");
    EXPECT_TRUE(readBytes(programFolder_ + QStringLiteral("/LOGS/EXMERGE.LOG")).contains("successfully processed. 0 errors"));

    // Every line of the log ends with CR LF; each line that names the two sides is one whole entry.
    const QByteArray log = readBytes(mvx::gLog().strLogFile());
    EXPECT_EQ(log.count('\n'), log.count("\r\n"));
    EXPECT_EQ(log.count('\r'), log.count("\r\n"));
    const QList<QByteArray> lines = log.split('\n');
    const QRegularExpression entryStart(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d +[A-Za-z]+:\\("));
    const QRegularExpression anyEntry(QStringLiteral("\\d\\d:\\d\\d:\\d\\d +[A-Za-z]+:\\("));
    const QByteArray expected[] = {
        "strDisplayName         = Ren\xE9" "e ?ukasik-Zieli?ski\r",
        "strLastName            = ?ukasik-Zieli?ski\r",
        "strMailboxDN           = cn=?ukasik,cn=Recipients,ou=Krak\xF3w,o=Telvanor\r",
        "strDisplayName         = Zo\xEB ? ? Nowak\r",
        "Merging Inbox from: MAILSRV2 (cn=?ukasik,cn=Recipients,ou=Krak\xF3w,o=Telvanor) To: MAILSRV1 "
        "(/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=mig.zoe)\r",
        mailboxLine + "\r",
    };
    for (const QByteArray& text : expected) {
        SCOPED_TRACE(text.toStdString());
        int found = 0;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].endsWith(text))
                continue;
            ++found;
            const QString line = QString::fromLatin1(lines[i]);
            EXPECT_TRUE(entryStart.match(line).hasMatch()) << lines[i].toStdString();
            EXPECT_EQ(line.count(anyEntry), 1) << lines[i].toStdString();
            if (i + 1 < lines.size() && !lines[i + 1].isEmpty()) {
                EXPECT_TRUE(entryStart.match(QString::fromLatin1(lines[i + 1])).hasMatch()) << lines[i + 1].toStdString();
            }
        }
        EXPECT_GE(found, 1);
    }
    EXPECT_FALSE(log.contains(QStringLiteral("Łukasik").toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(Roads, MigrationWithMerge, testing::Values(Road::MigrateButton, Road::CsvBatch),
                         [](const testing::TestParamInfo<Road>& info) {
                             return info.param == Road::MigrateButton ? std::string("MigrateButton")
                                                                      : std::string("CsvBatch");
                         });

} // namespace
