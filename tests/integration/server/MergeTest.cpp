// The move with Inbox merging on, ExMerge played by its stand-in program.
#include "server/exmerge/mdlExMerge.h"
#include "tests/integration/server/ServerDbFixture.h"

#include <QProcessEnvironment>

namespace servertest {
namespace {

class MergeTest : public ServerDbTest {
protected:
    void SetUp() override
    {
        ServerDbTest::SetUp();
        // The program's own copy, which the installation puts into the Exchange folder.
        QDir().mkpath(path(QStringLiteral("ExMerge")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(MVX_EXMERGE_STANDIN), path(QStringLiteral("ExMerge/ExMerge.exe"))));
        QDir().mkpath(path(QStringLiteral("Exchsrvr/bin")));
        // The two settings differ in depth: this one names the bin folder itself, the Exchange
        // 2000 one its parent. The runs are still expected in Exchsrvr/bin and E2K/Bin.
        setText(kExchangeSetup, QStringLiteral("AdminDest"), path(QStringLiteral("Exchsrvr/bin")));
        QDir().mkpath(path(QStringLiteral("E2K/Bin")));
        setText(kExchangeSetup, QStringLiteral("ExchangeServerAdmin"), path(QStringLiteral("E2K")));
        qputenv("MVX_EXMERGE_STANDIN_RECORD", path(QStringLiteral("exmerge-run.txt")).toLocal8Bit());
        mvx::fMergeMessages = true;
        useStore(kExchange55ProgId);
    }
    void TearDown() override
    {
        qunsetenv("MVX_EXMERGE_STANDIN");
        qunsetenv("MVX_EXMERGE_STANDIN_RECORD");
        ServerDbTest::TearDown();
    }

    // The store kind lives in both the stored setting and fExchange2000, so the two change
    // together, and before the install. A failed assertion here leaves only this function; the
    // calling test goes on.
    void useStore(const QString& progId)
    {
        setMailstore(progId);
        mvx::fExchange2000 = progId == kExchange2000ProgId;
        ASSERT_TRUE(mvx::installExMerge());
    }
    void exmergeMode(const char* mode) { qputenv("MVX_EXMERGE_STANDIN", mode); }

    // What the stand-in saw, item by item; empty when it did not run.
    QHash<QString, QByteArray> run() const
    {
        QHash<QString, QByteArray> items;
        for (const QByteArray& line : readBytes(path(QStringLiteral("exmerge-run.txt"))).split('\n')) {
            // Cuts at the first equals sign, so a value may hold more of them: "a=b=c" gives "a"
            // and "b=c". Blank lines and lines without a name are skipped, and a repeated name
            // keeps its last value.
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                items.insert(QString::fromUtf8(line.left(eq)), line.mid(eq + 1));
        }
        return items;
    }

