// Movarex's mailstore rights check running the real vesk against the test domain.
#include "VeskDomain.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

#include "platform/database/DbConnection.h"
#include "platform/directory/Directory.h"
#include "platform/workstation/FakeWorkstation.h"
#include "server/vesk/mdlVesk.h"
#include "support/localize/modLocalize.h"
#include "support/workstation/WorkStationInfo.h"

#include <QFile>

using namespace mvx;
using vesktest::VeskDomain;

namespace {

// An object entry such as (OA;;CR;GUID;;SID) grants only the right its GUID names, so a store
// needs one entry for each of these two before the check passes.
const QString kSendAs = QStringLiteral("ab721a54-1e2f-11d0-9819-00aa0040529b");
const QString kReceiveAs = QStringLiteral("ab721a56-1e2f-11d0-9819-00aa0040529b");
const QString kCrLf = QStringLiteral("\r\n");

// Most of what this fixture sets is process-wide: the current folder, workstation, directory,
// program folder override and an environment variable. A step added to SetUp that changes such
// state needs its counterpart in TearDown, or the next test inherits it.
class CheckVeskOnDomain : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        domain = &VeskDomain::get();
        ASSERT_TRUE(domain->error().isEmpty()) << domain->error().toStdString();
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        setMailstore(servertest::kExchange2000ProgId);
        // The workstation's login is not the account the directory knows the check by.
        auto workstation = std::make_shared<platform::FakeWorkstation>();
        // The question built in AStoreWithoutReceiveAsAsks names the domain account, so a check
        // that used this login name instead would fail there.
        workstation->userInfo = platform::UserInfo{QStringLiteral("Zieliński"), {}, {}, {}};
        createGWorkstation(workstation);
        // Movarex's directory binds as Vesk does: the plain test account.
        movarexDirectory = std::make_unique<platform::Directory>(domain->settingsFor(domain->plain));
        // Only a raw pointer is handed over; the fixture keeps ownership, and TearDown clears the
        // pointer before the member is destroyed.
        platform::setDirectory(movarexDirectory.get());

        // vesk is found in the program folder, which is not the current folder.
        ASSERT_TRUE(programFolder.isValid());
        platform::ProgramInfo::overrideProgramFolder(programFolder.path());
        // Only a link goes into the temporary folder, so a test can take vesk away by deleting it
        // without touching the built program.
        ASSERT_TRUE(QFile::link(QStringLiteral(VESK_PROGRAM), programFolder.filePath("vesk")));
        // Vesk runs as its own process and can't see the directory set above. It learns server and
        // account from this registry file, whose path it finds in MOVAREX_REGISTRY.
        ASSERT_TRUE(domain->writeRegistry(path("registry.reg"), domain->plain));
        previousRegistry = qgetenv("MOVAREX_REGISTRY");
        qputenv("MOVAREX_REGISTRY", path("registry.reg").toLocal8Bit());

        QString error;
        const QString u = domain->plain.sid;
        storeBoth = domain->createStore(QStringLiteral("Merge Store Both"), &error);
        storeOne = domain->createStore(QStringLiteral("Merge Store Send-As"), &error);
        ASSERT_FALSE(storeBoth.isEmpty() || storeOne.isEmpty()) << error.toStdString();
        // Authenticated users may read the store, and the plain account holds control access for
        // both GUIDs, so this store passes.
        ASSERT_TRUE(domain->setDescriptor(storeBoth, "O:DAG:DUD:(A;;RPLCLORC;;;AU)(OA;;CR;" + kSendAs + ";;" + u + ")(OA;;CR;" +
                                                         kReceiveAs + ";;" + u + ")",
                                          &error))
            << error.toStdString();
        // The same descriptor without the Receive-As entry: one right alone must not be enough.
        ASSERT_TRUE(domain->setDescriptor(storeOne, "O:DAG:DUD:(A;;RPLCLORC;;;AU)(OA;;CR;" + kSendAs + ";;" + u + ")", &error))
            << error.toStdString();

