// After a move in a real SQLite server database, on the test domain: the notifier journal, the
// synchronisation onto the new account, and the strip or deletion of the old directory object,
// through the program's own procedures and the server components' stand-ins.
#include "TestServerDb.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "server/notifier/NotifierCalls.h"
#include "server/removal/mdlQelRemoval.h"
#include "server/syncer/classSyncer.h"
#include "server/syncer/mdlSQLSyncer.h"
#include "servercomponents/dbsync/DirectoryDbSync.h"
#include "servercomponents/dsobjects/DirectoryDSObject.h"
#include "servercomponents/notifier/NotifierJournal.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"
#include "support/status/frmStatus.h"
#include "tests/integration/common/TemporaryNames.h"
#include "tests/integration/common/TestDomainSettings.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

#include <QProgressBar>
#include <QTcpServer>
#include <QUuid>

// Argument-dependent lookup finds PrintTo only in the namespace of QString itself. That is the
// global one unless Qt was built with a namespace, which these macros then open.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using platform::DirectoryAttribute;
using platform::DirectoryEntry;

const QString kDataSource = QStringLiteral("ONDRELSRV");
const QString kVersionKey = QStringLiteral("Software\\Telvanor\\");
const QString kComponents = QStringLiteral("SOFTWARE\\Movarex Platform\\Components");
// Type 1 subscribers are created at the primary location and the other types at the delivery
// location, so a changed location shows up after a move.
const QString kPrimaryLocation = QStringLiteral("{4d565820-0000-4000-8000-0000000000a1}");
const QString kDeliveryLocation = QStringLiteral("{4d565820-0000-4000-8000-0000000000a2}");

const mvxtest::TestDomainEnv& domain()
{
    return mvxtest::TestDomainEnv::get();
}

// A simple bind over StartTLS as the domain's account of that prefix in the env file.
platform::DirectorySettings settingsFor(const QString& account = QStringLiteral("ADMIN"))
{
    return mvxtest::accountSettings(domain(), domain().value(account + QStringLiteral("_UPN")),
                                    domain().value(account + QStringLiteral("_PASSWORD_FILE")));
}

QString ldapPath(const QString& dn)
{
    return platform::AdsPath::ldap(dn).toString();
}

// One subscriber of the test database and the directory object it is bound to.
struct Bound {
    QString dn;
    mvx::classSubData record;  // as the subscriber grid gives it
};

