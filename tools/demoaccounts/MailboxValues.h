#pragma once
// A subscriber's mailbox as the directory has it, in the values the server database keeps.
#include <QString>

#include <optional>

namespace mvx::demo {

struct DirectoryStore {
    QString directoryId;   // objectGUID, 32 upper-case hex digits in byte order
    QString name;          // cn
    QString mailDatabase;  // "<storage group>\<store>"
    QString serverName;    // cn of the server that holds the store
};

struct AccountMailbox {
    QString homeServer;  // the server's name, as the listing reads it from msExchHomeServerName
    QString mailboxDn;   // legacyExchangeDN in the comma form the server database keeps
    std::optional<DirectoryStore> store;  // homeMDB; none for a recipient without a mailbox
};

} // namespace mvx::demo
