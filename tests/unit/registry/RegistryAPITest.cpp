// The four registry helpers, over the in-memory store (and once over the file store).
#include "support/registry/RegistryAPI.h"

#include "platform/registry/FileRegistryStore.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "platform/registry/PlatformSettings.h"
#include "support/common/AppError.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mvx;
using platform::RegistryValue;

namespace {

const QString kKey = QStringLiteral("Software\\Telvanor\\Movarex");

// Puts an in-memory store behind the registry helpers, with the key present but empty. Googletest
// builds a new fixture object for each test, so values and denials do not carry over.
class RegistryAPITest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setRegistry(&store);
        // The key has to exist beforehand because SetRegValue does not create it.
        ASSERT_EQ(store.createKey(kKey, nullptr), platform::RegStatus::Ok);
    }
    // The registry was given the address of a member, so it is detached before the fixture is
    // destroyed.
    void TearDown() override { platform::setRegistry(nullptr); }

    // Writes straight to the store, so the reading tests do not depend on SetRegValue and can
    // plant data of odd types and sizes.
    void put(const QString& name, const RegistryValue& value)
    {
        ASSERT_EQ(store.writeValue(kKey, name, value), platform::RegStatus::Ok);
    }
    // Reads past GetRegValue to show the exact type and bytes. It uses EXPECT because the ASSERT
    // macros cannot be used in a function that returns a value; a failed read is recorded and the
    // value returned as it stands.
    RegistryValue stored(const QString& name)
    {
        RegistryValue value;
        EXPECT_EQ(store.readValue(kKey, name, &value), platform::RegStatus::Ok);
        return value;
    }

    platform::MemoryRegistryStore store;
};

// Both the number and the whole description must match. An exception of another type is not caught
// here and fails the test through googletest.
void expectAppError(const std::function<void()>& call, const char* description)
{
    try {
        call();
        ADD_FAILURE() << "no AppError raised";
    } catch (const AppError& error) {
        EXPECT_EQ(error.number(), 1001);
        EXPECT_EQ(error.description(), QLatin1String(description));
    }
}

} // namespace

TEST_F(RegistryAPITest, TextWrittenReadsBackWhole)
{
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("AD Search Scope"), REG_SZ, QStringLiteral("onelevel"));
    EXPECT_EQ(stored(QStringLiteral("AD Search Scope")), RegistryValue::fromText(QStringLiteral("onelevel"), true));
    // The default differs from the stored text, so falling back to it could not pass for a
    // successful read.
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("ad search scope"), REG_SZ, QStringLiteral("subtree")),
              QVariant(QStringLiteral("onelevel")));
}

TEST_F(RegistryAPITest, TextLosesOnlyATerminatingNul)
{
    struct Case {
        const char* what;
        RegistryValue value;
        QString expected;
    };
    // The limit is 1,024 UTF-16 units, or 2,048 bytes, with the NUL counted. So 1,023 characters
    // with a NUL fit, as do 1,024 without one, but 1,024 with a NUL make 1,025 units and give the
    // default instead of a shortened text.
    const Case cases[] = {
        {"with its NUL", RegistryValue::fromText(QStringLiteral("subtree"), true), QStringLiteral("subtree")},
        {"without a NUL", RegistryValue::fromText(QStringLiteral("subtree"), false), QStringLiteral("subtree")},
        {"empty with its NUL", RegistryValue::fromText(QString(), true), QString()},
        {"no data at all", RegistryValue::raw(platform::RegSz, QByteArray()), QString()},
        {"1,023 characters and NUL", RegistryValue::fromText(QString(1023, 'a'), true), QString(1023, 'a')},
        {"1,024 characters, no NUL", RegistryValue::fromText(QString(1024, 'a'), false), QString(1024, 'a')},
        {"1,024 characters and NUL", RegistryValue::fromText(QString(1024, 'a'), true), QStringLiteral("default")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(QStringLiteral("T"), c.value);
        const QVariant result = GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("T"), REG_SZ, QStringLiteral("default"));
        // Empty data must still come back as a string and not as an invalid variant, whose
        // toString() would also be empty.
        EXPECT_EQ(result.metaType().id(), QMetaType::QString);
        EXPECT_EQ(result.toString(), c.expected);
    }
}

