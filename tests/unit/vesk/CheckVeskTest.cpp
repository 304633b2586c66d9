/*
 * Runs checkVesk against a SQLite database, a fake process starter and prepared prompt answers,
 * and examines what it writes, asks, logs and returns. The check lists the directory ids of the
 * stores in VESKINPUT.TXT, starts vesk and judges VESKOUTPUT.TXT. The fixture's starter plays that
 * program: it keeps the input it was given and turns it into a result through the function in
 * vesk, which a test replaces to stage an outcome. File names are relative, so SetUp has to make
 * the test folder current before any check runs.
 */
#include "tests/unit/serversupport/ServerTestSupport.h"

#include "tests/common/ansisamples/AnsiSamples.h"
#include "tests/common/fifo/Fifo.h"

#include "platform/database/DbConnection.h"
#include "platform/process/FakeProcessStarter.h"
#include "platform/workstation/FakeWorkstation.h"
#include "server/vesk/mdlVesk.h"
#include "support/localize/modLocalize.h"
#include "support/workstation/WorkStationInfo.h"

#include <functional>

using namespace mvx;
using servertest::readBytes;
using servertest::writeBytes;

namespace {

const QString kIdA = QStringLiteral("0358564d00000040800000000000000a");
const QString kIdB = QStringLiteral("0358564d00000040800000000000000b");
const QString kCrLf = QStringLiteral("\r\n");

// Expected texts are built from the same string resources as the check's own, so they hold
// whatever language is loaded.
QString t(int id)
{
    return myLoadResString(id);
}

// The part of the question between the stores and the end, built as the check builds it.
QString rightsQuestion(const QString& user, const QString& list)
{
    // The user and the list appear twice. The list brings a line end after each store, so the
    // extra one after its first use makes an empty line, while the second use is followed directly
    // by the next text.
    return t(1088) + user + t(1089) + kCrLf + list + kCrLf + t(1090) + kCrLf + t(1091) + kCrLf + kCrLf + t(1102) +
           user + t(1103) + kCrLf + list + t(1104) + kCrLf + kCrLf + t(1105);
}

class CheckVeskTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // The current folder belongs to the whole process, so it is remembered here and put back
        // in TearDown.
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        // The check is skipped for Exchange 5.5, so the tests need the other mail store by
        // default.
        setMailstore(servertest::kExchange2000ProgId);
        auto workstation = std::make_shared<platform::FakeWorkstation>();
        // This user name is the one expected in the question about missing rights.
        workstation->userInfo = platform::UserInfo{QStringLiteral("jdoe"), {}, {}, {}};
        createGWorkstation(workstation);

        platform::DataSourceSettings settings;
        settings.driver = QStringLiteral("QSQLITE");
        // The counter is the one thing SetUp does not reset. A test that calls SetUp again gets
        // server2.db after server1.db, and the CREATE TABLE statements below do not meet tables
        // that already exist.
        settings.file = path(QStringLiteral("server%1.db").arg(++databases));
        QFile::remove(path("VESKINPUT.TXT"));
        QFile::remove(path("VESKOUTPUT.TXT"));
        runs = 0;
        inputSeen.clear();
        // Both used stores are granted unless a test says otherwise, so each test states only what
        // differs from success.
        vesk = grantingOnly({kIdA, kIdB});
        starter.missingPrograms.clear();
        starter.starts.clear();
        answers.clear();
        settings.createFile = true;
        db.open(settings, QStringLiteral("OndrelDb"));
        db.execute("CREATE TABLE MailboxStore (MailboxStoreObjectId text, Alias text, DirectoryId text, MailDatabase text)");
        db.execute("CREATE TABLE Subscriber (SubscriberObjectID text, MailboxStoreObjectId text)");
        // The first store has two subscribers, so a query that lists a store once for each
        // subscriber would show a duplicate; the third has none and must not be listed at all.
        addStore("{s1}", "Mailbox Store (MAIL01)", kIdA, 2);
        addStore("{s2}", "Second Store (MAIL01)", kIdB, 1);
        addStore("{s3}", "Unused Store", "ffffffffffffffffffffffffffffffff", 0);