// Each test works in its own organizational unit of the test domain and on a new SQLite file. The
// directory, the component registry, gConn and the mvx flags are global state, so SetUp puts them
// in a known condition and TearDown takes the fixture's objects out again.
class MovedSubscriberTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // A failed assertion here skips the test body, but TearDown still runs, with admin null
        // and ou empty.
        ASSERT_TRUE(domain().loaded()) << domain().error.toStdString();
        admin = std::make_unique<platform::Directory>(settingsFor());
        // The global directory is a plain pointer to the object that admin owns, so admin has to
        // live until TearDown sets the pointer back to null.
        platform::setDirectory(admin.get());

        ou = QStringLiteral("OU=") + mvxtest::temporaryName(QStringLiteral("sync")) + u',' + domain().baseDn;
        // Clears a tree of the same name first, because adding an organizational unit that already
        // exists would fail.
        mvxtest::removeTree(*admin, ou);
        ASSERT_TRUE(admin->addObject(ldapPath(ou), {{QStringLiteral("objectClass"), {"organizationalUnit"}}}).ok());

        dbFile = path(QStringLiteral("ondrel.db"));
        synctest::createTestDatabase(dbFile, kPrimaryLocation, kDeliveryLocation);
        ASSERT_TRUE(synctest::openServerDatabase(kDataSource, dbFile));

        // Starts from an empty registry, so that only the three components registered here are
        // present, whatever ran before in this process.
        platform::componentRegistry().clear();
        mvx::registerNotifier();
        mvx::registerDbSync();
        mvx::registerDirectoryServiceObjects();
        // The components' own key gets the same data source name that openServerDatabase has just
        // tied to the file, so both sides name one database.
        setText(kComponents, QStringLiteral("ServerDataSource"), kDataSource);

        // Set for every test because the flags are global: the AMIS test switches fExchange2000
        // off and does not switch it back.
        mvx::fMergeMessages = false;
        mvx::fExchange2000 = true;
    }

    void TearDown() override
    {
        // The users go before what they use: first the syncer and the status windows, then the
        // components, then the database connection and the directory pointer. The tree is removed
        // through admin itself, which stays valid to the end.
        mvx::releaseObjSyncer();
        mvx::releaseStatusWindows();
        platform::componentRegistry().clear();
        synctest::closeServerDatabase();
        platform::setDirectory(nullptr);
        // Both are unset when SetUp stopped at the environment check; there is then no connection
        // to use and no tree to remove.
        if (admin && !ou.isEmpty())
            mvxtest::removeTree(*admin, ou);
        ServerTest::TearDown();
    }

    // The high word of the version is the major number and the low word the minor; the high word
    // of the build is the number in brackets. So 0x30001 with 0x10000 is 3.1(1), and 0x40000 with
    // 0x30000 is 4.0(3).
    void setVersion(quint32 version, quint32 build)
    {
        setDword(kVersionKey, QStringLiteral("Version Number"), version);
        setDword(kVersionKey, QStringLiteral("Build Number"), build);
    }

    // A directory object below the test OU; objectClass "user" or "contact".
    QString addObject(const QString& objectClass, const QString& cn, const QString& alias,
                      QList<DirectoryAttribute> extra = {})
    {
        // The name is escaped only inside the DN, where a comma or similar character would split
        // it; displayName below takes the plain text.
        const QString dn = QStringLiteral("CN=") + platform::escapeDnValue(cn) + u',' + ou;
        QList<DirectoryAttribute> attributes = {
            {QStringLiteral("objectClass"), {objectClass.toUtf8()}},
            {QStringLiteral("displayName"), {cn.toUtf8()}},
            {QStringLiteral("mailNickname"), {alias.toUtf8()}},
            {QStringLiteral("telephoneNumber"), {"+1 555 0199"}},
        };
        // Contacts have no logon account, so only users get this attribute. It must be unique in
        // the whole domain, not just in the test's unit, hence the generated name.
        if (objectClass == QStringLiteral("user"))
            attributes << DirectoryAttribute{QStringLiteral("sAMAccountName"), {mvxtest::uniqueAccountName(alias).toUtf8()}};
        attributes += extra;
        const platform::DirectoryStatus s = admin->addObject(ldapPath(dn), attributes);
        // An ASSERT cannot be used in a function that returns a value, so a failed add is recorded
        // and the test goes on with the DN.
        EXPECT_TRUE(s.ok()) << s.message().toStdString() << " adding " << dn.toStdString();
        return dn;
    }

    // Gives nullopt for every failed read, whatever the cause.
    std::optional<DirectoryEntry> read(const QString& dn)
    {
        platform::DirectoryResult<DirectoryEntry> e = admin->readObject(ldapPath(dn));
        if (!e)
            return std::nullopt;
        return e.value;
    }
    // This id ties the two sides together: it is stored as the directory id of the database row
    // and is what removeSubscriber is given to find the object.
    QString guidOf(const QString& dn)
    {
        platform::DirectoryResult<DirectoryEntry> e = admin->readObject(ldapPath(dn), {QStringLiteral("objectGUID")});
        EXPECT_TRUE(e.ok()) << dn.toStdString();
        return e.value.guid();
    }
    // The object's subscriber attributes, name -> value.
    QHash<QString, QString> dweloOf(const QString& dn)
    {
        // Attributes the object lacks are left out instead of being stored as empty text. An empty
        // result therefore means that no mark was found, and also results when the object cannot
        // be read.
        QHash<QString, QString> values;
        if (const auto e = read(dn))
            for (const QString& a : mvx::subscriberAttributes())
                if (e->has(a))
                    values.insert(a, e->firstString(a));
        return values;
    }

    // A subscriber bound to a new directory object that carries the server's marks.
    Bound addSubscriber(const QString& objectClass, const QString& alias, int type, const QString& extension)
    {
        // One id goes into the directory mark, the database row and the returned record, so that
        // all three describe the same subscriber.
        const QString objectId = QUuid::createUuid().toString(QUuid::WithBraces);
        const QString location = type == 1 ? kPrimaryLocation : kDeliveryLocation;
        Bound b;
        // The directory object has to come first, because the database row needs its GUID and the
        // directory assigns that on creation.
        b.dn = addObject(objectClass, alias + QStringLiteral(" Old"), alias,
                         {{QString::fromLatin1(mvx::dwelo::DtmfId), {extension.toUtf8()}},
                          {QString::fromLatin1(mvx::dwelo::ObjectType), {QByteArray::number(type)}},
                          {QString::fromLatin1(mvx::dwelo::LocationObjectId), {location.toUtf8()}},
                          {QString::fromLatin1(mvx::dwelo::ObjectId), {objectId.toUtf8()}}});
        synctest::TestSubscriber row;
        row.objectId = objectId;
        row.directoryId = guidOf(b.dn);
        row.alias = alias;
        row.firstName = alias;
        row.lastName = QStringLiteral("Old");
        row.type = type;
        row.locationId = location;
        row.callHandlerId = QUuid::createUuid().toString(QUuid::WithBraces);
        row.extension = extension;
        synctest::addTestSubscriber(dbFile, row);
        b.record.strDirectoryID = row.directoryId;
        b.record.strObjectId = row.objectId;
        b.record.strAlias = alias;
        // Matches the database row, where addTestSubscriber also stores the alias as display name;
        // the directory object itself is called "<alias> Old".
        b.record.strDisplayName = alias;
        b.record.strFirstName = row.firstName;
        b.record.strLastName = row.lastName;
        b.record.strDTMFAccessID = extension;
        b.record.strCallHandlerObjectID = row.callHandlerId;
        b.record.nSubscriberType = type;
        return b;
    }

    // A mail user that is no subscriber yet, as the mail-user grid gives it.
    mvx::classSubData addMailUser(const QString& alias, QString* dn = nullptr)
    {
        const QString made = addObject(QStringLiteral("user"), alias + QStringLiteral(" New"), alias);
        if (dn)
            *dn = made;
        // strObjectId stays empty, as the account has no row in the subscriber table, and the
        // directory object carries no marks until a synchronisation writes them.
        mvx::classSubData target;
        target.strDirectoryID = guidOf(made);
        target.strAlias = alias;
        target.strDisplayName = alias + QStringLiteral(" New");
        target.strFirstName = alias;
        target.strLastName = QStringLiteral("New");
        return target;
    }

    // Puts each entry in the form "operation:id" and keeps the order of reading, so a comparison
    // checks the sequence of the calls as well as their content.
    QStringList journal()
    {
        QStringList lines;
        for (const mvx::NotifierJournalEntry& e : mvx::readNotifierJournal())
            lines << e.operation + u':' + e.subscriberObjectId;
        return lines;
    }

    // Compared as a whole hash against dweloOf, so a missing, extra or differing mark fails the
    // check. Numbers are held as text: type 1 is expected as "1".
    QHash<QString, QString> expectedValues(const QString& objectId, const QString& extension, int type,
                                           const QString& location)
    {
        return {{QString::fromLatin1(mvx::dwelo::DtmfId), extension},
                {QString::fromLatin1(mvx::dwelo::ObjectType), QString::number(type)},
                {QString::fromLatin1(mvx::dwelo::LocationObjectId), location},
                {QString::fromLatin1(mvx::dwelo::ObjectId), objectId}};
    }

    std::unique_ptr<platform::Directory> admin;
    QString ou;
    QString dbFile;
};

