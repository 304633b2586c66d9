#pragma once
// The server's directory connector of the run and the two listings of mail users that are not yet
// subscribers, which rebuild "#NonSubscribers" on the shared connection.
#include "platform/recordset/Recordset.h"
#include "servercomponents/connectors/Qel.h"

#include <QString>
#include <functional>
#include <memory>

namespace mvx {

class StatusWindow;

// The connector, created once by createQel; empty until then or when it could not be created.
std::shared_ptr<IQel>& objQel();

// Creates the connector of the message store (fExchange2000) from the component registry. A
// connector that is not installed is logged and leaves objQel() empty.
void createQel();

// What a listing of mail users came to. A listing that failed is not an empty one: the main
// window says which of the two could not be read.
enum class ListingResult {
    Listed,           // at least one row was added to "#NonSubscribers"
    NoneFound,        // the source answered and has no mail user to list
    DirectoryFailed,  // the directory (or its connector) could not be read to the end
    DatabaseFailed,   // nothing listed, and "#NonSubscribers" could not be built or refused rows
};

// Exchange 5.5: the connector's mail users of the server chosen in the picker. A listing whose
// GetNonImportedUsers, First or Next fails ends with DirectoryFailed.
ListingResult getNonSubscribers55();

// Active Directory: the mail users of the picker's container (getADUsers) that carry no voice-mail
// location and have a given name or a surname. A search that finds nobody leaves the table as it
// was (NoneFound); a failed search ends with DirectoryFailed.
ListingResult getNonSubscribersAD();

// The status window the listings show (frmStatus when none is set); not owned.
void setListingStatusWindow(StatusWindow* window);
// Test hook: the search getNonSubscribersAD runs; an empty function puts getADUsers back.
void setADUserSearch(std::function<platform::Recordset(const QString& strContainerPath)> search);

} // namespace mvx
