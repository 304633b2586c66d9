// The ExMerge steps: installation, the two input files, the run and the judgement of its log.
// ExMerge itself is played by a fake starter here; the real stand-in runs in the integration tests.
#include "platform/process/FakeProcessStarter.h"
#include "server/exmerge/mdlExMerge.h"
#include "tests/common/ansisamples/AnsiSamples.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

#include <QFileInfo>

namespace {

// Two places that can hold the LDAP port, under different value names: "LDAP Port" here and
// "LDAPPortNumber" under the key below. This one is asked first, and its mere existence rules out
// the other.
const QString kWendrix = QStringLiteral("SOFTWARE\\Telvanor\\Directory Connectors\\Wendrix\\1.00\\Server");
const QString kHalcyra = QStringLiteral("SOFTWARE\\Telvanor\\Halcyra Setup\\1.0\\Properties");

// Sets up the files for the ExMerge steps: the program's own ExMerge.exe and an empty Exchange
// folder. No registry value points to that folder yet, so a test either sets the store type and
// folder itself or calls install55(). Later steps find their files through mvx::exMergePaths(),
// which is why installation comes before the settings file, and the settings file before a run.
class ExMergeTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // The content serves as a label: after an installation the tests tell this copy from one
        // holding "old ExMerge".
        ASSERT_TRUE(servertest::writeBytes(path(QStringLiteral("ExMerge/ExMerge.exe")), "new ExMerge"));
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Exchsrvr/bin"))));
    }

    // Exchange 5.5 with its program folder, installed.
    void install55()
    {
        // Store type and folder are read by installExMerge, so both are set before the call.
        setMailstore(servertest::kExchange55ProgId);
        setText(servertest::kExchangeSetup, QStringLiteral("AdminDest"), path(QStringLiteral("Exchsrvr/bin")));
        ASSERT_TRUE(mvx::installExMerge());
    }

    QString bin(const QString& file) const { return path(QStringLiteral("Exchsrvr/bin/")) + file; }
    QString exmergeLog() const { return path(QStringLiteral("LOGS/EXMERGE.LOG")); }

    // The settings file as it must be on disk.
    QByteArray expectedIni(const QByteArray& source, const QByteArray& dest, const QByteArray& port = {}) const
    {
        // The paths in the file are built from the temporary folder, while the server names arrive
        // as ready bytes, because the file uses a single-byte code page and the caller states the
        // exact bytes.
        const QByteArray folder = dir.path().toUtf8();
        QByteArray ini = "[ExMerge]\r\nMergeAction=2\r\nSourceServerName=" + source + "\r\nDestServerName=" + dest + "\r\n";
        // An empty port means that the line is missing altogether, not that it has an empty value.
        if (!port.isEmpty())
            ini += "SrcServerLDAP-Port=" + port + "\r\n";
        // Key order, quotes and "\r\n" line ends are part of the expectation, since the tests
        // compare the whole file byte by byte.
        ini += "FoldersProcessed=1\r\nListOfFolders=Inbox\r\nApplyActionToSubFolders=0\r\n"
               "LogFileName=\"" + folder + "/LOGS/EXMERGE.LOG\"\r\nLoggingLevel=3\r\n"
               "DataDirectoryName=\"" + folder + "/ExMergeData\"\r\n"
               "FileContainingListOfMailboxes=\"" + folder + "/MAILBOXES.TXT\"\r\n"
               "DataImportMethod=1\r\nCopyUserData=1\r\nRemoveIntermediatePSTFiles=1\r\nDelimiterUsedInMailboxFile=1\r\n";
        return ini;
    }

    // Has no effect until a test puts it in place with ScopedProcessStarter.
    platform::FakeProcessStarter starter;
};

