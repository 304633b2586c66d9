// Behaviour shared by both stores, then what only the file store does: re-reading, atomic and
// locked saves, and damaged or unreadable files.
#include "platform/registry/FileRegistryStore.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "platform/registry/RegFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;

namespace {

// A file that cannot be opened gives an empty array, the same result as an empty file, so a
// comparison against expected text fails in both cases without telling them apart.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion ends only this helper, not the test that called it. The QFile is closed when it
// goes out of scope, so the bytes are in the file by the time the caller's next store operation
// reads it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Collects what the stores report instead of printing it.
class ReportCollector {
public:
    // The reporter is shared by the whole process and the lambda keeps a pointer to this object.
    // The collector must therefore stay at one address, and two of them alive at once would take
    // the reporter from each other.
    ReportCollector()
    {
        setRegistryReporter([this](const QString& line) { lines << line; });
    }
    // Removes the lambda before its target goes away; a later report would otherwise append to a
    // destroyed list.
    ~ReportCollector() { setRegistryReporter(nullptr); }
    QStringList lines;
};

// Both makers offer the same make(), which is all the typed fixture asks of them. Another store
// joins the shared tests by adding such a maker to StoreMakers.
struct MemoryStoreMaker {
    std::unique_ptr<RegistryStore> make() { return std::make_unique<MemoryRegistryStore>(); }
};

// The temporary folder is a member so that it lives as long as the maker. The "hive" subfolder is
// not created here, so the first save into this store also has to make the folder.
struct FileStoreMaker {
    QTemporaryDir dir;
    std::unique_ptr<RegistryStore> make()
    {
        return std::make_unique<FileRegistryStore>(dir.filePath(QStringLiteral("hive/HKLM.reg")));
    }
};

// The order of the members matters: maker is initialised first because store is built from it, and
// destroyed last, so the file store's folder is still there while the store exists.
template <typename Maker>
class RegistryStoreContract : public ::testing::Test {
protected:
    Maker maker;
    std::unique_ptr<RegistryStore> store = maker.make();
};

using StoreMakers = ::testing::Types<MemoryStoreMaker, FileStoreMaker>;
// Each TYPED_TEST below is compiled and run once per maker, with a new fixture and so an empty
// store each time.
TYPED_TEST_SUITE(RegistryStoreContract, StoreMakers);

} // namespace

TYPED_TEST(RegistryStoreContract, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    // The fixture is a template that depends on the type parameter, so its members are found only
    // through this->.
    RegistryStore& s = *this->store;
    // Starts as true so that the first EXPECT_FALSE proves createKey really stored an answer.
    bool existed = true;
    ASSERT_EQ(s.createKey(QStringLiteral("Software\\Telvanor\\Movarex"), &existed), RegStatus::Ok);
    EXPECT_FALSE(existed);
    // One trailing backslash is accepted and names the same key; two are refused, as the bad paths
    // in MissingKeysAndBadPaths show.
    ASSERT_EQ(s.createKey(QStringLiteral("SOFTWARE\\TELVANOR\\movarex\\"), &existed), RegStatus::Ok);
    EXPECT_TRUE(existed);
    // The two upper levels are matched without regard to case and reused. The flag speaks for the
    // last key of the path alone, so it is false although the parents were there.
    ASSERT_EQ(s.createKey(QStringLiteral("software\\TELVANOR\\Other"), &existed), RegStatus::Ok);
    EXPECT_FALSE(existed);

    ASSERT_EQ(s.writeValue(QStringLiteral("Software\\Telvanor\\Movarex"), QStringLiteral("Merge Messages"),
                           RegistryValue::fromDword(1)),
              RegStatus::Ok);
    // Replaces the data 1 with 0 under the existing name. A store that compared names exactly
    // would end up with two values, and the comparison of the formatted text below would show it.
    ASSERT_EQ(s.writeValue(QStringLiteral("software\\telvanor\\movarex\\"), QStringLiteral("MERGE MESSAGES"),
                           RegistryValue::fromDword(0)),
              RegStatus::Ok);
    RegistryValue value;
    ASSERT_EQ(s.readValue(QStringLiteral("SoftWare\\TelVanor\\MoVarex"), QStringLiteral("merge messages"), &value),
              RegStatus::Ok);
    EXPECT_EQ(value, RegistryValue::fromDword(0));

    // Seen through the format both stores share: the first spellings, one value.
    RegistryKey expected(QStringLiteral("HKEY_LOCAL_MACHINE"));
    // ensurePath returns the deepest key, here Telvanor, so both children are hung below it
    // without repeating the path.
    RegistryKey& telvanor = expected.ensurePath({QStringLiteral("Software"), QStringLiteral("Telvanor")});
    telvanor.ensureChild(QStringLiteral("Movarex")).setValue(QStringLiteral("Merge Messages"), RegistryValue::fromDword(0));
    telvanor.ensureChild(QStringLiteral("Other"));
    QByteArray actual;
    // The memory store hands over its tree, which is formatted here, while the file store's bytes
    // are taken from disk as they are. The file must therefore equal the formatter's output byte
    // for byte. The cast in the other branch holds only while StoreMakers lists these two stores.
    if (auto* memory = dynamic_cast<MemoryRegistryStore*>(&s))
        actual = formatRegFile(memory->root());
    else
        actual = readFile(static_cast<FileRegistryStore&>(s).path());
    EXPECT_EQ(actual, formatRegFile(expected));
}