    // Recognises only the alias new.user. A missing row yields an empty alias and so counts as not
    // moved.
    bool moved(const mvx::classSubData& objSub)
    {
        return table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID"))
                   .value(objSub.strObjectId)
                   .value(QStringLiteral("Alias")) == QStringLiteral("new.user");
    }
};

TEST_P(MergeTest, ACleanMergeRunsExMergeOnItsFilesAndMoves)
{
    const mvx::classSubData objSub = source(subscriberOfType(1));
    mvx::classSubData objNonSub = target(QStringLiteral("new.user"));
    // Exchange 5.5 names the new mailbox by the mail user's directory id.
    objNonSub.strDirectoryID = QStringLiteral("cn=new.user,cn=Recipients,ou=Site2,o=Telvanor");
    exmergeMode("none");
    ASSERT_TRUE(mvx::moveSubscriberData(objSub, objNonSub));
    EXPECT_TRUE(moved(objSub));
    EXPECT_TRUE(answers.asked().isEmpty());

    const QHash<QString, QByteArray> seen = run();
    EXPECT_EQ(seen.value(QStringLiteral("cwd")), path(QStringLiteral("Exchsrvr/bin")).toUtf8());
    // The INI file is passed by bare name, which works only because the working directory checked
    // above is the folder that holds it.
    EXPECT_EQ(seen.value(QStringLiteral("args")), QByteArray("-B|-F|EXMERGE.INI"));
    const QByteArray ini = readBytes(path(QStringLiteral("Exchsrvr/bin/EXMERGE.INI")));
    // The settings and mailboxes items are recorded as hex, which keeps their line breaks and tabs
    // from splitting the line-based record.
    EXPECT_EQ(QByteArray::fromHex(seen.value(QStringLiteral("settings"))), ini);
    EXPECT_TRUE(ini.contains("\r\nSourceServerName=" + objSub.strMailServer.toUtf8() + "\r\nDestServerName=MAIL02\r\n"));
    // One line per mailbox pair, source and target parted by a tab. The target is the directory id
    // turned round: cn=new.user,cn=Recipients,ou=Site2,o=Telvanor becomes
    // /o=Telvanor/ou=Site2/cn=Recipients/cn=new.user.
    EXPECT_EQ(QByteArray::fromHex(seen.value(QStringLiteral("mailboxes"))),
              QByteArray("/o=Telvanor/ou=First Administrative Group/cn=Recipients/cn=") + objSub.strAlias.toUtf8() +
                  "\t/o=Telvanor/ou=Site2/cn=Recipients/cn=new.user\r\n");
    EXPECT_TRUE(readBytes(path(QStringLiteral("LOGS/EXMERGE.LOG"))).contains("successfully processed. 0 errors"));

    // Exchange 2000/2003 names it by its mailbox name, as it stands.
    useStore(kExchange2000ProgId);
    const mvx::classSubData second = source(subscriberOfType(2));
    mvx::classSubData secondTarget = target(QStringLiteral("other.user"));
    ASSERT_TRUE(mvx::moveSubscriberData(second, secondTarget));
    EXPECT_EQ(run().value(QStringLiteral("cwd")), path(QStringLiteral("E2K/Bin")).toUtf8());
    EXPECT_TRUE(QByteArray::fromHex(run().value(QStringLiteral("mailboxes")))
                    .endsWith("\t" + secondTarget.strMailboxDN.toUtf8() + "\r\n"));
}

TEST_P(MergeTest, MergeErrorsLeaveTheChoiceToTheUser)
{
    const mvx::classSubData objSub = source(subscriberOfType(1));
    const Table was = table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID"));
    exmergeMode("errors:2");

    // Views the log, then stops: the database is not touched.
    answers.queue(mvx::PromptAnswer::Yes);
    // Answers are used in the order queued: the first is for viewing the log, the second for going
    // on with the move.
    answers.queue(mvx::PromptAnswer::No);
    EXPECT_FALSE(mvx::moveSubscriberData(objSub, target(QStringLiteral("new.user"))));
    EXPECT_EQ(answers.asked().size(), 2);
    EXPECT_EQ(launcher->opened, QStringList{path(QStringLiteral("LOGS/EXMERGE.LOG"))});
    EXPECT_TRUE(table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID")) == was);

    // Goes on without viewing it: the subscriber moves.
    answers.clear();
    // The list of opened files carries over from the first attempt and would spoil the check that
    // nothing is opened this time.
    launcher->opened.clear();
    answers.queue(mvx::PromptAnswer::No);
    answers.queue(mvx::PromptAnswer::Yes);
    // The same source record serves again because the refused attempt left its row unchanged.
    EXPECT_TRUE(mvx::moveSubscriberData(objSub, target(QStringLiteral("new.user"))));
    EXPECT_EQ(answers.asked().size(), 2);
    EXPECT_TRUE(launcher->opened.isEmpty());
    EXPECT_TRUE(moved(objSub));
}

TEST_P(MergeTest, NoLogOrACrashAsksNothingAndTheMoveGoesOn)
{
    struct Case {
        const char* mode;
        const char* logged;
    };
    const Case cases[] = {
        {"nolog", "Could not find the ExMerge log file: "},
        {"crash", "ExMerge ended abnormally"},
    };
    int type = 1;
    for (const Case& c : cases) {
        // An earlier run's log with errors must not be taken for this one's.
        writeBytes(path(QStringLiteral("LOGS/EXMERGE.LOG")), "1 mailbox(es) successfully processed. 1 errors\r\n");
        exmergeMode(c.mode);
        const mvx::classSubData objSub = source(subscriberOfType(type));
        // The second round needs another subscriber, as the first has already been moved and holds
        // the alias that the check looks for.
        type = 2;
        mvx::classSubData objNonSub = target(QStringLiteral("new.user"));
        // Each move takes an account of its own.
        objNonSub.strDirectoryID = mvx::sampleDirectoryId(QStringLiteral("mailuser/") + QLatin1String(c.mode));
        EXPECT_TRUE(mvx::moveSubscriberData(objSub, objNonSub)) << c.mode;
        EXPECT_TRUE(moved(objSub)) << c.mode;
        EXPECT_TRUE(answers.asked().isEmpty()) << c.mode;
        // Each mode logs its own text, so one match is right in both rounds although the log keeps
        // growing.
        EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QLatin1String(c.logged)}).size(), 1) << c.mode;
        EXPECT_FALSE(run().isEmpty()) << c.mode;
    }
}

