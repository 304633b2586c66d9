#pragma once
// Writes rows of the server database in the form of its schema generation, through statements
// prepared once, so large fixtures load quickly inside one transaction.
#include "servercomponents/serverdb/ServerSchema.h"

#include "platform/database/DbConnection.h"

#include <QHash>
#include <QString>

namespace mvx {

struct LocationRow {
    QString objectId;
    QString alias;
    QString displayName;
    bool undeletable = false;
};

struct MailboxStoreRow {
    QString objectId;
    QString alias;
    QString directoryId;
    QString mailDatabase;
    QString serverName;
};

struct CallHandlerRow {
    QString objectId;
    QString alias;
    QString displayName;
    QString extension;  // null: no extension
    QString locationId;
};

// A subscriber of this server. Its call handler is written with it: id callHandlerId, alias "ch_"
// and the subscriber's alias, the extension given (null: none). A real subscriber (isSubscriber)
// is also written to the global subscriber list.
struct SubscriberRow {
    QString objectId;
    QString directoryId;
    QString alias;
    QString displayName;
    QString firstName;
    QString lastName;
    int subscriberType = 1;
    QString locationId;
    QString remoteAddress;
    QString callHandlerId;
    QString homeServer;
    QString mailboxDN;
    bool isSubscriber = true;
    QString mailboxStoreId;
    QString extension;
};

// A subscriber of another server: only in the global subscriber list.
struct RemoteSubscriberRow {
    QString objectId;
    QString directoryId;
    QString alias;
    QString displayName;
    QString firstName;
    QString lastName;
    QString locationId;
    QString extension;  // kept where the generation has the column
};

class ServerDbWriter {
public:
    ServerDbWriter(platform::DbConnection& connection, SchemaGeneration generation);

    void addLocation(const LocationRow& row);
    void addMailboxStore(const MailboxStoreRow& row);
    void addCallHandler(const CallHandlerRow& row);
    void addSubscriber(const SubscriberRow& row);
    void addRemoteSubscriber(const RemoteSubscriberRow& row);

private:
    void addGlobal(const QString& objectId, const QString& directoryId, const QString& alias,
                   const QString& displayName, const QString& firstName, const QString& lastName,
                   const QString& locationId, const QString& extension);

    SchemaGeneration generation_;
    platform::DbStatement location_;
    platform::DbStatement store_;
    platform::DbStatement callHandler_;
    platform::DbStatement subscriber_;
    platform::DbStatement global_;
};

} // namespace mvx
