#pragma once
// The server's notifier after a move: drop the subscriber's old binding, then pick up the new one.
// Both reach the notifier through the server component of notifierServerClassId(), a new one per
// call, and only on server versions that have the notifier; older ones get a warning in the log.
// Failures are logged, never shown; the migration goes on either way.
#include <QString>

namespace mvx {

// Tells the notifier to remove the subscriber with this SubscriberObjectID. Needs server 4.0(4).
// True when the notifier took the call.
bool removeMovedSubscriberNotifier(const QString& strObjectId);

// Tells the notifier to resynchronise that subscriber. Needs server 4.0(3).
// True when the notifier took the call.
bool resyncMovedSubscriberNotifier(const QString& strObjectId);

// Whether the installed server version has the notifier's remove or resynchronise call at all.
bool removeNotifierAvailable();
bool resyncNotifierAvailable();

} // namespace mvx
