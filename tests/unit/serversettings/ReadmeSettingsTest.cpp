// The README's section on running on a real server names exactly the settings that the programs
// read to reach the database and the directory: what the code reads is recorded from a registry
// store while it reads, so a setting added to the code and not to the README (or the other way
// round) fails here.
#include "platform/database/DataSource.h"
#include "platform/database/DbConnection.h"
#include "platform/database/DbError.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "platform/registry/PlatformSettings.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

constexpr char kSectionHeading[] = "## Run on a real server";

// A memory store that notes every value name read, per key.
class RecordingRegistryStore : public MemoryRegistryStore {
public:
    RegStatus readValue(const QString& path, const QString& name, RegistryValue* value) override
    {
        read[path.toLower()].insert(name.toLower());
        return MemoryRegistryStore::readValue(path, name, value);
    }
    QMap<QString, QSet<QString>> read;
};

QStringList readmeSection()
{
    QFile f(QStringLiteral(MVX_README));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    const qsizetype start = lines.indexOf(QLatin1String(kSectionHeading));
    if (start < 0)
        return {};
    qsizetype end = start + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1String("## ")))
        ++end;
    return lines.mid(start, end - start);
}

struct ReadmeSettings {
    QMap<QString, QSet<QString>> tables;    // key -> the settings its table lists
    QMap<QString, QSet<QString>> examples;  // key -> the values its example blocks write
};

// A table follows the sentence that names its key as "[HKEY_LOCAL_MACHINE\<key>]"; its rows begin
// "| `Name` |". Example blocks are indented .reg text.
ReadmeSettings readmeSettings(const QStringList& section)
{
    static const QRegularExpression keyInText(QStringLiteral("`\\[HKEY_LOCAL_MACHINE\\\\([^\\]]+)\\]`"));
    static const QRegularExpression row(QStringLiteral("^\\| `([^`]+)` \\|"));
    static const QRegularExpression exampleKey(QStringLiteral("^    \\[HKEY_LOCAL_MACHINE\\\\([^\\]]+)\\]$"));
    static const QRegularExpression exampleValue(QStringLiteral("^    \"([^\"]+)\"="));
    ReadmeSettings out;
    QString tableKey, blockKey;
    for (const QString& line : section) {
        if (auto m = keyInText.match(line); m.hasMatch())
            tableKey = m.captured(1).toLower();
        else if (auto m = row.match(line); m.hasMatch() && !tableKey.isEmpty())
            out.tables[tableKey].insert(m.captured(1).toLower());
        if (auto m = exampleKey.match(line); m.hasMatch())
            blockKey = m.captured(1).toLower();
        else if (auto m = exampleValue.match(line); m.hasMatch() && !blockKey.isEmpty())
            out.examples[blockKey].insert(m.captured(1).toLower());
    }
    return out;
}

QString listed(const QSet<QString>& names)
{
    QStringList sorted(names.begin(), names.end());
    sorted.sort();
    return sorted.join(QStringLiteral(", "));
}

class ReadmeSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { setRegistry(&store_); }
    void TearDown() override { setRegistry(nullptr); }

    // Everything the database layer reads on its way to a connection of either driver.
    QSet<QString> databaseReads()
    {
        const QString key = DataSourceSettings::defaultRegistryKey();
        EXPECT_EQ(store_.createKey(key, nullptr), RegStatus::Ok);
        const QString file = dir_.filePath(QStringLiteral("ondrel.db"));
        QFile(file).open(QIODevice::WriteOnly);
        const auto tryOpen = [&](const QString& driver, const QString& what, const QString& value) {
            store_.writeValue(key, QStringLiteral("Driver"), RegistryValue::fromText(driver));
            store_.writeValue(key, what, RegistryValue::fromText(value));
            DbConnection connection;
            try {
                connection.open(QStringLiteral("VMSERVER"), QStringLiteral("OndrelDb"));
            } catch (const DbError&) {
                // Only what was read on the way matters; there is no SQL Server to reach.
            }
        };
        tryOpen(QStringLiteral("QSQLITE"), QStringLiteral("File"), file);
        tryOpen(QStringLiteral("QODBC"), QStringLiteral("ConnectionString"), QStringLiteral("Driver={No Such Driver}"));
        return store_.read.value(key.toLower());
    }

    QSet<QString> directoryReads()
    {
        loadDirectorySettings();
        return store_.read.value(platformSettingsKey(QString::fromLatin1(kDirectorySettingsSection)).toLower());
    }

    RecordingRegistryStore store_;
    QTemporaryDir dir_;
};

} // namespace

TEST_F(ReadmeSettingsTest, TheSectionListsEverySettingTheConnectionsRead)
{
    const ReadmeSettings readme = readmeSettings(readmeSection());
    ASSERT_FALSE(readme.tables.isEmpty()) << "no settings tables under \"" << kSectionHeading << "\" in README.md";

    const QMap<QString, QSet<QString>> code = {
        {DataSourceSettings::defaultRegistryKey().toLower(), databaseReads()},
        {platformSettingsKey(QString::fromLatin1(kDirectorySettingsSection)).toLower(), directoryReads()},
    };
    for (auto it = code.begin(); it != code.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_FALSE(it.value().isEmpty());
        const QSet<QString> documented = readme.tables.value(it.key());
        EXPECT_EQ(listed(documented), listed(it.value())) << "README.md lists the first, the code reads the second";
    }
}

TEST_F(ReadmeSettingsTest, TheExamplesWriteOnlySettingsTheCodeReads)
{
    const ReadmeSettings readme = readmeSettings(readmeSection());
    const QSet<QString> database = databaseReads();
    const QSet<QString> directory = directoryReads();
    ASSERT_TRUE(readme.examples.contains(DataSourceSettings::defaultRegistryKey().toLower()));
    for (auto it = readme.examples.begin(); it != readme.examples.end(); ++it) {
        if (!it.key().startsWith(QString::fromLatin1(kPlatformSettingsKey).toLower()))
            continue;  // the voice-mail server's own values
        SCOPED_TRACE(it.key().toStdString());
        const QSet<QString>& read =
            it.key() == DataSourceSettings::defaultRegistryKey().toLower() ? database : directory;
        EXPECT_TRUE(read.contains(it.value())) << "README.md's example writes " << listed(it.value() - read).toStdString()
                                               << ", which nothing reads";
    }
}