TYPED_TEST(RegistryStoreContract, MissingKeysAndBadPaths)
{
    RegistryStore& s = *this->store;
    RegistryValue value;
    EXPECT_EQ(s.openKey(QStringLiteral("Software"), KeyAccess::Read), RegStatus::NotFound);
    EXPECT_EQ(s.readValue(QStringLiteral("Software"), QStringLiteral("x"), &value), RegStatus::NotFound);
    // A value is never written into a key that does not exist, and the key is not made for it.
    EXPECT_EQ(s.writeValue(QStringLiteral("Software"), QStringLiteral("x"), RegistryValue::fromDword(1)),
              RegStatus::NotFound);
    // Asked a second time because the refused write might have created the key as a side effect.
    EXPECT_EQ(s.openKey(QStringLiteral("Software"), KeyAccess::Read), RegStatus::NotFound);

    ASSERT_EQ(s.createKey(QStringLiteral("Software"), nullptr), RegStatus::Ok);
    // A missing value in an existing key gives the same status as a missing key; callers that need
    // to tell them apart have to open the key first.
    EXPECT_EQ(s.readValue(QStringLiteral("Software"), QStringLiteral("x"), &value), RegStatus::NotFound);
    // The hive's root always exists.
    EXPECT_EQ(s.openKey(QString(), KeyAccess::Read), RegStatus::Ok);

    // After C++ unescaping these are an empty name in the middle, an empty name at the start, two
    // trailing backslashes and a line break inside a name. They count as paths that lead nowhere,
    // hence NotFound even from createKey.
    for (const char* bad : {"Software\\\\Telvanor", "\\Software", "Software\\\\", "A\nB"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(s.createKey(QString::fromLatin1(bad), nullptr), RegStatus::NotFound);
        EXPECT_EQ(s.openKey(QString::fromLatin1(bad), KeyAccess::Read), RegStatus::NotFound);
    }
    // The key exists at this point, so the line break in the value's name is what fails, and it
    // gives Failed where a bad path gives NotFound.
    EXPECT_EQ(s.writeValue(QStringLiteral("Software"), QStringLiteral("two\nlines"), RegistryValue::fromDword(1)),
              RegStatus::Failed);
}

TYPED_TEST(RegistryStoreContract, DenySwitchesHoldForTheirKeyOnly)
{
    RegistryStore& s = *this->store;
    ASSERT_EQ(s.createKey(QStringLiteral("Locked\\Inner"), nullptr), RegStatus::Ok);
    ASSERT_EQ(s.writeValue(QStringLiteral("Locked"), QStringLiteral("v"), RegistryValue::fromDword(7)), RegStatus::Ok);

    // The switch is set with another case and a trailing backslash, so it works only if it is
    // matched by the same rules as key paths.
    s.denyRead(QStringLiteral("LOCKED\\"));
    RegistryValue value;
    EXPECT_EQ(s.openKey(QStringLiteral("Locked"), KeyAccess::Read), RegStatus::AccessDenied);
    EXPECT_EQ(s.readValue(QStringLiteral("Locked"), QStringLiteral("v"), &value), RegStatus::AccessDenied);
    // Reading and writing are denied separately, and the denial is not handed down to Inner.
    EXPECT_EQ(s.openKey(QStringLiteral("Locked"), KeyAccess::Write), RegStatus::Ok);
    EXPECT_EQ(s.openKey(QStringLiteral("Locked\\Inner"), KeyAccess::Read), RegStatus::Ok);
    s.denyRead(QStringLiteral("Locked"), false);
    EXPECT_EQ(s.readValue(QStringLiteral("Locked"), QStringLiteral("v"), &value), RegStatus::Ok);

    s.denyWrite(QStringLiteral("Locked"));
    EXPECT_EQ(s.openKey(QStringLiteral("Locked"), KeyAccess::Write), RegStatus::AccessDenied);
    EXPECT_EQ(s.writeValue(QStringLiteral("Locked"), QStringLiteral("v"), RegistryValue::fromDword(8)),
              RegStatus::AccessDenied);
    // No new key below a key that may not be written; existing keys still open.
    EXPECT_EQ(s.createKey(QStringLiteral("Locked\\New\\Deeper"), nullptr), RegStatus::AccessDenied);
    // The refused path had two missing levels. Finding no New shows that nothing was created
    // halfway before the denial was noticed.
    EXPECT_EQ(s.openKey(QStringLiteral("Locked\\New"), KeyAccess::Read), RegStatus::NotFound);
    bool existed = false;
    // Creating a key that is already there adds nothing to Locked, so the write denial on the
    // parent does not matter.
    EXPECT_EQ(s.createKey(QStringLiteral("Locked\\Inner"), &existed), RegStatus::Ok);
    EXPECT_TRUE(existed);
    EXPECT_EQ(s.writeValue(QStringLiteral("Locked\\Inner"), QStringLiteral("v"), RegistryValue::fromDword(9)),
              RegStatus::Ok);
    // A key denied before it exists stays denied once created.
    s.denyWrite(QStringLiteral("Later"));
    ASSERT_EQ(s.createKey(QStringLiteral("Later"), nullptr), RegStatus::Ok);
    EXPECT_EQ(s.openKey(QStringLiteral("later"), KeyAccess::Write), RegStatus::AccessDenied);

    // Still 7: the refused write of 8 left no trace, and a key that denies writing can be read.
    EXPECT_EQ(s.readValue(QStringLiteral("Locked"), QStringLiteral("v"), &value), RegStatus::Ok);
    EXPECT_EQ(value, RegistryValue::fromDword(7));
}

// Members are built in the order written: path needs dir, and store needs path. The collector
// comes last, so it hears nothing from the store's constructor, and it is destroyed first, which
// takes the reporter away before the store goes.
class FileRegistryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("HKEY_LOCAL_MACHINE.reg"));
    FileRegistryStore store{path};
    ReportCollector reports;
};