// Runs the full sequence in the order the steps depend on: move the row, announce the removal,
// write the marks to the new account, announce the resynchronisation, and strip the old account
// last.
TEST_F(MovedSubscriberTest, ExchangeSubscriberMovesOntoTheNewAccountAndTheOldOneIsStripped)
{
    setVersion(0x40000, 0x40000);  // 4.0(4): both notifier calls
    const Bound old = addSubscriber(QStringLiteral("user"), QStringLiteral("sync.ada"), 1, QStringLiteral("4711"));
    QString newDn;
    const mvx::classSubData target = addMailUser(QStringLiteral("sync.ada2"), &newDn);
    // Taken before anything is changed, to prove later that stripping left the other attributes
    // alone.
    const std::optional<DirectoryEntry> oldBefore = read(old.dn);
    ASSERT_TRUE(oldBefore);

    ASSERT_TRUE(synctest::moveSubscriber(old.record, target));
    EXPECT_EQ(mvx::removeMovedSubscriberNotifier(old.record.strObjectId), mvx::NotifierOutcome::Done);
    mvx::frmStatus().displayStatus(mvx::statusProgressBar);
    // The subscriber keeps its object id through the move, so the old record's id now leads to the
    // new account.
    EXPECT_TRUE(mvx::sqlsyncSubscriber(old.record.strObjectId));
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(old.record.strObjectId), mvx::NotifierOutcome::Done);
    // With false the object stays and only loses its marks; with true it is deleted, as in the
    // AMIS test.
    EXPECT_TRUE(mvx::removeSubscriber(old.record.strDirectoryID, false));

    // The new account carries the subscriber, as the database now has it.
    EXPECT_EQ(dweloOf(newDn), expectedValues(old.record.strObjectId, QStringLiteral("4711"), 1, kPrimaryLocation));
    // One subscriber was synchronised, so the bar's range and position both end at 1.
    QProgressBar* bar = mvx::frmStatus().progressBarWidget();
    EXPECT_EQ(bar->maximum(), 1);
    EXPECT_EQ(bar->value(), 1);
    EXPECT_EQ(journal(), (QStringList{QStringLiteral("remove:") + old.record.strObjectId,
                                      QStringLiteral("resync:") + old.record.strObjectId}));

    // The old account lost only the server's marks.
    const std::optional<DirectoryEntry> oldAfter = read(old.dn);
    ASSERT_TRUE(oldAfter);
    EXPECT_TRUE(dweloOf(old.dn).isEmpty());
    for (const DirectoryAttribute& a : oldBefore->attributes()) {
        // The marks are meant to be gone, and the directory itself updates uSNChanged and
        // whenChanged on every write. Attribute names are not case-sensitive in LDAP, so the
        // comparison is not either.
        if (mvx::subscriberAttributes().contains(a.name, Qt::CaseInsensitive) ||
            QStringList{QStringLiteral("uSNChanged"), QStringLiteral("whenChanged")}.contains(a.name, Qt::CaseInsensitive))
            continue;
        EXPECT_EQ(oldAfter->values(a.name), a.values) << a.name.toStdString();
    }

    // The account the subscriber was just moved onto is never deleted nor stripped.
    EXPECT_FALSE(mvx::removeSubscriber(target.strDirectoryID, true));
    EXPECT_FALSE(mvx::removeSubscriber(target.strDirectoryID, false));
    EXPECT_EQ(dweloOf(newDn).size(), 4);
    // The two refusals just above are ordinary results and leave no error line with a number in
    // the log.
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("Err.Number")}).isEmpty());
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