TEST_F(ExMergeTest, InstallTakesTheFolderOfTheMessageStore)
{
    // Exchange 2000/2003: the setup folder and "/Bin" below it.
    setMailstore(servertest::kExchange2000ProgId);
    // Both registry values are set, so taking the wrong one would show: this store type has to use
    // ExchangeServerAdmin with "/Bin" added and leave AdminDest alone.
    setText(servertest::kExchangeSetup, QStringLiteral("ExchangeServerAdmin"), path(QStringLiteral("E2K")));
    setText(servertest::kExchangeSetup, QStringLiteral("AdminDest"), path(QStringLiteral("Exchsrvr/bin")));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("E2K/Bin"))));
    EXPECT_TRUE(mvx::installExMerge());
    // The installation also records the folder and the program path, which the later steps use.
    EXPECT_EQ(mvx::exMergePaths().strExchangeBinDir, path(QStringLiteral("E2K/Bin")));
    EXPECT_EQ(mvx::exMergePaths().strExMergeExe, path(QStringLiteral("E2K/Bin/ExMerge.exe")));
    EXPECT_EQ(servertest::readBytes(path(QStringLiteral("E2K/Bin/ExMerge.exe"))), QByteArray("new ExMerge"));

    // Exchange 5.5: the folder as it stands; a read-only old copy is replaced.
    setMailstore(servertest::kExchange55ProgId);
    ASSERT_TRUE(servertest::writeBytes(bin(QStringLiteral("ExMerge.exe")), "old ExMerge"));
    // A read-only target would make a plain overwrite fail, so the installation has to deal with
    // the permission first.
    QFile(bin(QStringLiteral("ExMerge.exe"))).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(mvx::installExMerge());
    EXPECT_EQ(mvx::exMergePaths().strExchangeBinDir, path(QStringLiteral("Exchsrvr/bin")));
    EXPECT_EQ(servertest::readBytes(bin(QStringLiteral("ExMerge.exe"))), QByteArray("new ExMerge"));
    // The new copy must be writable by its owner and not take over the old file's protection.
    EXPECT_TRUE(QFile(bin(QStringLiteral("ExMerge.exe"))).permissions() & QFileDevice::WriteOwner);
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

TEST_F(ExMergeTest, InstallWithoutAnExchangeFolderFails)
{
    struct Case {
        QString progId;
        const char* value;
    };
    // The value that is looked up, and named in the error message, depends on the store type.
    // SetUp sets neither of them.
    const Case cases[] = {{servertest::kExchange2000ProgId, "ExchangeServerAdmin"},
                          {servertest::kExchange55ProgId, "AdminDest"}};
    for (const Case& c : cases) {
        setMailstore(c.progId);
        EXPECT_FALSE(mvx::installExMerge()) << c.value;
        const QString line = QStringLiteral("Exchange server installation directory not found.  Does "
                                            "HKLM\\Software\\Microsoft\\Exchange\\Setup\\") +
                             QLatin1String(c.value) + QStringLiteral(" exist?");
        EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlExMerge]installExMerge"), line}).size(), 1);
    }
    // One line for each of the two failed calls: the exit is logged on the failure path too.
    EXPECT_EQ(logLinesWith({QStringLiteral("Exiting"), QStringLiteral("[mdlExMerge]installExMerge")}).size(), 2);
    // Nothing installed: the settings file has nowhere to go.
    EXPECT_FALSE(mvx::createEXMergeINIFile(QStringLiteral("A"), QStringLiteral("B")));
}

TEST_F(ExMergeTest, InstallKeepsTheOldCopyWhenTheProgramsOwnIsMissing)
{
    ASSERT_TRUE(servertest::writeBytes(bin(QStringLiteral("ExMerge.exe")), "old ExMerge"));
    QFile::remove(path(QStringLiteral("ExMerge/ExMerge.exe")));
    // install55() requires installExMerge() to return true, so a missing source is an error in the
    // log but no failed installation as long as the old copy stays in place.
    install55();
    EXPECT_EQ(servertest::readBytes(bin(QStringLiteral("ExMerge.exe"))), QByteArray("old ExMerge"));
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlExMerge]installExMerge"),
                            QStringLiteral("Err.Number = 75")})
                  .size(),
              1);
}

