#pragma once
// The directory's side of the demo's accounts: finds or makes the object a subscriber is bound to,
// made as the test domain's seed makes its recipients: a mailbox-enabled user for an Exchange
// subscriber, a contact for the others.
#include "tools/demoaccounts/DemoSubscribers.h"

#include "platform/directory/Directory.h"

#include <QSet>
#include <QString>

namespace mvx::demo {

struct MailboxPlace {
    QString storeDn;         // homeMDB
    QString homeServerName;  // msExchHomeServerName: the server's legacyExchangeDN
    QString organisation;    // the leading part of every legacyExchangeDN: "/o=.../ou=..."
};

class DemoAccounts {
public:
    // Reads the store and its server; throws platform::ComError when they cannot be read.
    DemoAccounts(platform::Directory& directory, QString unitDn, const QString& storeDn, const QString& serverDn);

    // True when the directory id names an object of this directory; throws when the directory cannot tell.
    bool exists(const QString& directoryId);
    // The directory id (32 upper-case hex digits) of the subscriber's object: the one recipient of its
    // kind that carries its alias and no subscriber holds, else one made in the unit. Throws ComError.
    QString objectFor(const DemoSubscriber& subscriber, const QSet<QString>& heldIds);
    // Where the accounts made here keep their mailboxes.
    const MailboxPlace& place() const { return mailbox_; }

private:
    void ensureUnit();
    QString findFree(const DemoSubscriber& subscriber, const QSet<QString>& heldIds);
    QString make(const DemoSubscriber& subscriber);
    platform::DirectoryStatus add(const QString& cn, const DemoSubscriber& subscriber, bool withAccountName);

    platform::Directory& directory_;
    QString unitDn_;
    QString domainDn_;
    MailboxPlace mailbox_;
    bool unitThere_ = false;
};

} // namespace mvx::demo