// A type 5 subscriber bound to a contact at the delivery location moves to a user account, so type
// and location must both change while extension and object id stay.
TEST_F(MovedSubscriberTest, AmisSubscribersOldContactIsDeleted)
{
    setVersion(0x40000, 0x30000);  // 4.0(3): only the resynchronisation
    mvx::fExchange2000 = false;     // the Exchange 5.5 component does the same on this directory
    const Bound old = addSubscriber(QStringLiteral("contact"), QStringLiteral("sync.amis"), 5, QStringLiteral("3005"));
    QString newDn;
    const mvx::classSubData target = addMailUser(QStringLiteral("sync.amis2"), &newDn);

    ASSERT_TRUE(synctest::moveSubscriber(old.record, target));
    // The removal call does not exist in this version. It returns NotAvailable, leaves one warning
    // in the log and adds nothing to the journal, which is why only the resync entry is expected
    // below.
    EXPECT_EQ(mvx::removeMovedSubscriberNotifier(old.record.strObjectId), mvx::NotifierOutcome::NotAvailable);
    EXPECT_TRUE(mvx::sqlsyncSubscriber(old.record.strObjectId));
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(old.record.strObjectId), mvx::NotifierOutcome::Done);
    EXPECT_TRUE(mvx::removeSubscriber(old.record.strDirectoryID, true));

    EXPECT_FALSE(read(old.dn)) << "the old contact is still there";
    // The move makes an Exchange subscriber at the primary location.
    EXPECT_EQ(dweloOf(newDn), expectedValues(old.record.strObjectId, QStringLiteral("3005"), 1, kPrimaryLocation));
    EXPECT_EQ(journal(), QStringList{QStringLiteral("resync:") + old.record.strObjectId});
    EXPECT_EQ(logLinesWith({QStringLiteral("Warning"), QStringLiteral("only available in 4.0(4)")}).size(), 1);
}