TEST_F(ExMergeTest, SettingsFileHoldsTheKeysInOrderAndThePortOnlyWhenNot389)
{
    install55();
    // An old, longer file is emptied first.
    ASSERT_TRUE(servertest::writeBytes(bin(QStringLiteral("EXMERGE.INI")), "[Other]\r\nStale=1\r\n"));

    // The cases share one registry and run in order, each building on what the last one left. The
    // connector's port goes from absent to 389, to 3268 and finally to empty text, so reordering
    // them changes what they test.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QByteArray port;
    };
    const Case cases[] = {
        {"no port configured", [] {}, {}},
        {"389 from the connector", [this] { setDword(kWendrix, QStringLiteral("LDAP Port"), 389); }, {}},
        {"3268 from the connector", [this] { setDword(kWendrix, QStringLiteral("LDAP Port"), 3268); }, "3268"},
        // Once the connector's key exists, the setup's value is not read.
        {"connector key without a value",
         [this] {
             // The key exists but its value is empty. The 3268 written to the other key must then
             // be ignored, and no port line is expected.
             registry.writeValue(kWendrix, QStringLiteral("LDAP Port"), platform::RegistryValue::fromText(QString()));
             setDword(kHalcyra, QStringLiteral("LDAPPortNumber"), 3268);
         },
         {}},
    };
    for (const Case& c : cases) {
        c.arrange();
        ASSERT_TRUE(mvx::createEXMergeINIFile(QStringLiteral("OLDSRV"), QStringLiteral("Zürich-01"))) << c.name;
        // "ü" is expected as the single byte FC. The file written by the 3268 case is the longest,
        // so the shorter one after it also shows that nothing of the previous content is left at
        // the end.
        EXPECT_EQ(servertest::readBytes(bin(QStringLiteral("EXMERGE.INI"))), expectedIni("OLDSRV", "Z\xFCrich-01", c.port))
            << c.name;
    }

    // Without the connector, the setup's value counts.
    platform::MemoryRegistryStore fresh;
    // The fixture's registry already contains the connector's key, so the fallback can only be
    // reached with an empty store. The fixture's store is put back below, before this local one
    // goes out of scope.
    platform::setRegistry(&fresh);
    fresh.createKey(kHalcyra, nullptr);
    fresh.writeValue(kHalcyra, QStringLiteral("LDAPPortNumber"), platform::RegistryValue::fromDword(3268));
    ASSERT_TRUE(mvx::createEXMergeINIFile(QStringLiteral("A"), QStringLiteral("B")));
    EXPECT_EQ(servertest::readBytes(bin(QStringLiteral("EXMERGE.INI"))), expectedIni("A", "B", "3268"));
    platform::setRegistry(&registry);

    // The file's lines are copied into the run log.
    EXPECT_FALSE(logLinesWith({QStringLiteral("FILE: EXMERGE.INI"), QStringLiteral("DestServerName=Zürich-01")}).isEmpty());
    // Creating the settings file also leaves the log and data paths in exMergePaths(), matching
    // the names written into the file.
    EXPECT_EQ(mvx::exMergePaths().strExMergeLogFile, exmergeLog());
    EXPECT_EQ(mvx::exMergePaths().strExMergeDataDir, path(QStringLiteral("ExMergeData")));
}

TEST_F(ExMergeTest, MailboxFileNamesTheNewMailboxByTheStoresForm)
{
    install55();
    ASSERT_TRUE(mvx::createEXMergeINIFile(QStringLiteral("A"), QStringLiteral("B")));
    // The old DN lists its parts from the mailbox upwards with commas. ExMerge's form runs from
    // the organisation downwards with slashes, so "cn=jörg" moves from first to last place.
    const QString oldDn = QStringLiteral("cn=jörg,cn=Recipients,ou=Site1,o=Org1");
    const QByteArray oldName = "/o=Org1/ou=Site1/cn=Recipients/cn=j\xF6rg";

    // Exchange 5.5: the target's directory id, turned around the same way.
    ASSERT_TRUE(mvx::createMailBoxesFile(oldDn, QStringLiteral("cn=new,cn=Recipients,ou=Site1,o=Org1")));
    // A line is the old name, a tab, the new name and "\r\n". The file is written anew by each
    // call, so the second half of the test again finds one line only.
    EXPECT_EQ(servertest::readBytes(path(QStringLiteral("MAILBOXES.TXT"))),
              oldName + "\t/o=Org1/ou=Site1/cn=Recipients/cn=new\r\n");

    // Exchange 2000/2003: the target's mailbox name as it stands.
    mvx::fExchange2000 = true;
    // With fExchange2000 set, the target is already in the slash form and is copied without being
    // turned around; the old name is still converted.
    ASSERT_TRUE(mvx::createMailBoxesFile(oldDn, QStringLiteral("/o=Org1/ou=First/cn=Recipients/cn=new")));
    EXPECT_EQ(servertest::readBytes(path(QStringLiteral("MAILBOXES.TXT"))),
              oldName + "\t/o=Org1/ou=First/cn=Recipients/cn=new\r\n");
    EXPECT_FALSE(logLinesWith({QStringLiteral("FILE: MAILBOXES.TXT"), QStringLiteral("cn=new")}).isEmpty());
}

