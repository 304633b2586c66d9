// Kept apart from the directory code: the two platform layers are not included together.
#include "servercomponents/dbsync/DirectoryDbSync.h"

#include "platform/database/DbConnection.h"
#include "servercomponents/serverdbaccess/ServerDatabaseAccess.h"

namespace mvx {

using platform::ComError;

DirectoryDbSync::SubscriberSource serverDatabaseSyncSubscribers()
{
    // Held by the returned function and its copies, so successive commits work on the same
    // connection.
    auto connection = std::make_shared<platform::DbConnection>();
    return [connection](const std::optional<QString>& objectId) {
        try {
            openServerDatabase(*connection);
            // The left join keeps subscribers that have no matching call handler; their extension
            // comes back as NULL. The column order here fixes the indexes used to read each row
            // below.
            const QString select = QStringLiteral(
                "SELECT S.SubscriberObjectID, S.DirectoryID, S.SubscriberType, S.LocationObjectId, C.DTMFAccessID "
                "FROM Subscriber S LEFT JOIN CallHandler C ON C.CallHandlerObjectID = S.CallHandlerObjectID ");
            // A subscriber asked for by id is returned whatever its IsSubscriber value; the filter
            // applies to the full list only. The id is passed as a parameter, so quotes in it
            // cannot alter the statement.
            platform::Recordset rs =
                objectId ? connection->query(select + QStringLiteral("WHERE S.SubscriberObjectID = ?"), {*objectId})
                         : connection->query(select + QStringLiteral("WHERE S.IsSubscriber = 1 "
                                                                     "ORDER BY S.SubscriberObjectID"));
            QList<SyncSubscriber> subscribers;
            for (const QVariantList& row : rs.rows()) {
                SyncSubscriber s;
                s.objectId = row.value(0).toString();
                s.directoryId = row.value(1).toString();
                s.subscriberType = row.value(2).toInt();
                // An invalid variant becomes a null string, which for the extension means none.
                s.locationObjectId = row.value(3).isValid() ? row.value(3).toString() : QString();
                s.extension = row.value(4).isValid() ? row.value(4).toString() : QString();
                subscribers << s;
            }
            return subscribers;
        } catch (const platform::DbError& e) {
            // A connection that failed is opened anew at the next commit.
            connection->close();
            // Raised after the close, with the database's number and text kept for the caller.
            throw ComError(e.number(), e.description());
        }
    };
}

} // namespace mvx
