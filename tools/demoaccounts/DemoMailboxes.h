#pragma once
// The directory's side of the demo's mail system: where a subscriber's account keeps its mailbox,
// and the stores and servers those mailboxes live on, so the database can carry the same values.
#include "platform/directory/Directory.h"
#include "tools/demoaccounts/DemoAccounts.h"
#include "tools/demoaccounts/MailboxValues.h"

#include <QHash>
#include <QString>

#include <optional>

namespace mvx::demo {

// "/o=Org/ou=Site/cn=Recipients/cn=alias" as "cn=alias,cn=Recipients,ou=Site,o=Org"; empty when
// the value is not of that shape.
QString commaMailboxDn(const QString& legacyExchangeDn);

class DemoMailboxes {
public:
    explicit DemoMailboxes(platform::Directory& directory) : directory_(directory) {}

    // The mailbox values of the object the directory id names; throws platform::ComError when it
    // cannot be read.
    AccountMailbox mailboxOf(const QString& directoryId);

    // What a subscriber whose directory id names no object gets: a mailbox of its alias at the place
    // the demo makes its accounts.
    AccountMailbox mailboxAt(const MailboxPlace& place, const QString& alias);

private:
    DirectoryStore storeAt(const QString& dn);

    platform::Directory& directory_;
    QHash<QString, DirectoryStore> stores_;  // by DN, read once
};

} // namespace mvx::demo