TEST_F(ExMergeTest, ACharacterOutsideTheCodePageCostsOnlyItselfInBothFiles)
{
    install55();
    mvx::fExchange2000 = true;
    // A sample pairs a text with the bytes it must become. Comparing the complete files shows that
    // a character the code page lacks does not cost its neighbours, the rest of the line or the
    // lines that follow.
    for (const ansisamples::Sample& s : ansisamples::samples()) {
        ASSERT_TRUE(mvx::createEXMergeINIFile(s.text, QStringLiteral("NEW-") + s.text)) << s.name;
        EXPECT_EQ(servertest::readBytes(bin(QStringLiteral("EXMERGE.INI"))), expectedIni(s.ansi, "NEW-" + s.ansi))
            << s.name;

        // The sample appears in both columns because they take different routes: the old name is
        // turned around first, the new one is copied.
        ASSERT_TRUE(mvx::createMailBoxesFile(QStringLiteral("cn=") + s.text + QStringLiteral(",cn=R,ou=S,o=Org1"),
                                             QStringLiteral("/o=Org1/cn=") + s.text))
            << s.name;
        EXPECT_EQ(servertest::readBytes(path(QStringLiteral("MAILBOXES.TXT"))),
                  "/o=Org1/ou=S/cn=R/cn=" + s.ansi + "\t/o=Org1/cn=" + s.ansi + "\r\n")
            << s.name;
    }
}

TEST_F(ExMergeTest, ValuesThatWouldBreakTheFilesAreNeverWritten)
{
    install55();
    // Valid files are written first and their bytes kept, so that the test can show later that a
    // refused call leaves the existing files untouched instead of emptying them.
    ASSERT_TRUE(mvx::createEXMergeINIFile(QStringLiteral("A"), QStringLiteral("B")));
    const QByteArray goodIni = servertest::readBytes(bin(QStringLiteral("EXMERGE.INI")));
    mvx::fExchange2000 = true;
    ASSERT_TRUE(mvx::createMailBoxesFile(QStringLiteral("cn=a,cn=b,ou=c,o=d"), QStringLiteral("/o=d/cn=x")));
    const QByteArray goodList = servertest::readBytes(path(QStringLiteral("MAILBOXES.TXT")));

    // These characters have a meaning in the files. A line break would start a new line, here a
    // second MergeAction; a tab separates the columns of the mailbox list; a quote encloses values
    // in the settings file.
    for (const QString& bad : {QStringLiteral("SRV\r\nMergeAction=1"), QStringLiteral("SRV\nX"),
                               QStringLiteral("SRV\tX"), QStringLiteral("SRV\"X")}) {
        EXPECT_FALSE(mvx::createEXMergeINIFile(bad, QStringLiteral("B")));
        EXPECT_FALSE(mvx::createEXMergeINIFile(QStringLiteral("A"), bad));
        EXPECT_FALSE(mvx::createMailBoxesFile(QStringLiteral("cn=a,cn=b,ou=c,o=d"), QStringLiteral("/o=d/cn=") + bad));
    }
    // A tab or line break in the old mailbox's name survives its conversion and is refused too.
    EXPECT_FALSE(mvx::createMailBoxesFile(QStringLiteral("cn=a\tb,cn=b,ou=c,o=d"), QStringLiteral("/o=d/cn=x")));
    // Both files still hold the valid content, so the values are checked before a file is opened
    // for writing.
    EXPECT_EQ(servertest::readBytes(bin(QStringLiteral("EXMERGE.INI"))), goodIni);
    EXPECT_EQ(servertest::readBytes(path(QStringLiteral("MAILBOXES.TXT"))), goodList);
    // Eight refusals: four bad values, each tried as source and as destination.
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlExMerge]createEXMergeINIFile"),
                            QStringLiteral("Not written")})
                  .size(),
              8);
    // Five refusals: the four bad values as the new mailbox name and the tab in the old one. The
    // value with "\r\n" is refused three times in total, twice for the settings file and once
    // here, which gives the count of 3 below.
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlExMerge]createMailBoxesFile"),
                            QStringLiteral("Not written")})
                  .size(),
              5);
    // The log shows the value without breaking its own line.
    EXPECT_EQ(logLinesWith({QStringLiteral("SRV\\r\\nMergeAction=1")}).size(), 3);
}