TEST_F(RegistryAPITest, NumbersAndBytesWithinTheirBuffers)
{
    struct Case {
        const char* what;
        RegistryValue value;
        qint16 type;
        QVariant expected;
    };
    const QVariant def(QStringLiteral("default"));
    // A dword comes back signed, so 0xFFFFFFFF reads as -1. Data larger than its limit, 4 bytes
    // for a dword and 4,096 for binary, gives the default and is not cut.
    const Case cases[] = {
        {"dword", RegistryValue::fromDword(0xFFFFFFFF), REG_DWORD, QVariant(qint32(-1))},
        {"dword zero", RegistryValue::fromDword(0), REG_DWORD, QVariant(qint32(0))},
        {"dword of 8 bytes", RegistryValue::raw(platform::RegDword, QByteArray(8, '\1')), REG_DWORD, def},
        {"binary", RegistryValue::fromBinary(QByteArray::fromHex("00ff")), REG_BINARY, QVariant(QByteArray::fromHex("00ff"))},
        {"empty binary", RegistryValue::fromBinary(QByteArray()), REG_BINARY, QVariant(QByteArray())},
        {"4,096 bytes", RegistryValue::fromBinary(QByteArray(4096, 'b')), REG_BINARY, QVariant(QByteArray(4096, 'b'))},
        {"4,097 bytes", RegistryValue::fromBinary(QByteArray(4097, 'b')), REG_BINARY, def},
        // A value kept in another type gives the default rather than its bytes in the wrong layout.
        {"text asked as dword", RegistryValue::fromText(QStringLiteral("1")), REG_DWORD, def},
        {"dword asked as text", RegistryValue::fromDword(0x31), REG_SZ, def},
        {"binary asked as text", RegistryValue::fromBinary(QByteArray("a\0\0\0", 4)), REG_SZ, def},
        {"expandable text asked as text", RegistryValue::raw(platform::RegExpandSz, QByteArray("a\0\0\0", 4)), REG_SZ, def},
        {"text asked as binary", RegistryValue::fromText(QStringLiteral("a")), REG_BINARY, def},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(QStringLiteral("V"), c.value);
        const QVariant result = GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("V"), c.type, def);
        EXPECT_EQ(result, c.expected);
        // Variants of different numeric types can compare equal, so the type is checked on its
        // own.
        EXPECT_EQ(result.metaType(), c.expected.metaType());
    }
}

TEST_F(RegistryAPITest, UnreadableValuesGiveTheDefault)
{
    // The value is really there, so the defaults below come from the one thing each call changes:
    // the name, the key, the hive or the right to read.
    put(QStringLiteral("N"), RegistryValue::fromDword(5));
    const QVariant def(qint32(389));
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Missing"), REG_DWORD, def), def);
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Nowhere"), QStringLiteral("N"), REG_DWORD, def), def);
    EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("N"), REG_DWORD, def), def);
    store.denyRead(kKey);
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("N"), REG_DWORD, def), def);
    store.denyRead(kKey, false);
    // With reading allowed again the stored 5 comes back, even with a trailing backslash on the
    // key and the name in lower case.
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey + QChar('\\'), QStringLiteral("n"), REG_DWORD, def), QVariant(qint32(5)));
}

TEST_F(RegistryAPITest, UnsupportedTypeRaisesOnlyOnceTheKeyIsOpen)
{
    // No value N is stored here, and a missing value alone would give the default, so the error
    // comes from the type. Types 2 and 7 are genuine registry types, expandable and multiple
    // strings, but GetRegValue does not take them.
    expectAppError([&] { GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("N"), 2, QVariant()); },
                   "Unsupported value type");
    expectAppError([&] { GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("N"), 7, QVariant()); },
                   "Unsupported value type");
    const QVariant def(QStringLiteral("d"));
    // When the key cannot be opened the default is returned before the type is looked at, so even
    // type 2 raises nothing.
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Nowhere"), QStringLiteral("N"), 2, def), def);
}