// Two subscribers cover both cases of a full run: one whose row now points to another account, and
// one that did not move but whose object has lost its marks.
TEST_F(MovedSubscriberTest, FullSynchronisationWritesEverySubscriber)
{
    setVersion(0x30001, 0x10000);  // 3.1(1): no notifier at all
    const Bound moved = addSubscriber(QStringLiteral("user"), QStringLiteral("sync.bo"), 1, QStringLiteral("4801"));
    const Bound stays = addSubscriber(QStringLiteral("contact"), QStringLiteral("sync.cy"), 2, QStringLiteral("4802"));
    QString newDn;
    const mvx::classSubData target = addMailUser(QStringLiteral("sync.bo2"), &newDn);
    // The staying subscriber's object has lost its marks meanwhile; the full run puts them back.
    ASSERT_TRUE(mvx::stripSubscriberValues(*admin, stays.record.strDirectoryID).ok());

    ASSERT_TRUE(synctest::moveSubscriber(moved.record, target));
    EXPECT_EQ(mvx::removeMovedSubscriberNotifier(moved.record.strObjectId), mvx::NotifierOutcome::NotAvailable);
    mvx::frmStatus().displayStatus(mvx::statusProgressBar);
    // Takes no id and goes through the whole database. The two subscribers made above are its only
    // ones, so the progress bar must end at 2 of 2.
    EXPECT_TRUE(mvx::sqlsyncDlists());
    EXPECT_EQ(mvx::resyncMovedSubscriberNotifier(moved.record.strObjectId), mvx::NotifierOutcome::NotAvailable);

    EXPECT_EQ(dweloOf(newDn), expectedValues(moved.record.strObjectId, QStringLiteral("4801"), 1, kPrimaryLocation));
    // The subscriber that did not move gets back its own type 2 and delivery location, not the
    // values of a moved one.
    EXPECT_EQ(dweloOf(stays.dn), expectedValues(stays.record.strObjectId, QStringLiteral("4802"), 2, kDeliveryLocation));
    EXPECT_EQ(mvx::frmStatus().progressBarWidget()->maximum(), 2);
    EXPECT_EQ(mvx::frmStatus().progressBarWidget()->value(), 2);
    EXPECT_TRUE(journal().isEmpty());
    // An empty journal could also be a file without entries; this makes sure that no file was
    // created at all.
    EXPECT_FALSE(QFile::exists(mvx::notifierJournalPath()));
}

