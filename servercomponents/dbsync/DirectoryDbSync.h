#pragma once
// Stand-in for the server's synchronisation component: it reads the subscribers from the server
// database and writes their values (extension, subscriber type, location, object id) onto the
// directory objects their directory ids name.
//
// A commit with sync-items 1 takes the object id under property id 0x0FFD0008; one with sync-items 2
// writes every real subscriber (IsSubscriber = 1). A progress event with 0 done comes first, then
// one after each subscriber. A full run goes on past a subscriber it cannot write and fails at the
// end, naming how many failed; it stops at once when the directory cannot be reached.
#include "servercomponents/dbsync/DbSync.h"

#include "platform/com/ComponentRegistry.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace platform {
class Directory;
}

namespace mvx {

// One subscriber as the database holds it.
struct SyncSubscriber {
    QString objectId;
    QString directoryId;
    qint32 subscriberType = 0;
    QString locationObjectId;
    QString extension;  // null: none
};

class DirectoryDbSync : public IDbSync {
public:
    // The subscribers to write: the one with that object id (found or not), or all of them when none
    // is given. Raises ComError when the database cannot be read.
    using SubscriberSource = std::function<QList<SyncSubscriber>(const std::optional<QString>& objectId)>;

    // directory: nullptr writes to the directory in force (platform::directory()) at each commit.
    // source: empty reads the server database (serverDatabaseSyncSubscribers).
    explicit DirectoryDbSync(platform::Directory* directory = nullptr, SubscriberSource source = {});

    void Commit(platform::ComValue& vPropIds, platform::ComValue& vProps, qint32 lSyncItems,
                platform::ComValue& vResolutionIterator, qint32 lDefaultResolution) override;
    void connectEvents(IDbSyncEvents* events) override { events_ = events; }

private:
    void progress(qint32 done, qint32 total);

    platform::Directory* directory_;
    SubscriberSource source_;
    IDbSyncEvents* events_ = nullptr;
};

// Reads the subscribers over a connection of its own to the server database "OndrelDb" of the data
// source named by "ServerDataSource" under the components' settings, else the local computer name.
DirectoryDbSync::SubscriberSource serverDatabaseSyncSubscribers();

// Registers the component under its ProgID.
void registerDbSync(platform::ComponentRegistry& registry = platform::componentRegistry());

} // namespace mvx
