#pragma once
// Real SQLite server databases of both schema generations, opened through either driver: Qt's own
// SQLite driver, or ODBC with the SQLite ODBC driver (the path SQL Server takes in production).
#include "platform/database/DbConnection.h"
#include "servercomponents/serverdb/SampleData.h"
#include "tests/integration/testdatabase/SqliteDrivers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failure messages for texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace dbtest {

using Driver = mvxtest::DbDriver;

// The subscriber list's query on the views or on the plain tables.
QString subscriberQuery(bool views);

// An open connection to a fresh sample database.
class ServerDb {
public:
    ServerDb(Driver driver, mvx::SchemaGeneration generation, int subscribers = 30);

    const QString& file() const { return file_; }
    const mvx::SampleSummary& summary() const { return summary_; }
    platform::DbConnection& connection() { return *connection_; }
    // Another connection of the same driver on the same file.
    std::unique_ptr<platform::DbConnection> openAnother() const;
    QVariant scalar(const QString& sql, const QVariantList& params = {});

private:
    Driver driver_;
    QTemporaryDir dir_;
    QString file_;
    mvx::SampleSummary summary_;
    std::unique_ptr<platform::DbConnection> connection_;
};

struct DriverName {
    std::string operator()(const ::testing::TestParamInfo<Driver>& info) const { return mvxtest::dbDriverName(info.param); }
};

} // namespace dbtest