TEST_F(ExMergeTest, OnlyTheLastSummaryLineCounts)
{
    install55();
    ASSERT_TRUE(mvx::createEXMergeINIFile(QStringLiteral("A"), QStringLiteral("B")));
    // The flag is the expected return value, true when the last summary line reports errors. Order
    // decides: 2 errors followed by a clean line give false, 0 followed by 2 give true. A log
    // without a summary counts as no errors, even if it holds an "Error:" line.
    struct Case {
        const char* name;
        QByteArray log;
        bool errors;
    };
    const Case cases[] = {
        {"no errors", "start\r\n1 mailbox(es) successfully processed. 0 errors encountered.\r\n", false},
        {"errors", "1 mailbox(es) successfully processed. 3 errors encountered.\r\n", true},
        {"earlier errors, last clean",
         "0 Successfully Processed. 2 errors\r\nretry\r\n1 mailbox(es) successfully processed. 0 errors\r\n", false},
        {"earlier clean, last errors", "successfully processed. 0 errors\nsuccessfully processed. 2 errors\n", true},
        {"no summary line", "ExMerge started\r\nError: cannot log on\r\n", false},
        {"empty log", "", false},
        // The count is read from the five characters after the marker.
        {"long count", "successfully processed. 123456 errors\r\n", true},
        {"count after blanks", "successfully processed.  7 errors\r\n", false},
        {"no marker", "SUCCESSFULLY PROCESSED: 4 errors\r\n", false},
        {"last line without line break", "x\r\nsuccessfully processed. 1 errors", true},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(servertest::writeBytes(exmergeLog(), c.log));
        // A return value of true means that errors were found, not that parsing succeeded.
        EXPECT_EQ(mvx::parseExMergeLog(), c.errors) << c.name;
    }

    // A missing log gives false like a clean one; only the error line in the run log tells the two
    // apart.
    QFile::remove(exmergeLog());
    EXPECT_FALSE(mvx::parseExMergeLog());
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlExMerge]parseExMergeLog"),
                            QStringLiteral("Could not find the ExMerge log file: ") + exmergeLog() +
                                QStringLiteral(".  ExMerge probably failed.")})
                  .size(),
              1);
}

// Adds the state that executeEXMerge depends on: an installed program and a settings file, which
// between them fix the program path, the working folder and the log path. The tests then decide
// what the fake run leaves behind.
class ExMergeRunTest : public ExMergeTest {
protected:
    void SetUp() override
    {
        ExMergeTest::SetUp();
        install55();
        ASSERT_TRUE(mvx::createEXMergeINIFile(QStringLiteral("A"), QStringLiteral("B")));
    }

    // ExMerge's part: the log it leaves, or none.
    void playExMerge(std::optional<QByteArray> log)
    {
        // The callback runs later, inside executeEXMerge, so it holds its own copy of the log
        // text. It returns exit code 0 whatever the log says, which means that errors can be
        // noticed only by reading the log.
        starter.program = [this, log](const platform::ProcessSpec&) {
            if (log)
                servertest::writeBytes(exmergeLog(), *log);
            return 0;
        };
    }

    static constexpr char kErrorsLog[] = "1 mailbox(es) successfully processed. 1 errors encountered.\r\n";
};

TEST_F(ExMergeRunTest, RunsFromTheExchangeFolderAndAsksNothingWithoutErrors)
{
    // Has to be in place before executeEXMerge is called, so that the start goes to the fake,
    // which records it in starts.
    platform::ScopedProcessStarter scoped(starter);
    playExMerge(QByteArray("1 mailbox(es) successfully processed. 0 errors encountered.\r\n"));
    EXPECT_TRUE(mvx::executeEXMerge());
    // Fatal, because the lines below look at the first start.
    ASSERT_EQ(starter.starts.size(), 1);
    EXPECT_EQ(starter.starts[0].program, bin(QStringLiteral("ExMerge.exe")));
    EXPECT_EQ(starter.starts[0].arguments,
              (QStringList{QStringLiteral("-B"), QStringLiteral("-F"), QStringLiteral("EXMERGE.INI")}));
    // The settings file is passed by its bare name, so it is found only if the program runs in the
    // folder that contains it.
    EXPECT_EQ(starter.starts[0].workingDirectory, path(QStringLiteral("Exchsrvr/bin")));
    EXPECT_TRUE(answers.asked().isEmpty());
}