TEST_F(FileRegistryStoreTest, ReadsTheFileAgainForEveryOperation)
{
    EXPECT_FALSE(QFile::exists(path)); // no file is an empty hive
    EXPECT_EQ(store.openKey(QStringLiteral("Software"), KeyAccess::Read), RegStatus::NotFound);

    writeFile(path, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"A\"=\"1\"\n");
    RegistryValue value;
    ASSERT_EQ(store.readValue(QStringLiteral("Software"), QStringLiteral("A"), &value), RegStatus::Ok);
    EXPECT_EQ(value.text(), QStringLiteral("1"));

    // Another process changed the file: the next write starts from its content, not a cached one.
    writeFile(path, "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"B\"=\"2\"\n");
    ASSERT_EQ(store.writeValue(QStringLiteral("Software"), QStringLiteral("C"), RegistryValue::fromText("3")),
              RegStatus::Ok);
    // A was only in the first version of the file. Had the write started from remembered content,
    // A would have come back and B would be gone.
    EXPECT_EQ(store.readValue(QStringLiteral("Software"), QStringLiteral("A"), &value), RegStatus::NotFound);
    EXPECT_EQ(store.readValue(QStringLiteral("Software"), QStringLiteral("B"), &value), RegStatus::Ok);
    EXPECT_EQ(store.readValue(QStringLiteral("Software"), QStringLiteral("C"), &value), RegStatus::Ok);
    // This also covers the first lookup, made before the file existed: a missing hive is not
    // reported as a problem.
    EXPECT_TRUE(reports.lines.isEmpty());
    // Only the hive and its lock file are left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList({QStringLiteral("HKEY_LOCAL_MACHINE.reg"), QStringLiteral("HKEY_LOCAL_MACHINE.reg.lock")}));
}