TEST_F(RegistryAPITest, KeysExistOnlyWhenTheyMayBeRead)
{
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\telvanor\\")));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Telvanor\\Directory Connectors")));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, kKey));
    store.denyRead(kKey);
    // A key that may not be read looks just like a missing one, so false does not prove that the
    // key is absent.
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kKey));
}

TEST_F(RegistryAPITest, CreateTellsWhetherTheKeyWasThere)
{
    put(QStringLiteral("Keep"), RegistryValue::fromDword(3));
    // True means the key was already there, and its values are left as they were.
    EXPECT_TRUE(CreateRegKey(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(stored(QStringLiteral("Keep")), RegistryValue::fromDword(3));

    const QString fresh = QStringLiteral("Software\\Acme\\Tool\\Settings");
    // False means newly made, not failed; failures raise instead, as the next test shows. The
    // missing parents are made on the way.
    EXPECT_FALSE(CreateRegKey(HKEY_LOCAL_MACHINE, fresh));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, fresh));
    EXPECT_TRUE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme")));
    EXPECT_TRUE(CreateRegKey(HKEY_LOCAL_MACHINE, fresh));
}

TEST_F(RegistryAPITest, CreateFailureRaises)
{
    // The denial is set on the parent, and it is enough to stop a new key below it.
    store.denyWrite(QStringLiteral("Software"));
    expectAppError([&] { CreateRegKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme")); },
                   "Unable to create the registry key");
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme")));
    // Creating in another hive raises, whereas reading or setting a value there falls back or does
    // nothing quietly.
    expectAppError([&] { CreateRegKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Acme")); },
                   "Unable to create the registry key");
    store.denyWrite(QStringLiteral("Software"), false);
    // Writing is allowed again, so this error can only come from the save, and the caller sees the
    // same number and text as for a denial.
    store.failSaves();
    expectAppError([&] { CreateRegKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme")); },
                   "Unable to create the registry key");
}

TEST_F(RegistryAPITest, SetConvertsAsTheOptionsNeed)
{
    struct Case {
        const char* what;
        qint16 type;
        QVariant value;
        RegistryValue expected;
    };
    // True is stored as -1, all bits set, not as 1. A half goes to the even neighbour, so 2.5
    // gives 2 and not 3. A number written as REG_SZ becomes its decimal text with a terminating
    // NUL.
    const Case cases[] = {
        {"Boolean true is -1", REG_DWORD, QVariant(true), RegistryValue::fromDword(0xFFFFFFFF)},
        {"Boolean false is 0", REG_DWORD, QVariant(false), RegistryValue::fromDword(0)},
        {"number", REG_DWORD, QVariant(qint32(389)), RegistryValue::fromDword(389)},
        {"numeric text", REG_DWORD, QVariant(QStringLiteral("12")), RegistryValue::fromDword(12)},
        {"half rounds to even", REG_DWORD, QVariant(2.5), RegistryValue::fromDword(2)},
        {"number as text", REG_SZ, QVariant(qint32(7)), RegistryValue::fromText(QStringLiteral("7"))},
        {"empty text", REG_SZ, QVariant(QString()), RegistryValue::fromText(QString())},
        {"bytes", REG_BINARY, QVariant(QByteArray::fromHex("0102")), RegistryValue::fromBinary(QByteArray::fromHex("0102"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same name is used throughout, so each write also has to replace the previous value,
        // including one of another type.
        SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("S"), c.type, c.value);
        EXPECT_EQ(stored(QStringLiteral("S")), c.expected);
    }
}

TEST_F(RegistryAPITest, SetWritesNothingWhenItCannot)
{
    // None of the calls below tries to write 1, so a single check at the end is enough: if one of
    // them got through, its value would still be standing there.
    put(QStringLiteral("S"), RegistryValue::fromDword(1));
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("S"), 2, QStringLiteral("x"));
    // 2 to the power of 40 does not fit in 32 bits, and it must not be stored cut down to its low
    // bits, which would be 0.
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("S"), REG_DWORD, QVariant(qint64(1) << 40));
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("S"), REG_DWORD, QStringLiteral("many"));
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("S"), REG_BINARY, QStringLiteral("not bytes"));
    SetRegValue(HKEY_CURRENT_USER, kKey, QStringLiteral("S"), REG_DWORD, qint32(2));
    // From here the type and value are acceptable, so only the denial can hold the write back.
    store.denyWrite(kKey);
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("S"), REG_DWORD, qint32(2));
    EXPECT_EQ(stored(QStringLiteral("S")), RegistryValue::fromDword(1));

    // The key is not created for the value.
    SetRegValue(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme"), QStringLiteral("S"), REG_DWORD, qint32(2));
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Acme")));
}

// Runs without the fixture because it needs a store of its own, backed by a file in a temporary
// folder.
TEST(RegistryAPIFile, OptionsSurviveInTheFileStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("HKLM.reg"));
    platform::FileRegistryStore store(path);
    platform::setRegistry(&store);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, kKey));
    // The file does not exist yet, so the key is reported as newly made.
    EXPECT_FALSE(CreateRegKey(HKEY_LOCAL_MACHINE, kKey));
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Merge Messages"), REG_DWORD, true);
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("AD Search Scope"), REG_SZ, QStringLiteral("onelevel"));
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Blob"), REG_BINARY, QByteArray::fromHex("0a0b"));

    // The first store is still alive at this point, so the values must have reached the file
    // already and cannot wait for its destructor.
    platform::FileRegistryStore reopened(path);
    platform::setRegistry(&reopened);
    // True went in and -1 comes out; the default of 1 would reveal a value that was not saved.
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Merge Messages"), REG_DWORD, 1), QVariant(qint32(-1)));
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("AD Search Scope"), REG_SZ, QStringLiteral("subtree")),
              QVariant(QStringLiteral("onelevel")));
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Blob"), REG_BINARY, QByteArray()),
              QVariant(QByteArray::fromHex("0a0b")));
    // Both stores are locals, so the registry is detached before they go out of scope.
    platform::setRegistry(nullptr);
}