        platform::DataSourceSettings settings;
        settings.driver = QStringLiteral("QSQLITE");
        settings.file = path("server.db");
        settings.createFile = true;
        db.open(settings, QStringLiteral("OndrelDb"));
        db.execute("CREATE TABLE MailboxStore (MailboxStoreObjectId text, Alias text, DirectoryId text, MailDatabase text)");
        db.execute("CREATE TABLE Subscriber (SubscriberObjectID text, MailboxStoreObjectId text)");
        // Only {both} gets a subscriber here. The store that lacks Receive-As stays out of the
        // check until a test calls useStore("{one}"), which is why the first test passes without a
        // question.
        addStore("{both}", "Store Both", domain->guidHex(storeBoth), true);
        addStore("{one}", "Store Send-As", domain->guidHex(storeOne), false);
    }

    void TearDown() override
    {
        db.close();
        platform::setDirectory(nullptr);
        // qgetenv returns a null array for an unset variable and an empty one for a variable set
        // to nothing, so the earlier state comes back exactly.
        if (previousRegistry.isNull())
            qunsetenv("MOVAREX_REGISTRY");
        else
            qputenv("MOVAREX_REGISTRY", previousRegistry);
        QDir::setCurrent(previousFolder);
        // A fresh fake replaces the one carrying this fixture's login name, so later tests don't
        // see it.
        createGWorkstation(std::make_shared<platform::FakeWorkstation>());
        ServerTest::TearDown();
    }

    void addStore(const QString& id, const QString& alias, const QString& directoryId, bool used)
    {
        db.execute("INSERT INTO MailboxStore VALUES (?, ?, ?, ?)", {id, alias, directoryId, QStringLiteral("db")});
        if (used)
            useStore(id);
    }
    // The Subscriber row is what ties a store into the check; its own id is just the store's with
    // "-sub" added.
    void useStore(const QString& id) { db.execute("INSERT INTO Subscriber VALUES (?, ?)", {id + "-sub", id}); }

    QTemporaryDir programFolder;
    std::unique_ptr<platform::Directory> movarexDirectory;
    VeskDomain* domain = nullptr;
    QString previousFolder;
    QByteArray previousRegistry;
    QString storeBoth, storeOne;
    platform::DbConnection db;
};

} // namespace

TEST_F(CheckVeskOnDomain, StoresWithBothRightsKeepMerging)
{
    EXPECT_TRUE(checkVesk(db));
    EXPECT_TRUE(fMergeMessages);
    EXPECT_TRUE(answers.asked().isEmpty());
    // The whole file is compared, so this also proves that the unused store was not checked: one
    // line, the GUID as hex digits and then "1", both quoted.
    EXPECT_EQ(servertest::readBytes(path("VESKOUTPUT.TXT")), ("\"" + domain->guidHex(storeBoth) + "\",\"1\"\r\n").toUtf8());
    // Vesk's run log lies beside its files, not beside the program.
    EXPECT_TRUE(servertest::readBytes(path("VESKLOG.TXT")).contains("Send-As and Receive-As rights are granted on"));
    EXPECT_FALSE(QFile::exists(programFolder.filePath("VESKLOG.TXT")));
}

TEST_F(CheckVeskOnDomain, AStoreWithoutReceiveAsAsks)
{
    // Both stores are now in use, yet the expected list names only the one lacking a right.
    useStore("{one}");
    // Named as the directory knows the account Vesk checked for.
    const QString user = domain->env().netbiosDomain + u'\\' + domain->plain.name;
    // The list appears twice in the question, once after each of the two passages that name the
    // user.
    const QString list = "Store Send-As {" + domain->guidHex(storeOne) + "}" + kCrLf;
    const QString question = myLoadResString(1088) + user + myLoadResString(1089) + kCrLf + list + kCrLf +
                             myLoadResString(1090) + kCrLf + myLoadResString(1091) + kCrLf + kCrLf +
                             myLoadResString(1102) + user + myLoadResString(1103) + kCrLf + list +
                             myLoadResString(1104) + kCrLf + kCrLf + myLoadResString(1105);

    // Answering No ends the matter: one prompt, a false result and merging turned off.
    answers.queue(PromptAnswer::No);
    EXPECT_FALSE(checkVesk(db));
    EXPECT_FALSE(fMergeMessages);
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked().first().text, question);

    answers.clear();
    // The first run left the flag false and its prompt recorded. Both are reset, so the checks
    // below see only the second run, in which Yes keeps merging on and leads to a second prompt.
    fMergeMessages = true;
    answers.queue(PromptAnswer::Yes);
    EXPECT_TRUE(checkVesk(db));
    EXPECT_TRUE(fMergeMessages);
    ASSERT_EQ(answers.asked().size(), 2);
    EXPECT_EQ(answers.asked().first().text, question);
    EXPECT_EQ(answers.asked().at(1).title, myLoadResString(1109));
}

TEST_F(CheckVeskOnDomain, WithoutVeskMergingIsTurnedOff)
{
    // This deletes the link made in SetUp. No answer is queued, since the single prompt expected
    // here only reports that merging is off.
    QFile::remove(programFolder.filePath("vesk"));
    EXPECT_FALSE(checkVesk(db));
    EXPECT_FALSE(fMergeMessages);
    ASSERT_EQ(answers.asked().size(), 1);
    EXPECT_EQ(answers.asked().first().text,
              myLoadResString(1094) + kCrLf + myLoadResString(1090) + kCrLf + myLoadResString(1091));
}