TEST_F(FileRegistryStoreTest, AFailedSaveLeavesTheOldFileWhole)
{
    ASSERT_EQ(store.createKey(QStringLiteral("Software\\Telvanor\\Movarex"), nullptr), RegStatus::Ok);
    ASSERT_EQ(store.writeValue(QStringLiteral("Software\\Telvanor\\Movarex"), QStringLiteral("Scope"),
                               RegistryValue::fromText(QStringLiteral("subtree"))),
              RegStatus::Ok);
    const QByteArray before = readFile(path);

    // A real write failure, even for root: a file-size limit below the new file's size.
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write call returns an error that the store can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = old;
    // Only the soft limit is lowered, because a process may raise that again up to the unchanged
    // hard limit. The old content just fits; the old content plus 4096 bytes of data cannot.
    tight.rlim_cur = rlim_t(before.size());
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    // The status is kept and checked later, so that no assertion can leave the test, or print to a
    // file, while the limit is in force.
    const RegStatus status = store.writeValue(QStringLiteral("Software\\Telvanor\\Movarex"), QStringLiteral("Big"),
                                              RegistryValue::fromBinary(QByteArray(4096, 'x')));
    // The limit and the ignored signal hold for the whole process, test output included, so both
    // are put back before anything is checked.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(status, RegStatus::Failed);
    EXPECT_EQ(readFile(path), before);
    // The two are the hive and its lock file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2); // no temporary file left behind
    ASSERT_EQ(reports.lines.size(), 1);
    EXPECT_TRUE(reports.lines[0].contains(QLatin1String("cannot be saved")));
    RegistryValue value;
    EXPECT_EQ(store.readValue(QStringLiteral("Software\\Telvanor\\Movarex"), QStringLiteral("Big"), &value),
              RegStatus::NotFound);
}

TEST_F(FileRegistryStoreTest, ADamagedFileIsReportedOnceAndKeptBesideTheFirstSave)
{
    const QByteArray damaged = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software]\n"
                               "\"Kept\"=dword:00000001\n\"Lost\"=dword:zz\n[HKEY_LOCAL_MACHINE\\Soft";
    writeFile(path, damaged);
    RegistryValue value;
    EXPECT_EQ(store.readValue(QStringLiteral("Software"), QStringLiteral("Kept"), &value), RegStatus::Ok);
    EXPECT_EQ(store.openKey(QStringLiteral("Software"), KeyAccess::Read), RegStatus::Ok);
    // Two operations each met the same two problems. Two lines instead of four show that unchanged
    // damage is not reported again.
    ASSERT_EQ(reports.lines.size(), 2);
    EXPECT_TRUE(reports.lines[0].startsWith(path + QStringLiteral(": line 5:")));
    EXPECT_TRUE(reports.lines[1].contains(QLatin1String("line 6: unterminated key name")));

    ASSERT_EQ(store.writeValue(QStringLiteral("Software"), QStringLiteral("New"), RegistryValue::fromDword(2)),
              RegStatus::Ok);
    // The copy must hold the original bytes, including the parts the parser could not use, since
    // the save writes only what was parsed.
    EXPECT_EQ(readFile(path + QStringLiteral(".bad")), damaged);
    EXPECT_TRUE(reports.lines.last().contains(QLatin1String("damaged file kept as")));
    const RegFileContent now = parseRegFile(readFile(path));
    EXPECT_TRUE(now.problems.isEmpty());
    // The readable value next to the damage is carried over into the new file.
    EXPECT_NE(now.root.find({QStringLiteral("Software")})->value(QStringLiteral("Kept")), nullptr);
}