TEST_P(MergeTest, AValueThatWouldBreakTheFilesStopsTheMoveBeforeExMergeRuns)
{
    const mvx::classSubData objSub = source(subscriberOfType(1));
    const Table was = table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID"));
    mvx::classSubData badServer = target(QStringLiteral("new.user"));
    // Written as it stands, this value would end the server line early and add MergeAction=1 as a
    // setting of its own.
    badServer.strMailServer = QStringLiteral("MAIL02\r\nMergeAction=1");
    EXPECT_FALSE(mvx::moveSubscriberData(objSub, badServer));

    useStore(kExchange2000ProgId);
    mvx::classSubData badMailbox = target(QStringLiteral("new.user"));
    // The tab parts source from target in the mailbox file, so another one would add a third
    // field. The store is switched first because only there does this name go into the file
    // unchanged.
    badMailbox.strMailboxDN += QStringLiteral("\tcn=someone.else");
    EXPECT_FALSE(mvx::moveSubscriberData(objSub, badMailbox));

    // Checked once for both attempts: a run in either would have left a record.
    EXPECT_TRUE(run().isEmpty());
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_TRUE(table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID")) == was);
}

TEST_P(MergeTest, WithMergingOffNoFileIsWrittenAndNothingRuns)
{
    // The set-up turns merging on, so this test has to turn it off before the move.
    mvx::fMergeMessages = false;
    const mvx::classSubData objSub = source(subscriberOfType(8));
    EXPECT_TRUE(mvx::moveSubscriberData(objSub, target(QStringLiteral("new.user"))));
    EXPECT_TRUE(moved(objSub));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("Exchsrvr/bin/EXMERGE.INI"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MAILBOXES.TXT"))));
    EXPECT_TRUE(run().isEmpty());
    // Matches lines of whatever severity, so a step that was entered and merely failed would show
    // up too.
    for (const char* step : {"createEXMergeINIFile", "createMailBoxesFile", "executeEXMerge"})
        EXPECT_TRUE(logLinesWith({QStringLiteral("[mdlExMerge]") + QLatin1String(step)}).isEmpty()) << step;
}

// The merge does not depend on the schema; one generation per driver is enough.
INSTANTIATE_TEST_SUITE_P(Databases, MergeTest,
                         ::testing::Combine(::testing::Values(Driver::Sqlite, Driver::Odbc),
                                            ::testing::Values(mvx::SchemaGeneration::New)),
                         paramName);

} // namespace
} // namespace servertest
