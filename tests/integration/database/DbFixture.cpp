/*
 * Makes a throwaway server database for each fixture object and hands tests the subscriber list's
 * statement to read it with. The constructor writes the SQLite file into a temporary folder and
 * only then connects, using the same openAnother() that tests call for a second connection, so
 * both get the same settings.
 */
#include "tests/integration/database/DbFixture.h"

namespace dbtest {

QString subscriberQuery(bool views)
{
    // Both tables switch together with views. GROUP BY names every selected column, so it acts as
    // a DISTINCT. Tests read by position: type at 0 and again at 6, DTMFAccessID at 5, MailboxDN
    // at 11.
    return QStringLiteral(
               "SELECT S.SubscriberType, S.Alias, S.DisplayName, S.FirstName, S.LastName, C.DTMFAccessID, "
               "S.SubscriberType, S.DirectoryID, S.SubscriberObjectID, S.CallHandlerObjectID, S.HomeServer, "
               "S.MailboxDN ") +
           (views ? QStringLiteral("FROM vw_Subscriber AS S ") : QStringLiteral("FROM Subscriber AS S ")) +
           (views ? QStringLiteral("JOIN vw_CallHandler AS C ON (S.CallHandlerObjectID = C.CallHandlerObjectID) ")
                  : QStringLiteral("JOIN CallHandler AS C ON (S.CallHandlerObjectID = C.CallHandlerObjectID) ")) +
           QStringLiteral(
               "Where S.IsSubscriber = 1 AND (S.SubscriberType = 1 OR S.SubscriberType = 2 OR S.SubscriberType = 5 "
               "OR S.SubscriberType = 7 OR S.SubscriberType = 8) AND S.Alias <> 'EAdmin' AND C.DTMFAccessID IS NOT "
               "NULL "
               "GROUP BY S.SubscriberType, S.Alias, S.DisplayName, S.FirstName, S.LastName, C.DTMFAccessID, "
               "S.SubscriberType, S.DirectoryID, S.SubscriberObjectID, S.CallHandlerObjectID, S.HomeServer, "
               "S.MailboxDN "
               "ORDER BY S.Alias");
}

ServerDb::ServerDb(Driver driver, mvx::SchemaGeneration generation, int subscribers) : driver_(driver)
{
    file_ = dir_.filePath(QStringLiteral("ondrel.db"));
    mvx::SampleOptions options;
    options.subscribers = subscribers;
    summary_ = mvx::createServerDatabase(file_, generation, options);
    // Comes last because openAnother() needs driver_, file_ and the finished file.
    connection_ = openAnother();
}

std::unique_ptr<platform::DbConnection> ServerDb::openAnother() const
{
    auto c = std::make_unique<platform::DbConnection>();
    c->open(mvxtest::sqliteFileSettings(driver_, file_), QStringLiteral("OndrelDb"));
    return c;
}

QVariant ServerDb::scalar(const QString& sql, const QVariantList& params)
{
    platform::Recordset rs = connection_->query(sql, params);
    // No row gives an invalid QVariant, whose toInt() is also 0.
    return rs.eof() ? QVariant() : rs.value(0);
}

} // namespace dbtest