// Brings in one fault after another on the same moved subscriber. The row is moved but not yet
// synchronised, so the old object still has its four marks and the new account has none; that
// state must survive every fault.
TEST_F(MovedSubscriberTest, FaultsAreLoggedAndChangeNothing)
{
    setVersion(0x40000, 0x40000);
    const Bound old = addSubscriber(QStringLiteral("user"), QStringLiteral("sync.dee"), 1, QStringLiteral("4901"));
    QString newDn;
    const mvx::classSubData target = addMailUser(QStringLiteral("sync.dee2"), &newDn);
    ASSERT_TRUE(synctest::moveSubscriber(old.record, target));
    const QHash<QString, QString> oldMarks = dweloOf(old.dn);
    ASSERT_EQ(oldMarks.size(), 4);
    // Counts over the whole log of the test, so later counts include the errors of earlier steps
    // unless the text singles out one kind.
    const auto errors = [this](const QString& tag, const QString& text) {
        return logLinesWith({QStringLiteral("ERROR"), tag, text}).size();
    };
    const QString removal = QStringLiteral("[mdlQel]removeSubscriber");

    // A directory id that names no object.
    EXPECT_FALSE(mvx::removeSubscriber(QStringLiteral("00000000000000000000000000000001"), true));
    EXPECT_EQ(errors(removal, QStringLiteral("Err.Number = -2147016656")), 1);  // no such object

    // A directory that refuses the change: an account without rights on the objects.
    platform::Directory restricted(settingsFor(QStringLiteral("RIGHTS_NONE")));
    platform::setDirectory(&restricted);
    // The old account no longer belongs to a subscriber after the move, and the first test strips
    // such an account successfully. The failure here therefore comes from the missing rights.
    EXPECT_FALSE(mvx::removeSubscriber(old.record.strDirectoryID, false));
    EXPECT_FALSE(mvx::removeSubscriber(old.record.strDirectoryID, true));
    EXPECT_FALSE(mvx::sqlsyncSubscriber(old.record.strObjectId));
    // Three in all: one from the unknown id above and two from the refused strip and deletion.
    EXPECT_EQ(errors(removal, QStringLiteral("Err.Number")), 3);
    EXPECT_EQ(errors(QStringLiteral("[classSyncer]Commit"), QStringLiteral("Err.Number")), 1);

    // A directory that cannot be reached.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. Once the probe is closed
    // nothing answers there, so the connection fails at once without a fixed port.
    probe.listen(QHostAddress::LocalHost);
    platform::DirectorySettings gone = settingsFor();
    gone.server = QStringLiteral("127.0.0.1");
    gone.port = probe.serverPort();
    probe.close();
    platform::Directory unreachable(gone);
    platform::setDirectory(&unreachable);
    EXPECT_FALSE(mvx::removeSubscriber(old.record.strDirectoryID, true));
    EXPECT_FALSE(mvx::sqlsyncSubscriber(old.record.strObjectId));
    EXPECT_FALSE(mvx::sqlsyncDlists());
    EXPECT_EQ(errors(removal, QStringLiteral("Err.Number = -2147016646")), 1);  // not operational
    // The global pointer still refers to a local object, so it is set back before the test ends.
    // Only EXPECT checks come before this line, so a failed one cannot leave the function early.
    platform::setDirectory(admin.get());

    // A component that is not installed.
    platform::componentRegistry().setInstalled(QString::fromLatin1(mvx::kDSADProgId), false);
    // The working directory is in place again, so the component alone causes this failure.
    EXPECT_FALSE(mvx::removeSubscriber(old.record.strDirectoryID, true));
    EXPECT_EQ(errors(removal, QStringLiteral("Class not registered")), 1);

    // Nothing changed: the old object keeps its marks, the new account never got any.
    EXPECT_EQ(dweloOf(old.dn), oldMarks);
    EXPECT_TRUE(dweloOf(newDn).isEmpty());
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

} // namespace
