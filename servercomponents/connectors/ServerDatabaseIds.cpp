// The connectors' own reading of the server database.
#include "servercomponents/connectors/DirectoryQel.h"

#include "platform/database/DbConnection.h"
#include "servercomponents/serverdbaccess/ServerDatabaseAccess.h"

namespace mvx {

using platform::ComError;

DirectoryQel::SubscriberIds serverDatabaseSubscriberIds()
{
    // Every copy of the returned function shares this connection, which lives until the last copy
    // is gone.
    auto connection = std::make_shared<platform::DbConnection>();
    return [connection]() {
        try {
            openServerDatabase(*connection);
            QSet<QString> ids;
            platform::Recordset rs =
                connection->query(QStringLiteral("SELECT DirectoryID FROM Subscriber WHERE DirectoryID IS NOT NULL"));
            // Trimming and upper-casing make the ids comparable as plain text: " ab1 " and "AB1"
            // become one entry in the set.
            for (const QVariantList& row : rs.rows())
                ids.insert(row.value(0).toString().trimmed().toUpper());
            return ids;
        } catch (const platform::DbError& e) {
            // Callers handle ComError only, so the database's number and text are carried over.
            throw ComError(e.number(), e.description());
        }
    };
}

} // namespace mvx
