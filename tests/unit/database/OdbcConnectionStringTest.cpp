#include "platform/database/DataSource.h"
#include "platform/database/DbError.h"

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
