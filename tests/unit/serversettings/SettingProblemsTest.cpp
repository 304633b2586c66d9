// A setting that the connections need and that is missing, of the wrong type or not understood
// stops the connection with a message that names it and its key.
#include "platform/database/DataSource.h"
#include "platform/database/DbConnection.h"
#include "platform/database/DbError.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "platform/registry/PlatformSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QVariant>
#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {

// Text values as QString, numbers as int.
using Values = QList<std::pair<QString, QVariant>>;

// Each case runs against its own registry store, reached through the process-wide registry pointer
// that the settings code reads. A case therefore has to call configure before it loads settings or
// opens a connection.
class SettingProblems : public ::testing::Test {
protected:
    // The registry holds a plain pointer to store_, so it is cleared here, before the fixture's
    // members are destroyed.
    void TearDown() override { setRegistry(nullptr); }

    // A store of its own holding only these values under the key.
    void configure(const QString& key, const Values& values)
    {
        // A new store per call keeps one case's values from hiding a missing setting in the next.
        // The assignment destroys the previous store, so the registry has to be pointed at the new
        // one before anything reads it.
        store_ = std::make_unique<MemoryRegistryStore>();
        setRegistry(store_.get());
        // A failed ASSERT leaves only configure, not the test that called it.
        ASSERT_EQ(store_->createKey(key, nullptr), RegStatus::Ok);
        // The QVariant's type picks the registry type: an int becomes a DWORD and anything else
        // text. That is how a case gives a setting the wrong type, such as Port as the text "389".
        for (const auto& [name, value] : values)
            store_->writeValue(key, name,
                               value.typeId() == QMetaType::Int ? RegistryValue::fromDword(quint32(value.toInt()))
                                                                : RegistryValue::fromText(value.toString()));
    }

    std::unique_ptr<MemoryRegistryStore> store_;
    QTemporaryDir dir_;
};

} // namespace

TEST_F(SettingProblems, TheDirectoryNamesTheSettingItCannotUse)
{
    // The file is created empty, and the last check in this test expects that to be enough for
    // validate.
    const QString ok = dir_.filePath(QStringLiteral("ca.pem"));
    QFile(ok).open(QIODevice::WriteOnly);
    // A complete set for a simple bind. Cases below pick entries by position, so the order
    // matters: leaving out simple[2] drops BindUser, and leaving out simple[3] drops PasswordFile.
    const Values simple = {{QStringLiteral("Server"), QStringLiteral("dc1")},
                           {QStringLiteral("BindMode"), QStringLiteral("simple")},
                           {QStringLiteral("BindUser"), QStringLiteral("u@corp")},
                           {QStringLiteral("PasswordFile"), QStringLiteral("/etc/pw")}};
    // Each entry pairs the setting that must be named with values wrong in that one respect:
    // absent, of the wrong type, out of range (GCPort 70000 is above 65535), or not a known word.
    // TLS "none" is refused here in combination with a simple bind.
    const struct {
        const char* setting;
        Values values;
    } cases[] = {
        {"Server", {}},
        {"Server", {{QStringLiteral("Server"), 7}}},
        {"Port", {{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("Port"), QStringLiteral("389")}}},
        {"GCPort", {{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("GCPort"), 70000}}},
        {"TLS", {{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("TLS"), QStringLiteral("yes")}}},
        {"TLS", simple + Values{{QStringLiteral("TLS"), QStringLiteral("none")}}},
        {"BindMode", {{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("BindMode"), QStringLiteral("ntlm")}}},
        {"BindUser", Values{simple[0], simple[1], simple[3]}},
        {"PasswordFile", Values{simple[0], simple[1], simple[2]}},
        {"CACertFile", simple + Values{{QStringLiteral("CACertFile"), dir_.filePath(QStringLiteral("none.pem"))}}},
        {"TimeoutSeconds", simple + Values{{QStringLiteral("TimeoutSeconds"), QStringLiteral("20")}}},
        {"TimeoutSeconds", simple + Values{{QStringLiteral("TimeoutSeconds"), 86400}}},
    };
    const QString key = platformSettingsKey(QString::fromLatin1(kDirectorySettingsSection));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        configure(key, c.values);
        const DirectorySettings settings = loadDirectorySettings();
        const DirectoryStatus s = settings.validate();
        ASSERT_FALSE(s.ok());
        EXPECT_EQ(s.code, dircode::BadConfiguration);
        // A value of the wrong type is named in its own words, any other fault in the settings list.
        const std::string message = settings.explain(s).toStdString();
        // The quotes, or the words around the name, keep a short name from matching inside a
        // longer one: "Port" in quotes is not found in a message about "GCPort".
        const std::string named = '"' + std::string(c.setting) + '"';
        const std::string listed = "(setting " + std::string(c.setting) + " under ";
        EXPECT_TRUE(message.find(named) != std::string::npos || message.find(listed) != std::string::npos) << message;
        EXPECT_NE(message.find(key.toStdString()), std::string::npos) << message;
    }

    // The same settings with a CA file that is there, and a time-out as a number, connect.
    configure(key, simple + Values{{QStringLiteral("CACertFile"), ok}, {QStringLiteral("TimeoutSeconds"), 20}});
    // The counterpart to the refusals: the same base values pass, so what failed above was the
    // value each case added or left out.
    EXPECT_TRUE(loadDirectorySettings().validate().ok());
}

TEST_F(SettingProblems, TheDatabaseNamesTheSettingItCannotUse)
{
    // The Dialect case has no File either, so the message must name Dialect even though another
    // setting is missing too.
    const struct {
        const char* setting;
        Values values;
    } cases[] = {
        {"Driver", {{QStringLiteral("File"), QStringLiteral("/srv/a.db")}}},
        {"Driver", {{QStringLiteral("Driver"), 1}}},
        {"Driver", {{QStringLiteral("Driver"), QStringLiteral("QMYSQL")}}},
        {"File", {{QStringLiteral("Driver"), QStringLiteral("QSQLITE")}}},
        {"File", {{QStringLiteral("Driver"), QStringLiteral("QSQLITE")}, {QStringLiteral("File"), 1}}},
        {"File", {{QStringLiteral("Driver"), QStringLiteral("QSQLITE")}, {QStringLiteral("File"), dir_.filePath(QStringLiteral("none.db"))}}},
        {"ConnectionString", {{QStringLiteral("Driver"), QStringLiteral("QODBC")}}},
        {"Dialect", {{QStringLiteral("Driver"), QStringLiteral("QSQLITE")}, {QStringLiteral("Dialect"), QStringLiteral("oracle")}}},
    };
    const QString key = DataSourceSettings::defaultRegistryKey();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        configure(key, c.values);
        // A new connection per case, so nothing carries over from an earlier failed open.
        DbConnection connection;
        try {
            connection.open(QStringLiteral("VMSERVER"), QStringLiteral("OndrelDb"));
            // Reached only when open did not throw. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "opened";
        } catch (const DbError& e) {
            const std::string message = e.description().toStdString();
            // Only the quoted form counts here, unlike in the directory test, which also takes the
            // name from a settings list.
            EXPECT_NE(message.find('"' + std::string(c.setting) + '"'), std::string::npos) << message;
            EXPECT_NE(message.find(key.toStdString()), std::string::npos) << message;
        }
    }
}
