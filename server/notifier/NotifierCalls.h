#pragma once
// The server's notifier after a move: drop the subscriber's old binding, then pick up the new one.
// Both reach the notifier through the server component of notifierServerClassId(), a new one per
// call, and only on server versions that have the notifier; older ones get a warning in the log.
// Failures are logged, never shown; the migration goes on either way.
#include <QString>

namespace mvx {

// What became of a call. The server version is read once per call and decides both whether the
// call is made and, when it fails, that it failed on a server that has it.
enum class NotifierOutcome {
    Done,          // the notifier took the call
    NotAvailable,  // this server version has no such call: only the warning was logged
    Failed,        // the server has the call and it failed
};

// Tells the notifier to remove the subscriber with this SubscriberObjectID. Needs server 4.0(4).
NotifierOutcome removeMovedSubscriberNotifier(const QString& strObjectId);

// Tells the notifier to resynchronise that subscriber. Needs server 4.0(3).
NotifierOutcome resyncMovedSubscriberNotifier(const QString& strObjectId);

} // namespace mvx
