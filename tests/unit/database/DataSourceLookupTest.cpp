/*
 * Checks how registry values become data source settings: which key is used, when there is no
 * result, and how time-outs are validated. Each test fills an in-memory registry that the fixture
 * installs for the whole process, then calls registryDataSourceSettings and compares the fields.
 */
#include "platform/database/DataSource.h"
#include "platform/database/DbError.h"
#include "platform/registry/MemoryRegistryStore.h"

#include <gtest/gtest.h>

using platform::DataSourceSettings;
using platform::RegistryValue;

namespace {

// The registry is handed over as a pointer to a member, so TearDown has to clear it before the
// fixture is destroyed. Each test gets a new fixture, and so starts with an empty store.
class DataSourceLookup : public ::testing::Test {
protected:
    void SetUp() override { platform::setRegistry(&store_); }
    void TearDown() override { platform::setRegistry(nullptr); }

    void configure(const QString& key, const QList<std::pair<QString, QString>>& values)
    {
        // A test may configure the same key twice, so createKey must also return Ok for a key that
        // exists. A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_EQ(store_.createKey(key, nullptr), platform::RegStatus::Ok);
        for (const auto& [name, text] : values)
            ASSERT_EQ(store_.writeValue(key, name, RegistryValue::fromText(text)), platform::RegStatus::Ok);
    }

    platform::MemoryRegistryStore store_;
};

} // namespace

TEST_F(DataSourceLookup, ReadsTheDataSourcesOwnKeyElseTheDefault)
{
    // The two keys name different drivers, so the driver alone tells which key answered.
    configure(DataSourceSettings::registryKey(QStringLiteral("VMSERVER")),
              {{QStringLiteral("Driver"), QStringLiteral("QSQLITE")}, {QStringLiteral("File"), QStringLiteral("/srv/a.db")},
               {QStringLiteral("Options"), QStringLiteral("QSQLITE_BUSY_TIMEOUT=100")}});
    configure(DataSourceSettings::defaultRegistryKey(),
              {{QStringLiteral("Driver"), QStringLiteral("QODBC")},
               {QStringLiteral("ConnectionString"), QStringLiteral("Driver=FreeTDS;Server=db")},
               {QStringLiteral("PasswordFile"), QStringLiteral("/etc/mvx/db.pw")},
               {QStringLiteral("Dialect"), QStringLiteral("sqlserver")}});

    // Key names compare without case, as the computer name may be spelt either way.
    const auto own = platform::registryDataSourceSettings(QStringLiteral("vmserver"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->driver, QStringLiteral("QSQLITE"));
    EXPECT_EQ(own->file, QStringLiteral("/srv/a.db"));
    EXPECT_EQ(own->options, QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
    EXPECT_FALSE(own->createFile);

    // An unknown host, an empty name and a name with a path in it all get the default key. The
    // last one must not be resolved to the VMSERVER key, which would give QSQLITE.
    for (const QString& other : {QStringLiteral("OTHERHOST"), QString(), QStringLiteral("VMSERVER\\..")}) {
        const auto fallback = platform::registryDataSourceSettings(other);
        ASSERT_TRUE(fallback) << other.toStdString();
        EXPECT_EQ(fallback->driver, QStringLiteral("QODBC"));
        EXPECT_EQ(fallback->connectionString, QStringLiteral("Driver=FreeTDS;Server=db"));
        EXPECT_EQ(fallback->passwordFile, QStringLiteral("/etc/mvx/db.pw"));
        EXPECT_EQ(fallback->dialect, QStringLiteral("sqlserver"));
    }
}

TEST_F(DataSourceLookup, NothingWithoutADriverOrWhenTheKeyCannotBeRead)
{
    // Neither the server's own key nor the default key exists yet.
    EXPECT_FALSE(platform::registryDataSourceSettings(QStringLiteral("VMSERVER")));

    const QString key = DataSourceSettings::registryKey(QStringLiteral("VMSERVER"));
    // A file without a driver is not enough to give settings.
    configure(key, {{QStringLiteral("File"), QStringLiteral("/srv/a.db")}});
    EXPECT_FALSE(platform::registryDataSourceSettings(QStringLiteral("VMSERVER")));

    configure(key, {{QStringLiteral("Driver"), QStringLiteral("QSQLITE")}});
    // The key has a driver by now, so the denied read is what leaves the result empty.
    store_.denyRead(key);
    EXPECT_FALSE(platform::registryDataSourceSettings(QStringLiteral("VMSERVER")));
}

// The two time-outs are REG_DWORD seconds beside the other settings; anything else is refused by name.
TEST_F(DataSourceLookup, TimeOutsAreDwordSecondsWithDefaults)
{
    const QString key = DataSourceSettings::registryKey(QStringLiteral("VMSERVER"));
    configure(key, {{QStringLiteral("Driver"), QStringLiteral("QODBC")}});
    // With only a driver configured, both time-outs take their default of 30.
    const auto defaults = platform::registryDataSourceSettings(QStringLiteral("VMSERVER"));
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->loginTimeoutSeconds, 30);
    EXPECT_EQ(defaults->lockTimeoutSeconds, 30);

    // The lower-case name shows that value names are matched without case as well.
    store_.writeValue(key, QStringLiteral("logintimeoutseconds"), RegistryValue::fromDword(5));
    // Zero is a valid setting and must come back as 0, not be taken as absent and replaced by 30.
    store_.writeValue(key, QStringLiteral("LockTimeoutSeconds"), RegistryValue::fromDword(0));
    const auto set = platform::registryDataSourceSettings(QStringLiteral("VMSERVER"));
    ASSERT_TRUE(set);
    EXPECT_EQ(set->loginTimeoutSeconds, 5);
    EXPECT_EQ(set->lockTimeoutSeconds, 0);

    // The rows cover a number stored as text, a value one above the limit, the largest DWORD,
    // which would turn into -1 in a signed 32-bit integer, and a DWORD of two bytes instead of
    // four.
    const struct {
        const char* name;
        RegistryValue value;
    } malformed[] = {
        {"LockTimeoutSeconds", RegistryValue::fromText(QStringLiteral("30"))},
        {"LockTimeoutSeconds", RegistryValue::fromDword(quint32(platform::maxTimeoutSeconds) + 1)},
        {"LoginTimeoutSeconds", RegistryValue::fromDword(0xFFFFFFFFu)},
        {"LoginTimeoutSeconds", RegistryValue::raw(platform::RegDword, QByteArray("\x05\x00", 2))},
    };
    for (const auto& m : malformed) {
        const QString name = QLatin1String(m.name);
        store_.writeValue(key, name, m.value);
        // Named in the settings' problem, which refuses the connection before it is made.
        const auto refused = platform::registryDataSourceSettings(QStringLiteral("VMSERVER"));
        // A malformed value still yields settings, with the reason in problem, unlike a missing
        // driver, which yields none.
        ASSERT_TRUE(refused);
        EXPECT_TRUE(refused->problem.contains(u'"' + name + u'"')) << refused->problem.toStdString();
        EXPECT_TRUE(refused->problem.contains(key)) << refused->problem.toStdString();
        // A valid value is put back so that the next row meets just one malformed time-out, and
        // the name found in problem can only be its own.
        store_.writeValue(key, name, RegistryValue::fromDword(30));
    }
}
