#pragma once
// The server modules' fixture plus the shared connection on a fresh SQLite file, and readers for what
// the listings leave in the table and the log.
#include "platform/database/DbConnection.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/qel/mdlQel.h"
#include "support/status/FakeStatusWindow.h"
#include "tests/common/logreader/LogLines.h"
#include "tests/unit/qel/NonSubscribersRows.h"
#include "tests/unit/serversupport/ServerTestSupport.h"
#include "server/qel/NonSubscribersTable.h"
#include "support/log/Log.h"


namespace qeltest {

inline const QString kRetrievingText = QStringLiteral("Retrieving list of mailusers that are not Ondrel subscribers...");

using mvxtest::LogLine;

class ListingTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        reopenDatabase();
        mvx::setListingStatusWindow(&status);
    }
    void TearDown() override
    {
        mvx::setListingStatusWindow(nullptr);
        mvx::gConn().close();
        ServerTest::TearDown();
    }

    // A new session: temporary tables of the last one are gone.
    void reopenDatabase()
    {
        mvx::gConn().close();
        platform::DataSourceSettings settings;
        settings.driver = QStringLiteral("QSQLITE");
        settings.file = dir.filePath(QStringLiteral("server%1.db").arg(++databases_));
        settings.createFile = true;
        mvx::gConn().open(settings, QStringLiteral("OndrelDb"));
    }

    // The rows of "#NonSubscribers" in their order; an empty list when the table is not there.
    QList<QVariantList> tableRows(bool* exists = nullptr)
    {
        try {
            platform::Recordset rs = mvxtest::nonSubscribersTable();
            if (exists)
                *exists = true;
            EXPECT_EQ(rs.fieldNames(), mvx::NonSubscribersTable::fields());
            return rs.rows();
        } catch (const platform::DbError&) {
            if (exists)
                *exists = false;
            return {};
        }
    }
    QStringList column(int index) { return mvxtest::columnOf(tableRows(), index); }
    // Rows put in before a listing, to see whether it rebuilds the table.
    void seedTable(const QString& alias) { mvxtest::seedNonSubscribers(alias); }

    QList<LogLine> logLines() { return mvxtest::parseLogLines(logText()); }
    QStringList textsOf(const QString& tag, const QString& level = QString())
    {
        return mvxtest::logTextsOf(logLines(), tag, level);
    }
    QStringList errorTexts(const QString& tag) { return textsOf(tag, QStringLiteral("ERROR")); }

    mvx::FakeStatusWindow status;
    // What a listing shows and hides: its text, the first clip, and the window hidden again.
    QStringList shownOnce() const
    {
        return {QStringLiteral("setStatus:") + kRetrievingText, QStringLiteral("displayStatus:1"), QStringLiteral("hideStatus")};
    }

private:
    int databases_ = 0;
};

} // namespace qeltest
