/*
 * Covers the path from stored settings to a usable directory configuration, and the reading of the
 * bind password from its file. Settings are read through two callbacks, either from an in-memory
 * table or from a registry store, and reading itself reports no error: validate() decides whether
 * a connection may be tried. The password tests write real files with chosen permission bits,
 * because acceptance depends on the mode and kind of the file as well as its content. Refusals in
 * both halves use the BadConfiguration code.
 */
#include "Printers.h"
#include "platform/directory/DirectorySettings.h"
#include "platform/registry/MemoryRegistryStore.h"
#include "platform/registry/PlatformSettings.h"
#include "platform/registry/RegistryStore.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Stands in for the registry with a plain table. A name that is missing yields an invalid
// QVariant, which reads as empty text or 0, so "not set" and "set to empty or 0" look the same to
// the code under test. The callbacks refer to the table by reference and are used only before this
// function returns.
DirectorySettings readTable(const QHash<QString, QVariant>& table)
{
    DirectorySettings::Reader reader;
    reader.text = [&](const QString& name) { return table.value(name).toString(); };
    reader.dword = [&](const QString& name) { return table.value(name).toUInt(); };
    return DirectorySettings::read(reader);
}

TEST(DirectorySettings, DefaultsAndPortsFollowTheTlsMode)
{
    DirectorySettings s = readTable({{QStringLiteral("Server"), QStringLiteral(" dc1 ")}});
    // Blanks around the server name are cut off.
    EXPECT_EQ(s.server, QStringLiteral("dc1"));
    EXPECT_EQ(s.tls, DirectoryTls::None);  // GSSAPI seals on its own
    EXPECT_EQ(s.bindMode, DirectoryBindMode::Gssapi);
    // Neither port is set in the table, so both follow from the TLS mode: 389 and 3268 without
    // LDAPS, 636 and 3269 with it.
    EXPECT_EQ(s.ldapPort(), 389);
    EXPECT_EQ(s.globalCatalogPort(), 3268);
    EXPECT_EQ(s.timeoutSeconds, 30);
    EXPECT_TRUE(s.validate().ok());

    // TLS is left unset here, so its default depends on the bind mode: None for GSSAPI above,
    // StartTls for a simple bind.
    s = readTable({{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("BindMode"), QStringLiteral("simple")}});
    EXPECT_EQ(s.tls, DirectoryTls::StartTls);  // a simple bind never goes in clear
    // The word is given in capitals here and in small letters in the registry test; both select
    // LDAPS.
    s = readTable({{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("TLS"), QStringLiteral("LDAPS")}});
    EXPECT_EQ(s.ldapPort(), 636);
    EXPECT_EQ(s.globalCatalogPort(), 3269);

    // Ports that are set win over those derived from the TLS mode.
    s = readTable({{QStringLiteral("Server"), QStringLiteral("dc1")},
                   {QStringLiteral("Port"), 1636},
                   {QStringLiteral("GCPort"), 13269},
                   {QStringLiteral("TimeoutSeconds"), 5}});
    EXPECT_EQ(s.ldapPort(), 1636);
    EXPECT_EQ(s.globalCatalogPort(), 13269);
    EXPECT_EQ(s.timeoutSeconds, 5);
}

