#include "platform/database/DataSource.h"
#include "platform/database/DbError.h"
#include "platform/database/OdbcDriverCatalog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::DbError;
using platform::odbcConnectionString;

TEST(OdbcConnectionString, AddsCatalogAndPasswordSafely)
{
    struct Case {
        const char* configured;
        const char* catalog;
        const char* password;
        const char* expected;
    } cases[] = {
        {"Driver=FreeTDS;Server=db1;Port=1433", "OndrelDb", "", "Driver=FreeTDS;Server=db1;Port=1433;Database={OndrelDb}"},
        // A string that names its database keeps it (the SQLite driver's Database is the file).
        {"Driver=SQLite3;Database=/srv/ondrel.db", "OndrelDb", "", "Driver=SQLite3;Database=/srv/ondrel.db"},
        {"Driver=FreeTDS;Server=db1;", "", "", "Driver=FreeTDS;Server=db1"},
        // The password is braced, a '}' in it doubled, so ';' or '=' in it cannot add attributes.
        {"Driver=FreeTDS;Server=db1;UID=mvx", "OndrelDb", "p;w}d=x",
         "Driver=FreeTDS;Server=db1;UID=mvx;Database={OndrelDb};PWD={p;w}}d=x}"},
        // A DSN string is given as the DSN's name first (Qt's driver puts "DSN=" in front of it).
        {"UID=mvx;DSN=Ondrel", "OndrelDb", "", "Ondrel;UID=mvx;Database={OndrelDb}"},
        {"Driver={My Driver; v2};Server=x", "", "", "Driver={My Driver; v2};Server=x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(odbcConnectionString(QString::fromLatin1(c.configured), QString::fromLatin1(c.catalog),
                                       QString::fromLatin1(c.password)),
                  QString::fromLatin1(c.expected));
    }
}

// FreeTDS ends a braced value at the first "}" before ';' and keeps "}}" as two: a value is braced
// without doubling, the string ends with ';', and a value it cannot carry is refused before any
// connection.
TEST(OdbcConnectionString, BracesAValueAsTheDriverReadsIt)
{
    using platform::OdbcBraceRule;
    struct Case {
        const char* password;
        const char* freeTds;   // nullptr: refused
        const char* standard;
    } cases[] = {
        {"a;b", "PWD={a;b}", "PWD={a;b}"},
        {"a=b", "PWD={a=b}", "PWD={a=b}"},
        {"a{b", "PWD={a{b}", "PWD={a{b}"},
        {"a}b", "PWD={a}b}", "PWD={a}}b}"},
        {"ab}", "PWD={ab}}", "PWD={ab}}}"},
        {"a};b", nullptr, "PWD={a}};b}"},
        {"a};UID=sa", nullptr, "PWD={a}};UID=sa}"},
    };
    const QString configured = QStringLiteral("Driver=x;Server=db1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        const QString password = QString::fromLatin1(c.password);
        EXPECT_EQ(odbcConnectionString(configured, QString(), password, OdbcBraceRule::Standard),
                  configured + u';' + QLatin1String(c.standard));
        if (c.freeTds) {
            EXPECT_EQ(odbcConnectionString(configured, QString(), password, OdbcBraceRule::FreeTds),
                      configured + u';' + QLatin1String(c.freeTds) + u';');
            continue;
        }
        try {
            odbcConnectionString(configured, QString(), password, OdbcBraceRule::FreeTds);
            ADD_FAILURE() << "not refused";
        } catch (const DbError& e) {
            EXPECT_TRUE(e.description().contains(QLatin1String("PasswordFile"))) << e.description().toStdString();
            EXPECT_FALSE(e.description().contains(password));
        }
    }
}

// The rule follows the driver the string names: by its registered name, its library or a DSN.
TEST(OdbcConnectionString, KnowsFreeTdsByItsLibrary)
{
    using platform::OdbcBraceRule;
    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("odbc.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[OndrelTds]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so\nServer=db1\n"
              "[OndrelLite]\nDriver=SQLite3\nDatabase=/tmp/x.db\n");
    ini.close();
    qputenv("ODBCINI", QFile::encodeName(ini.fileName()));
    const struct {
        const char* configured;
        OdbcBraceRule rule;
    } cases[] = {
        {"Driver=/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so;Server=db1", OdbcBraceRule::FreeTds},
        {"Driver={libtdsodbc.so};Server=db1", OdbcBraceRule::FreeTds},
        {"DSN=OndrelTds;UID=mvx", OdbcBraceRule::FreeTds},
        {"Driver=SQLite3;Database=/tmp/x.db", OdbcBraceRule::Standard},
        {"DSN=OndrelLite", OdbcBraceRule::Standard},
        {"Driver={ODBC Driver 18 for SQL Server};Server=db1", OdbcBraceRule::Standard},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::odbcBraceRule(QString::fromLatin1(c.configured)), c.rule) << c.configured;
    // The name the distribution registers FreeTDS under, where it is registered.
    if (!platform::odbcRegisteredDriverLibrary(QStringLiteral("FreeTDS")).isEmpty()) {
        EXPECT_EQ(platform::odbcBraceRule(QStringLiteral("Driver=FreeTDS;Server=db1")), OdbcBraceRule::FreeTds);
    }
    qunsetenv("ODBCINI");
}

TEST(OdbcConnectionString, RefusesAPasswordInTheConfiguredString)
{
    for (const char* s : {"Driver=FreeTDS;Server=x;PWD=secret", "DSN=a;password={x}", "Driver=x; pwd =y"}) {
        try {
            odbcConnectionString(QString::fromLatin1(s), QString(), QString());
            ADD_FAILURE() << s;
        } catch (const DbError& e) {
            EXPECT_FALSE(e.description().contains(QLatin1String("secret")));
        }
    }
}

TEST(PasswordFile, OnlyAFileOfItsOwnerIsRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("db.pw"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cr\xc3\xa9t;x\r\nsecond line\n");
    file.close();

    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(platform::readDatabasePasswordFile(path), QString::fromUtf8("s3cr\xc3\xa9t;x"));

    for (QFileDevice::Permissions extra : {QFileDevice::ReadGroup, QFileDevice::ReadOther, QFileDevice::WriteOther}) {
        ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | extra));
        EXPECT_THROW(platform::readDatabasePasswordFile(path), DbError);
    }
    EXPECT_THROW(platform::readDatabasePasswordFile(dir.filePath(QStringLiteral("missing"))), DbError);
}