        // Plays Vesk: answers each input line by the rule and writes the result file.
        starter.program = [this](const platform::ProcessSpec& spec) {
            // Counts real starts only. When the program is set as missing this function is not
            // reached, and runs stays 0.
            ++runs;
            EXPECT_EQ(spec.program, "vesk");
            EXPECT_EQ(spec.arguments, (QStringList{"/I:VESKINPUT.TXT", "/O:VESKOUTPUT.TXT"}));
            inputSeen = readBytes(path("VESKINPUT.TXT"));
            // With an empty vesk the program still ends with 0 but leaves no result file, so
            // success of the process alone proves nothing.
            if (vesk)
                writeBytes(path("VESKOUTPUT.TXT"), vesk(inputSeen));
            return 0;
        };
    }

    void TearDown() override
    {
        // The database is closed and the folder left before the base class cleans up, as an open
        // file or a current folder can prevent its removal on Windows.
        db.close();
        QDir::setCurrent(previousFolder);
        // Replaces the workstation with a plain one, so that the user jdoe does not carry over
        // into later tests.
        createGWorkstation(std::make_shared<platform::FakeWorkstation>());
        ServerTest::TearDown();
    }

    void addStore(const QString& id, const QString& alias, const QString& directoryId, int subscribers)
    {
        db.execute("INSERT INTO MailboxStore VALUES (?, ?, ?, ?)", {id, alias, directoryId, QStringLiteral("db")});
        // Subscriber ids are made from the store's id and a running number, so they differ across
        // stores.
        for (int i = 0; i < subscribers; ++i)
            db.execute("INSERT INTO Subscriber VALUES (?, ?)", {QStringLiteral("{sub%1%2}").arg(id).arg(i), id});
    }

    // A Vesk that answers "1" for the ids given and "0" for the others.
    static std::function<QByteArray(const QByteArray&)> grantingOnly(const QStringList& granted)
    {
        // The list is captured by value because the returned function outlives this call.
        return [granted](const QByteArray& input) {
            QByteArray out;
            for (const QByteArray& line : input.split('\n')) {
                // Trimming takes off the CR that splitting at LF leaves, and the empty piece after
                // the last line end is skipped. A granted id X gives the line "X","1" and any
                // other "X","0", in the order of the input.
                const QByteArray id = line.trimmed();
                if (!id.isEmpty())
                    out += "\"" + id + "\",\"" + (granted.contains(QString::fromLatin1(id)) ? "1" : "0") + "\"\r\n";
            }
            return out;
        };
    }

    bool check()
    {
        // The fake replaces the real process starter only for the length of this call.
        platform::ScopedProcessStarter scoped(starter);
        return checkVesk(db);
    }

    QString previousFolder;
    platform::DbConnection db;
    platform::FakeProcessStarter starter;
    std::function<QByteArray(const QByteArray&)> vesk = grantingOnly({kIdA, kIdB});
    QByteArray inputSeen;
    int runs = 0;
    int databases = 0;
};

} // namespace

TEST_F(CheckVeskTest, Exchange55IsNotChecked)
{
    setMailstore(servertest::kExchange55ProgId);
    EXPECT_TRUE(check());
    // No start, no input file and no prompt: the check has to return before it does any work, not
    // just ignore the result.
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(QFile::exists(path("VESKINPUT.TXT")));
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_EQ(logLinesWith({"Mailstore type is Exchange 5.5, Send as / Receive As rights not checked."}).size(), 1);
}

TEST_F(CheckVeskTest, AllStoresGrantedKeepsMerging)
{
    EXPECT_TRUE(check());
    EXPECT_EQ(runs, 1);
    // The stores subscribers use, each once, as the database holds them.
    QList<QByteArray> lines = inputSeen.split('\n');
    std::sort(lines.begin(), lines.end());
    // Each id keeps the CR before the LF at which the text was split, and the final line end
    // leaves one empty piece, which sorts to the front. Sorting is needed because the order comes
    // from the query.
    EXPECT_EQ(lines, (QList<QByteArray>{"", (kIdA + "\r").toLatin1(), (kIdB + "\r").toLatin1()}));
    EXPECT_TRUE(answers.asked().isEmpty());
    EXPECT_TRUE(fMergeMessages);
}

TEST_F(CheckVeskTest, AnIdOutsideTheCodePageCostsOnlyItsCharacterInTheInputList)
{
    // The subscribers made by SetUp stay, but their stores are gone, so only the stores added
    // below can be listed.
    db.execute("DELETE FROM MailboxStore");
    QList<QByteArray> expected;
    int n = 0;
    for (const ansisamples::Sample& s : ansisamples::samples()) {
        ++n;
        // The sample text takes the place of the directory id, the column that goes into the input
        // list. Each store needs one subscriber or it would be left out.
        addStore(QStringLiteral("{x%1}").arg(n), QStringLiteral("Store %1").arg(n), s.text, 1);
        expected << s.ansi + "\r\n";
    }
    // Only the list Vesk is given counts here, not how its answer is judged.
    vesk = nullptr;
    check();
    ASSERT_EQ(runs, 1);

    // One line a store, each with its own CR LF; the order is the query's.
    QList<QByteArray> lines;
    // Cuts at CR LF and keeps it on each line, so a line that ends in any other way is noticed. A
    // rest without CR LF fails the assertion and ends the test; otherwise rest gets shorter each
    // time until it is empty.
    for (QByteArray rest = inputSeen; !rest.isEmpty();) {
        const qsizetype end = rest.indexOf("\r\n");
        ASSERT_GE(end, 0) << inputSeen.toStdString();
        lines << rest.left(end + 2);
        rest = rest.mid(end + 2);
    }
    std::sort(lines.begin(), lines.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lines, expected);
}