TEST(DirectorySettings, UnusableSettingsRefuseToConnect)
{
    // Apart from the first, empty table, a case is complete except for the one thing its label
    // names, so the refusal can be traced to that. The simple bind in clear, for example, has both
    // user and password file and fails only because TLS is explicitly "none".
    const struct {
        const char* why;
        QHash<QString, QVariant> table;
    } cases[] = {
        {"no server", {}},
        {"unknown TLS word", {{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("TLS"), QStringLiteral("yes")}}},
        {"unknown bind mode",
         {{QStringLiteral("Server"), QStringLiteral("dc1")}, {QStringLiteral("BindMode"), QStringLiteral("ntlm")}}},
        {"simple bind in clear",
         {{QStringLiteral("Server"), QStringLiteral("dc1")},
          {QStringLiteral("TLS"), QStringLiteral("none")},
          {QStringLiteral("BindMode"), QStringLiteral("simple")},
          {QStringLiteral("BindUser"), QStringLiteral("u@corp")},
          {QStringLiteral("PasswordFile"), QStringLiteral("/p")}}},
        {"simple bind without user",
         {{QStringLiteral("Server"), QStringLiteral("dc1")},
          {QStringLiteral("BindMode"), QStringLiteral("simple")},
          {QStringLiteral("PasswordFile"), QStringLiteral("/p")}}},
        {"simple bind without password file",
         {{QStringLiteral("Server"), QStringLiteral("dc1")},
          {QStringLiteral("BindMode"), QStringLiteral("simple")},
          {QStringLiteral("BindUser"), QStringLiteral("u@corp")}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // An unknown word such as "ntlm" gets through read() and must still be noticed here, not
        // silently replaced by a default.
        const DirectoryStatus s = readTable(c.table).validate();
        EXPECT_FALSE(s.ok());
        EXPECT_EQ(s.code, dircode::BadConfiguration);
    }
}

TEST(DirectorySettings, LoadsFromTheRegistryStore)
{
    MemoryRegistryStore store;
    // loadDirectorySettings takes no argument and finds its store through this global pointer, so
    // the store has to be set before the call.
    setRegistry(&store);
    const QString key = platformSettingsKey(QStringLiteral("Directory"));
    ASSERT_EQ(store.createKey(key, nullptr), RegStatus::Ok);
    store.writeValue(key, QStringLiteral("Server"), RegistryValue::fromText(QStringLiteral("127.0.0.12")));
    store.writeValue(key, QStringLiteral("BindMode"), RegistryValue::fromText(QStringLiteral("simple")));
    store.writeValue(key, QStringLiteral("BindUser"), RegistryValue::fromText(QStringLiteral("Administrator@corp")));
    store.writeValue(key, QStringLiteral("PasswordFile"), RegistryValue::fromText(QStringLiteral("/run/pw")));
    store.writeValue(key, QStringLiteral("TLS"), RegistryValue::fromText(QStringLiteral("ldaps")));
    store.writeValue(key, QStringLiteral("Port"), RegistryValue::fromDword(1636));
    store.writeValue(key, QStringLiteral("TimeoutSeconds"), RegistryValue::fromDword(9));
    const DirectorySettings s = loadDirectorySettings();
    // The store is a local object; the global pointer is cleared before it goes out of scope.
    setRegistry(nullptr);
    EXPECT_EQ(s.server, QStringLiteral("127.0.0.12"));
    EXPECT_EQ(s.bindMode, DirectoryBindMode::Simple);
    EXPECT_EQ(s.bindUser, QStringLiteral("Administrator@corp"));
    EXPECT_EQ(s.passwordFile, QStringLiteral("/run/pw"));
    EXPECT_EQ(s.tls, DirectoryTls::Ldaps);
    EXPECT_EQ(s.ldapPort(), 1636);
    EXPECT_EQ(s.timeoutSeconds, 9);
    // Validation passes although the test creates no /run/pw: it judges the settings, and the
    // password file is a matter for readPasswordFile.
    EXPECT_TRUE(s.validate().ok());
}

// Gives the password tests a temporary folder of their own, removed with its files when the test
// ends.
class PasswordFile : public ::testing::Test {
protected:
    // Creates a new file per call, pw1, pw2 and so on, so a file made read-only by one call is
    // never reopened by the next. The mode is set after closing, since the permissions at creation
    // depend on the umask and the checks need the exact bits.
    QString write(const QByteArray& content, mode_t mode)
    {
        const QString path = dir.filePath(QStringLiteral("pw%1").arg(++count));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    }
    QTemporaryDir dir;
    int count = 0;
};

TEST_F(PasswordFile, TakesTheFirstLineOfAPrivateFile)
{
    // Only the line end is removed, here both characters of "\r\n"; the blank inside the password
    // belongs to it. The second file shows that a line end is not required and that owner read
    // permission is enough.
    DirectoryResult<QByteArray> r = readPasswordFile(write("s3cret p@ss\r\nsecond line\n", 0600));
    ASSERT_TRUE(r.ok()) << r.status.message().toStdString();
    EXPECT_EQ(r.value, QByteArray("s3cret p@ss"));
    r = readPasswordFile(write("no newline", 0400));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value, QByteArray("no newline"));
}

TEST_F(PasswordFile, RefusesFilesOthersCanReachAndEmptyOrMissingOnes)
{
    // One permission bit for group or others is enough for a refusal, even when it allows writing
    // and not reading. An empty first line is refused as well: the reader does not move on to
    // "second".
    const struct {
        const char* why;
        QString path;
    } cases[] = {
        {"group readable", write("pw\n", 0640)},
        {"world readable", write("pw\n", 0604)},
        {"group writable", write("pw\n", 0620)},
        {"empty", write("", 0600)},
        {"empty first line", write("\nsecond\n", 0600)},
        {"missing", dir.filePath(QStringLiteral("none"))},
        {"a folder", dir.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const DirectoryResult<QByteArray> r = readPasswordFile(c.path);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.code(), dircode::BadConfiguration);
        // A refused file must not leave part of its content in the result.
        EXPECT_TRUE(r.value.isEmpty());
    }
}

TEST_F(PasswordFile, RefusesASymlink)
{
    // The target alone would be accepted, with mode 0600 and a password in it, so the refusal can
    // only come from the link.
    const QString target = write("pw\n", 0600);
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(readPasswordFile(link).ok());
}

} // namespace
