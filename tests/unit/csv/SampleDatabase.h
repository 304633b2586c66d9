#pragma once
// A sample server database of the newer schema on a real SQLite file, with a connection of its own
// that the row checks query.
#include "windows/csv/CsvDatabase.h"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

namespace csvtest {

class SampleDatabase {
public:
    explicit SampleDatabase(const QString& file);
    ~SampleDatabase();
    std::shared_ptr<mvx::CsvDatabase> database() const { return database_; }
    void execute(const QString& sql, const QVariantList& params = {});
    // One value of the first row of a query.
    QString scalar(const QString& sql, const QVariantList& params = {});
    // The aliases the main window's subscriber list shows, in its order.
    QStringList listedAliases() const;
    QStringList unlistedAliases() const;
    QStringList remoteAliases() const;
    // Closes the connection: every query fails from now on.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::shared_ptr<mvx::CsvDatabase> database_;
};

} // namespace csvtest