TEST_F(CheckVeskTest, MissingRightsAskWhetherToMergeAnyway)
{
    vesk = grantingOnly({});
    for (const PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        // Both rounds use the same fixture. The first, answered No, leaves fMergeMessages false
        // and one prompt on record, so both are reset before the second.
        answers.clear();
        fMergeMessages = true;
        answers.queue(answer);
        const bool result = check();

        // Checked before first() is called, which must not be used on an empty list.
        ASSERT_GE(answers.asked().size(), 1);
        const PromptRequest& question = answers.asked().first();
        // Both stores, in the order of Vesk's answers, each on its own line.
        const QString a = "Mailbox Store (MAIL01) {" + kIdA + "}\r\n";
        const QString b = "Second Store (MAIL01) {" + kIdB + "}\r\n";
        // The question follows the order of Vesk's answers, and the fake answers in the order of
        // its input, so the first id of the input decides which store is named first.
        const QString list = inputSeen.startsWith(kIdA.toLatin1()) ? a + b : b + a;
        EXPECT_EQ(question.text, rightsQuestion("jdoe", list));
        EXPECT_EQ(question.title, t(1092));
        EXPECT_EQ(question.buttons, PromptButtons::YesNo);
        EXPECT_EQ(question.icon, PromptIcon::Warning);
        // No is preselected, so pressing Enter without reading does not override the check.
        EXPECT_EQ(question.defaultAnswer, PromptAnswer::No);

        if (answer == PromptAnswer::Yes) {
            EXPECT_TRUE(result);
            EXPECT_TRUE(fMergeMessages);
            // Choosing Yes brings a second prompt, which only warns and offers nothing but Ok;
            // merging stays on whatever happens there.
            ASSERT_EQ(answers.asked().size(), 2);
            const PromptRequest& warning = answers.asked().at(1);
            EXPECT_EQ(warning.text, t(1106) + kCrLf + kCrLf + t(1107) + kCrLf + t(1108));
            EXPECT_EQ(warning.title, t(1109));
            EXPECT_EQ(warning.icon, PromptIcon::Critical);
            EXPECT_EQ(warning.buttons, PromptButtons::Ok);
            EXPECT_EQ(logLinesWith({"VESK check failed but user selected to override this failure"}).size(), 1);
        } else {
            EXPECT_FALSE(result);
            EXPECT_FALSE(fMergeMessages);
            EXPECT_EQ(answers.asked().size(), 1);
        }
    }
}

