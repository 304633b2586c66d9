// The shared connection and the schema probe on real server databases.
#include "tests/integration/server/ServerDbFixture.h"

namespace servertest {
namespace {

using ConnectionTest = ServerDbTest;

TEST_P(ConnectionTest, OpensOnceAndLeavesAnOpenConnectionAsItIs)
{
    mvx::gConn().close();
    EXPECT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    EXPECT_FALSE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    ASSERT_TRUE(mvx::gConn().isOpen());
    // Still the same session: a temporary table made before the second call is still there.
    mvx::gConn().createTempTable(QStringLiteral("#NonSubscribers"), {{QStringLiteral("Alias")}});
    EXPECT_FALSE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    EXPECT_NO_THROW(mvx::gConn().query(QStringLiteral("SELECT Alias FROM ") +
                                       mvx::gConn().dialect().tableName(QStringLiteral("#NonSubscribers"))));
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

TEST_P(ConnectionTest, AnUnreachableDatabaseLeavesTheConnectionClosed)
{
    mvx::gConn().close();
    QFile::remove(dbFile);
    EXPECT_FALSE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    EXPECT_FALSE(mvx::gConn().isOpen());
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]openOndrelDB"),
                            QStringLiteral("Err.Number = ")})
                  .size(),
              1);
    // A probe on the closed connection fails for another reason than the missing column.
    EXPECT_FALSE(mvx::determineViewsSupport(mvx::gConn()));
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]determineViewsSupport"),
                            QStringLiteral("Err.Number = 3704")})
                  .size(),
              1);
}

TEST_P(ConnectionTest, ProbeFindsTheSchemaGeneration)
{
    EXPECT_EQ(mvx::determineViewsSupport(mvx::gConn()), generation() == mvx::SchemaGeneration::New);
    // The expected error of the newer schema is not logged.
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

TEST_P(ConnectionTest, ProbeReadsNoRow)
{
    if (generation() != mvx::SchemaGeneration::Old)
        GTEST_SKIP() << "only the older schema has the column";
    // Every row of the subscriber list fails when it is read; naming the column does not.
    check().execute(QStringLiteral("ALTER TABLE GlobalSubscriber RENAME TO GlobalSubscriberRows"));
    check().execute(QStringLiteral(
        "CREATE VIEW GlobalSubscriber AS SELECT json('{' || Alias) AS DtmfAccessId FROM GlobalSubscriberRows"));
    ASSERT_GT(check().query(QStringLiteral("SELECT COUNT(*) FROM GlobalSubscriberRows")).value(0).toInt(), 0);
    ASSERT_THROW(check().query(QStringLiteral("SELECT DtmfAccessId FROM GlobalSubscriber")), platform::DbError);

    EXPECT_FALSE(mvx::determineViewsSupport(mvx::gConn()));
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Databases, ConnectionTest,
                         ::testing::Combine(::testing::Values(Driver::Sqlite, Driver::Odbc),
                                            ::testing::Values(mvx::SchemaGeneration::Old, mvx::SchemaGeneration::New)),
                         paramName);

} // namespace
} // namespace servertest
