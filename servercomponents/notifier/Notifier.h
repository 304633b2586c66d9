#pragma once
// The voice-mail server's notifier as the program calls it: a server component, known by class id
// only, that hands out its services by name; its "Notifier" service drops or picks up a subscriber.
#include "platform/com/ComValue.h"

#include <QString>

namespace mvx {

// The class id under which the server registers the component that hands out the notifier. It is
// the server's value and is set where the system is deployed: a REG_SZ "NotifierClassId" under
// "SOFTWARE\Movarex Platform\Components" replaces this default.
inline constexpr char kNotifierServerClassId[] = "{5B1D6E0A-7C3F-4A92-B8E4-0D9F2A6C1E37}";
inline constexpr char kNotifierClassIdSetting[] = "NotifierClassId";
// The name of the notifier service.
inline constexpr char kNotifierServiceName[] = "Notifier";

// The class id in force: the deployment's setting, else the default above.
QString notifierServerClassId();

// The component's main interface.
class INotifierServer : public virtual platform::ComObject {
public:
    // The service of that name. Raises ComError when the server has no such service.
    virtual platform::ComObjectPtr GetService(const QString& name) = 0;
};

// The notifier service. Raises ComError when the notifier cannot take the call.
class INotifier : public virtual platform::ComObject {
public:
    // Watches the subscriber's mailbox anew from its current binding.
    virtual void ResyncSubscriber(const QString& subscriberObjectId) = 0;
    // Stops watching the subscriber's mailbox.
    virtual void RemoveSubscriber(const QString& subscriberObjectId) = 0;
};

} // namespace mvx
