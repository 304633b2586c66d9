#pragma once
// The server database's side of the demo's accounts: its subscribers and the directory id each is
// bound to. Kept apart from the directory code: the two platform layers are not included together.
#include "tools/demoaccounts/MailboxValues.h"

#include <QList>
#include <QString>

#include <memory>

namespace platform {
class DbConnection;
}

namespace mvx::demo {

struct DemoSubscriber {
    QString objectId;
    QString directoryId;
    QString alias;
    QString firstName;
    QString lastName;
    QString displayName;
    int type = 0;
    bool isSubscriber = false;  // the rows the server writes onto the directory
};

// The server database's Subscriber table, opened at first use. Throws platform::DbError.
class SubscriberTable {
public:
    SubscriberTable();
    ~SubscriberTable();

    QList<DemoSubscriber> rows();
    // Binds the subscriber to another directory object.
    void rebind(const QString& objectId, const QString& directoryId);
    // The subscriber's mail server, mailbox name and, for a mailbox on a store, the store's row,
    // made or brought up to date from the directory's values.
    void setMailbox(const QString& objectId, const AccountMailbox& mailbox);
    // The store rows no subscriber uses; kept or dropped by the caller.
    QList<DirectoryStore> unusedStores();
    void dropStore(const QString& directoryId);

private:
    platform::DbConnection& connection();
    QString storeRowFor(const DirectoryStore& store);

    std::unique_ptr<platform::DbConnection> connection_;
};

} // namespace mvx::demo
