/*
 * Creates a sample server database in a file, then opens one connection on it that serves both the
 * direct SQL helpers and the CsvDatabase given to tests. The alias lists come from the summary
 * returned at creation, so they still answer after close() and do not follow later changes made
 * through execute().
 */
#include "tests/unit/csv/SampleDatabase.h"

#include "platform/database/DbConnection.h"
#include "servercomponents/serverdb/SampleData.h"

namespace csvtest {

struct SampleDatabase::Impl {
    platform::DbConnection connection;
    mvx::SampleSummary summary;
};

SampleDatabase::SampleDatabase(const QString& file) : impl_(std::make_unique<Impl>())
{
    impl_->summary = mvx::createServerDatabase(file, mvx::SchemaGeneration::New, mvx::SampleOptions{});
    platform::DataSourceSettings settings;
    settings.driver = QStringLiteral("QSQLITE");
    settings.file = file;
    impl_->connection.open(settings, QStringLiteral("OndrelDb"));
    database_ = mvx::databaseForCsv(impl_->connection);
}

SampleDatabase::~SampleDatabase()
{
    // This reference to the CSV database is dropped before the connection it was made from is
    // closed.
    database_.reset();
    impl_->connection.close();
}

void SampleDatabase::execute(const QString& sql, const QVariantList& params)
{
    impl_->connection.execute(sql, params);
}

QString SampleDatabase::scalar(const QString& sql, const QVariantList& params)
{
    platform::Recordset rs = impl_->connection.query(sql, params);
    rs.moveFirst();
    return rs.value(0).toString();
}

QStringList SampleDatabase::listedAliases() const { return impl_->summary.listedAliases; }
QStringList SampleDatabase::unlistedAliases() const { return impl_->summary.unlistedAliases; }
QStringList SampleDatabase::remoteAliases() const { return impl_->summary.remoteAliases; }

void SampleDatabase::close()
{
    impl_->connection.close();
}

} // namespace csvtest
