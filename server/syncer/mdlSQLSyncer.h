#pragma once
// The two synchronisations of the server database into the directory: one subscriber after its
// move, and the full run. Both move frmStatus's progress bar while they run; failures are logged.
#include <QString>

namespace mvx {

// Synchronises the subscriber with this SubscriberObjectID. True when the synchronisation succeeded.
bool sqlsyncSubscriber(const QString& strObjectId);
// Synchronises every subscriber. True when the synchronisation succeeded.
bool sqlsyncDlists();

} // namespace mvx