TEST(PlatformSettings, ReadTextAndNumbersBelowTheirOwnKey)
{
    platform::MemoryRegistryStore store;
    platform::setRegistry(&store);
    const QString key = platform::platformSettingsKey(QStringLiteral("Database"));
    EXPECT_EQ(key, QStringLiteral("SOFTWARE\\Movarex Platform\\Database"));
    ASSERT_EQ(store.createKey(key, nullptr), platform::RegStatus::Ok);
    store.writeValue(key, QStringLiteral("Driver"), RegistryValue::fromText(QStringLiteral("QSQLITE")));
    store.writeValue(key, QStringLiteral("Port"), RegistryValue::fromDword(3268));
    EXPECT_EQ(platform::platformSettingText(QStringLiteral("database"), QStringLiteral("driver")), QStringLiteral("QSQLITE"));
    // Port holds a dword, so asking for it as text gives the fallback and not "3268".
    EXPECT_EQ(platform::platformSettingText(QStringLiteral("Database"), QStringLiteral("Port"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(platform::platformSettingDword(QStringLiteral("Database"), QStringLiteral("Port"), 1), 3268u);
    // No Directory key was created, so the 389 is the fallback; the Port under Database is not
    // picked up in its place.
    EXPECT_EQ(platform::platformSettingDword(QStringLiteral("Directory"), QStringLiteral("Port"), 389), 389u);
    platform::setRegistry(nullptr);
}