TEST_F(FileRegistryStoreTest, AnUnreadableFileReadsEmptyAndIsNeverReplaced)
{
    // A folder where the file should be cannot be read, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(QDir(path).exists());
    EXPECT_EQ(store.openKey(QString(), KeyAccess::Read), RegStatus::Ok);
    EXPECT_EQ(store.openKey(QStringLiteral("Software"), KeyAccess::Read), RegStatus::NotFound);
    // A missing file would simply be created here. One that exists but cannot be read makes the
    // save fail, since its content is unknown and would be lost.
    EXPECT_EQ(store.createKey(QStringLiteral("Software"), nullptr), RegStatus::Failed);
    EXPECT_TRUE(QDir(path).exists());
    EXPECT_FALSE(reports.lines.isEmpty());
}

TEST_F(FileRegistryStoreTest, ConcurrentWritersLoseNoUpdateAndReadersNeverSeeAGap)
{
    ASSERT_EQ(store.createKey(QStringLiteral("Shared"), nullptr), RegStatus::Ok);
    constexpr int writers = 4;
    constexpr int valuesEach = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        // Real processes are used, so the writers share nothing but the files and only the lock
        // file can keep their read-change-write cycles apart.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            FileRegistryStore own(path);
            int failures = 0;
            for (int i = 0; i < valuesEach; ++i) {
                // Every name is distinct, for example w2_7 for writer 2 and step 7, so an update
                // overwritten by another writer shows up as a missing value.
                if (own.writeValue(QStringLiteral("Shared"), QStringLiteral("w%1_%2").arg(w).arg(i),
                                   RegistryValue::fromDword(quint32(i))) != RegStatus::Ok)
                    ++failures;
            }
            // Leaves without running destructors or exit handlers. A normal return would delete
            // the temporary folder under the other processes and carry on with the test in the
            // child.
            _exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // While the files are being replaced, a reader always finds the key.
    int gaps = 0;
    size_t running = children.size();
    std::vector<bool> done(children.size(), false);
    while (running > 0) {
        if (store.openKey(QStringLiteral("Shared"), KeyAccess::Read) != RegStatus::Ok)
            ++gaps;
        for (size_t c = 0; c < children.size(); ++c) {
            int status = 0;
            // WNOHANG returns 0 while the child still runs, so the loop goes on reading instead of
            // blocking. The done flag keeps a child that was already collected from being waited
            // for again, which would be an error.
            if (!done[c] && waitpid(children[c], &status, WNOHANG) == children[c]) {
                done[c] = true;
                --running;
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
        }
    }
    EXPECT_EQ(gaps, 0);
    const RegFileContent content = parseRegFile(readFile(path));
    EXPECT_TRUE(content.problems.isEmpty());
    // 4 writers times 25 values makes 100; a smaller number means a lost update.
    EXPECT_EQ(content.root.find({QStringLiteral("Shared")})->values().size(), size_t(writers * valuesEach));
    EXPECT_TRUE(reports.lines.isEmpty());
}

TEST(FileRegistryStorePath, FollowsTheEnvironment)
{
    // qgetenv gives a null array for a variable that is not set, which restore relies on below.
    const QByteArray savedRegistry = qgetenv("MOVAREX_REGISTRY");
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");

    qputenv("MOVAREX_REGISTRY", "/tmp/x/hive.reg");
    EXPECT_EQ(defaultRegistryPath(), QStringLiteral("/tmp/x/hive.reg"));
    EXPECT_EQ(FileRegistryStore().path(), QStringLiteral("/tmp/x/hive.reg"));
    // Each step removes the variable that took precedence so that the next one is seen: first a
    // complete file path, then a data folder, then the home folder with .local/share added.
    qunsetenv("MOVAREX_REGISTRY");
    qputenv("XDG_DATA_HOME", "/data");
    EXPECT_EQ(defaultRegistryPath(), QStringLiteral("/data/movarex/HKEY_LOCAL_MACHINE.reg"));
    qunsetenv("XDG_DATA_HOME");
    qputenv("HOME", "/home/someone");
    EXPECT_EQ(defaultRegistryPath(), QStringLiteral("/home/someone/.local/share/movarex/HKEY_LOCAL_MACHINE.reg"));

    auto restore = [](const char* name, const QByteArray& value) {
        // isNull, not isEmpty: a variable that was set to an empty text is put back as empty
        // rather than removed.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    restore("MOVAREX_REGISTRY", savedRegistry);
    restore("XDG_DATA_HOME", savedData);
    restore("HOME", savedHome);
}
