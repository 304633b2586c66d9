#pragma once
// The voice-mail server's synchronisation component as the program calls it: one commit writes the
// server database's view of its subscribers into the mail directory, raising progress events while
// it runs, and returns when it is done.
#include "platform/com/ComValue.h"

#include <QtGlobal>

namespace mvx {

inline constexpr char kDbSyncProgId[] = "Brevlin.dbSync.1";

// Property ids of the lists a commit takes.
namespace syncprop {
constexpr qint32 SubscriberObjectId = 0x0FFD0008;  // the value: the subscriber's object id (text)
} // namespace syncprop

// Sync-items codes.
namespace syncitems {
constexpr qint32 Subscribers = 1;  // the subscribers the property lists name
constexpr qint32 All = 2;          // every subscriber (the lists are not read)
} // namespace syncitems

// The component's events.
class IDbSyncEvents {
public:
    virtual ~IDbSyncEvents() = default;
    virtual void Progress(qint32 nDone, qint32 nTotal) = 0;
};

class IDbSync : public virtual platform::ComObject {
public:
    // Raises ComError when the synchronisation fails; what it wrote before the failure stays written.
    virtual void Commit(platform::ComValue& vPropIds, platform::ComValue& vProps, qint32 lSyncItems,
                        platform::ComValue& vResolutionIterator, qint32 lDefaultResolution) = 0;

    // Connects a receiver of the events (one at a time; nullptr disconnects). The receiver must stay
    // alive until it is disconnected.
    virtual void connectEvents(IDbSyncEvents* events) = 0;
};

} // namespace mvx
