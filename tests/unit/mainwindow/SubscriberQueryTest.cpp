/*
 * Pins the subscriber query in two ways: as exact text, and by its result on a sample database.
 * The text tests fix the plain table form and derive the views form from it. The database test
 * then builds a SQLite file for each schema generation, runs the matching form on it and compares
 * the aliases with the lists that the sample's creation returned.
 */
#include "windows/startup/modMain.h"

#include "platform/database/DbConnection.h"
#include "servercomponents/serverdb/SampleData.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mvx;

TEST(SubscriberQuery, PlainTableForm)
{
    EXPECT_EQ(buildSubscriberQuery(false).toStdString(),
              "SELECT S.SubscriberType, S.Alias, S.DisplayName, S.FirstName, S.LastName, C.DTMFAccessID, "
              "S.SubscriberType, S.DirectoryID, S.SubscriberObjectID, S.CallHandlerObjectID, S.HomeServer, S.MailboxDN "
              "FROM Subscriber AS S "
              "JOIN CallHandler AS C ON (S.CallHandlerObjectID = C.CallHandlerObjectID) "
              "Where S.IsSubscriber = 1 AND (S.SubscriberType = 1 OR S.SubscriberType = 2 OR S.SubscriberType = 5 "
              "OR S.SubscriberType = 7 OR S.SubscriberType = 8) AND S.Alias <> 'EAdmin' AND C.DTMFAccessID IS NOT NULL "
              "GROUP BY S.SubscriberType, S.Alias, S.DisplayName, S.FirstName, S.LastName, C.DTMFAccessID, "
              "S.SubscriberType, S.DirectoryID, S.SubscriberObjectID, S.CallHandlerObjectID, S.HomeServer, S.MailboxDN "
              "ORDER BY S.Alias");
}

TEST(SubscriberQuery, ViewsFormDiffersOnlyInItsSources)
{
    QString expected = buildSubscriberQuery(false);
    // The search text includes the keyword and the alias because the bare table names also occur
    // inside column names such as S.CallHandlerObjectID, which must stay unchanged in the views
    // form.
    expected.replace(QStringLiteral("FROM Subscriber AS S "), QStringLiteral("FROM vw_Subscriber AS S "));
    expected.replace(QStringLiteral("JOIN CallHandler AS C "), QStringLiteral("JOIN vw_CallHandler AS C "));
    EXPECT_EQ(buildSubscriberQuery(true), expected);
}

// Each form on the schema generation it is meant for lists exactly the sample's subscribers, by alias.
class SubscriberQueryOnDatabase : public testing::TestWithParam<SchemaGeneration> {};

TEST_P(SubscriberQueryOnDatabase, ListsTheMigratableSubscribersInAliasOrder)
{
    // Declared before the connection and so destroyed after it: the directory and its database
    // file are removed only once cn is gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("ondrel.db"));
    const SampleSummary sample = createServerDatabase(file, GetParam(), SampleOptions{});

    platform::DataSourceSettings settings;
    settings.driver = QStringLiteral("QSQLITE");
    settings.file = file;
    platform::DbConnection cn;
    cn.open(settings, QStringLiteral("OndrelDb"));
    const platform::Recordset rs = cn.query(buildSubscriberQuery(GetParam() == SchemaGeneration::New));

    // Must stop the test: on rows that are too short, value(0) and value(6) could both be invalid
    // variants and compare equal.
    ASSERT_EQ(rs.fieldCount(), 12);
    QStringList aliases;
    for (const QVariantList& row : rs.rows()) {
        aliases << row.value(1).toString();
        EXPECT_EQ(row.value(0), row.value(6)) << "both type columns carry the same code";
    }
    // Compares order as well as content, so this also covers the query's ORDER BY.
    EXPECT_EQ(aliases, sample.listedAliases);
    for (const QString& left : sample.unlistedAliases)
        EXPECT_FALSE(aliases.contains(left)) << left.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Generations, SubscriberQueryOnDatabase,
                         testing::Values(SchemaGeneration::Old, SchemaGeneration::New));