TEST_F(CheckVeskTest, FailuresWithoutOverride)
{
    // Two messages share their last two lines. The first says that the check itself failed, the
    // second that there was no result to judge.
    const QString checkFailed = t(1093) + kCrLf + t(1090) + kCrLf + t(1091);
    const QString noResult = t(1094) + kCrLf + t(1090) + kCrLf + t(1091);
    struct Case {
        const char* name;
        std::function<void()> setUp;
        QString message;
        int runs;
    };
    // The expected runs tell where the check gave up: 0 means before the program ran, 1 means
    // while judging its result. Each case is one where an override must not be offered.
    const QList<Case> cases = {
        {"Vesk could not read its input, after a failing store",
         [this] {
             // The line with an empty id outweighs the "0" for the first store. That "0" alone
             // would lead to the question whether to merge anyway; here the check counts as failed
             // and nothing is asked.
             vesk = [](const QByteArray&) {
                 return QByteArray("\"" + kIdA.toLatin1() + "\",\"0\"\r\n\"" + kIdB.toLatin1() + "\",\"1\"\r\n\"\",\"0\"\r\n");
             };
         },
         checkFailed, 1},
        {"no result file", [this] { vesk = nullptr; }, noResult, 1},
        {"a stale result file is not judged",
         [this] {
             // Both old answers are "1", so reading the leftover file would let the check pass.
             // Expecting the "no result" message shows that an earlier run's file does not count.
             writeBytes(path("VESKOUTPUT.TXT"), "\"" + kIdA.toLatin1() + "\",\"1\"\r\n\"" + kIdB.toLatin1() + "\",\"1\"\r\n");
             vesk = nullptr;
         },
         noResult, 1},
        {"Vesk cannot be started", [this] { starter.missingPrograms = {"vesk"}; }, noResult, 0},
        {"a store without result",
         [this] { vesk = [](const QByteArray&) { return QByteArray("\"" + kIdA.toLatin1() + "\",\"1\"\r\n"); }; },
         checkFailed, 1},
        {"a malformed line",
         [this] {
             // The answers for both stores are good, so it is the one extra line that cannot be
             // parsed that fails the check; it is not skipped.
             vesk = [](const QByteArray& input) { return grantingOnly({kIdA, kIdB})(input) + "\"garbage\r\n"; };
         },
         checkFailed, 1},
        {"a digit that is neither 0 nor 1",
         [this] {
             vesk = [](const QByteArray&) {
                 return QByteArray("\"" + kIdA.toLatin1() + "\",\"1\"\r\n\"" + kIdB.toLatin1() + "\",\"\"\r\n");
             };
         },
         checkFailed, 1},
        {"the store list cannot be read", [this] { db.execute("DROP TABLE MailboxStore"); }, checkFailed, 0},
        {"a store id Vesk would read as two lines",
         [this] { addStore("{s4}", "Odd Store", "abc\tdef", 1); }, checkFailed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case from a clean folder and database.
        TearDown();
        // Follows a TearDown called by hand, so the two stay paired: the framework's own SetUp is
        // matched by the first of these, and the last SetUp here by the framework's TearDown.
        SetUp();
        // Runs after SetUp, because SetUp would put the default answers back and remove the stale
        // result file.
        c.setUp();
        EXPECT_FALSE(check());
        EXPECT_FALSE(fMergeMessages);
        EXPECT_EQ(runs, c.runs);
        // Exactly one prompt, and with Ok alone: the user is told, not asked.
        ASSERT_EQ(answers.asked().size(), 1);
        EXPECT_EQ(answers.asked().first().text, c.message);
        EXPECT_EQ(answers.asked().first().title, t(1092));
        EXPECT_EQ(answers.asked().first().icon, PromptIcon::Critical);
        EXPECT_EQ(answers.asked().first().buttons, PromptButtons::Ok);
    }
}

// A FIFO in the result's place would hold the reader in open() for ever: it is refused at once and
// the check counts as failed.
TEST_F(CheckVeskTest, AResultThatIsNotAFileIsRefusedWithoutWaiting)
{
    // Replaces the whole program and not just vesk, since the fixture's version would write a
    // regular file. It therefore has to count the run itself.
    starter.program = [this](const platform::ProcessSpec&) {
        ++runs;
        EXPECT_TRUE(mvxtest::makeFifo(path("VESKOUTPUT.TXT")));
        return 0;
    };
    // Starts as true so that the false expected below can only come from a check that has
    // returned.
    bool merging = true;
    // The check has 10 seconds to end, so a reader stuck on the FIFO shows as a failed test and
    // not as a run that hangs.
    EXPECT_TRUE(mvxtest::endsWithin(10000, path("VESKOUTPUT.TXT"), [&] { merging = check(); }));
    EXPECT_FALSE(merging);
    EXPECT_FALSE(fMergeMessages);
    ASSERT_EQ(answers.asked().size(), 1);
    // Something is there but cannot be judged, so the message is that of a failed check, not the
    // one for a missing result.
    EXPECT_EQ(answers.asked().first().text, t(1093) + kCrLf + t(1090) + kCrLf + t(1091));
    EXPECT_EQ(logLinesWith({"Path/File access error: ", "VESKOUTPUT.TXT: it is a FIFO, not a regular file"}).size(), 1);
}

TEST_F(CheckVeskTest, MissingResultFileIsLoggedWithTheCommand)
{
    vesk = nullptr;
    EXPECT_FALSE(check());
    // The command and the folder go into the log because both file names are relative: together
    // they let a maintainer repeat the call by hand.
    EXPECT_EQ(logLinesWith({"ERROR", "Command: vesk /I:VESKINPUT.TXT /O:VESKOUTPUT.TXT"}).size(), 1);
    EXPECT_EQ(logLinesWith({"ERROR", "App Path:" + dir.path()}).size(), 1);
}

TEST_F(CheckVeskTest, AFailureForAnUnknownStoreStillAsks)
{
    // Both known stores are granted and the only "0" belongs to an id that the database does not
    // hold.
    vesk = [](const QByteArray& input) {
        return grantingOnly({kIdA, kIdB})(input) + "\"00000000000000000000000000000000\",\"0\"\r\n";
    };
    answers.queue(PromptAnswer::No);
    EXPECT_FALSE(check());
    ASSERT_EQ(answers.asked().size(), 1);
    // A refusal counts even when no store can be named for it. The question is still asked, with
    // an empty list in both places.
    EXPECT_EQ(answers.asked().first().text, rightsQuestion("jdoe", QString()));
}