TEST_F(ExMergeRunTest, AStaleLogIsNeverJudged)
{
    platform::ScopedProcessStarter scoped(starter);
    // The old log reports an error; if it were judged, the test would see questions to the user.
    ASSERT_TRUE(servertest::writeBytes(exmergeLog(), kErrorsLog));
    // This run leaves no log of its own.
    playExMerge(std::nullopt);
    // No log counts as no errors, so the move goes on without a question.
    EXPECT_TRUE(mvx::executeEXMerge());
    // The old file is gone although the fake wrote nothing, so executeEXMerge itself removes it.
    EXPECT_FALSE(QFile::exists(exmergeLog()));
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_EQ(logLinesWith({QStringLiteral("Could not find the ExMerge log file")}).size(), 1);
}

TEST_F(ExMergeRunTest, ErrorsAskWhetherToViewTheLogAndWhetherToGoOn)
{
    platform::ScopedProcessStarter scoped(starter);
    playExMerge(QByteArray(kErrorsLog));
    // The two answers act separately: view alone decides whether the log is opened, and goOn alone
    // decides the return value. The four rows are the four combinations.
    struct Case {
        mvx::PromptAnswer view, goOn;
        bool result;
        bool shown;
    };
    const Case cases[] = {
        {mvx::PromptAnswer::No, mvx::PromptAnswer::Yes, true, false},
        {mvx::PromptAnswer::Yes, mvx::PromptAnswer::No, false, true},
        {mvx::PromptAnswer::Yes, mvx::PromptAnswer::Yes, true, true},
        {mvx::PromptAnswer::No, mvx::PromptAnswer::No, false, false},
    };
    for (const Case& c : cases) {
        // Questions and opened files add up over the loop, so they are cleared for each case.
        answers.clear();
        launcher->opened.clear();
        // Answers are used in the order queued, which has to match the order of the questions:
        // first the log, then going on.
        answers.queue(c.view);
        answers.queue(c.goOn);
        EXPECT_EQ(mvx::executeEXMerge(), c.result);
        // Both questions are asked in each case; declining to view the log does not skip the
        // second.
        ASSERT_EQ(answers.asked().size(), 2);
        for (const mvx::PromptRequest& r : answers.asked()) {
            EXPECT_EQ(r.title, QStringLiteral("Inbox Merge Error"));
            EXPECT_EQ(r.buttons, mvx::PromptButtons::YesNo);
            EXPECT_EQ(r.icon, mvx::PromptIcon::None);
            EXPECT_EQ(r.defaultAnswer, mvx::PromptAnswer::Yes);
        }
        EXPECT_EQ(answers.asked()[0].text, QStringLiteral("An error occurred during the merging of the user's inbox.  "
                                                          "Do you want to view the log file?"));
        EXPECT_EQ(answers.asked()[1].text, QStringLiteral("Do you want to continue with the migration of this "
                                                          "subscriber.  (You will need to manually merge messages.)"));
        EXPECT_EQ(launcher->opened, c.shown ? QStringList{exmergeLog()} : QStringList{});
    }
    // The failed run's log is copied into the run log.
    EXPECT_FALSE(logLinesWith({QStringLiteral("FILE: EXMERGE.LOG"), QStringLiteral("1 errors encountered")}).isEmpty());
}

TEST_F(ExMergeRunTest, AProgramThatCannotStartIsLoggedAndTheMoveGoesOn)
{
    platform::ScopedProcessStarter scoped(starter);
    // Makes the fake refuse to start exactly this path.
    starter.missingPrograms << bin(QStringLiteral("ExMerge.exe"));
    // A log with errors lies ready, yet no question may follow: when the program never ran, its
    // log says nothing about this move.
    ASSERT_TRUE(servertest::writeBytes(exmergeLog(), kErrorsLog));
    // A failed start still returns true, so the error line checked below is what remains to tell
    // of it.
    EXPECT_TRUE(mvx::executeEXMerge());
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlExMerge]executeEXMerge"),
                            QStringLiteral("ExMerge could not be started")})
                  .size(),
              1);
}

} // namespace
