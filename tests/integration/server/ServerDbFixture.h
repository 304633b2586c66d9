#pragma once
// A sample server database of either schema generation, reached by the program's own road: the
// data source is named in the registry store and gConn is opened on it, through Qt's SQLite driver
// or through ODBC with the SQLite ODBC driver (the road SQL Server takes).
#include "platform/database/DataSource.h"
#include "platform/database/DbConnection.h"
#include "server/database/mdlOndrelDatabase.h"
#include "servercomponents/serverdb/SampleData.h"
#include "tests/integration/testdatabase/SqliteDrivers.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

#include <QHash>
#include <tuple>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace servertest {

using Driver = mvxtest::DbDriver;

inline const QString kDataSource = QStringLiteral("ONDRELSRV");

// A table's rows keyed by one column, each row as column name -> value as text; a null is kNull.
inline const QString kNull = QStringLiteral("<null>");
using Row = QHash<QString, QString>;
using Table = QHash<QString, Row>;

class ServerDbTest : public ServerTest, public ::testing::WithParamInterface<std::tuple<Driver, mvx::SchemaGeneration>> {
protected:
    void SetUp() override;
    void TearDown() override;

    Driver driver() const { return std::get<0>(GetParam()); }
    mvx::SchemaGeneration generation() const { return std::get<1>(GetParam()); }

    platform::DataSourceSettings settings() const;
    // Names the database file as the data source's in the registry store.
    void configureDataSource();

    // A connection of its own on the same file, for checks and for competing writers.
    platform::DbConnection& check();
    Table table(const QString& name, const QString& key);
    Row subscriberOfType(int type);
    // A mail user that is no subscriber yet.
    static mvx::classSubData target(const QString& alias);
    // The source record the windows build from a subscriber row.
    mvx::classSubData source(const Row& subscriber);

    QString dbFile;
    mvx::SampleSummary sample;
    std::unique_ptr<platform::DbConnection> check_;
};

std::string paramName(const ::testing::TestParamInfo<std::tuple<Driver, mvx::SchemaGeneration>>& info);

} // namespace servertest
