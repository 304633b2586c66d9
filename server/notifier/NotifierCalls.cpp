#include "server/notifier/NotifierCalls.h"

#include "platform/com/ComponentRegistry.h"
#include "server/ondrel/mdlOndrel.h"
#include "servercomponents/notifier/Notifier.h"
#include "support/common/AppError.h"
#include "support/log/ErrorLimit.h"
#include "support/log/Log.h"

#include <functional>

namespace mvx {

namespace {

const QString kModule = QStringLiteral("mdlOndrelDatabase");

// What a step raises when the object it would call was never obtained.
constexpr qint32 kObjectNotSet = 91;
const QString kObjectNotSetText = QStringLiteral("Object variable or With block variable not set");

// Runs one step; its error is logged with " Line: 0". False when the call must leave because of its
// error count.
bool step(ErrorLimit& errors, const std::function<void()>& body)
{
    try {
        body();
        return true;
    } catch (const platform::ComError& e) {
        return errors.add(e.code(), e.description(), 0);
    } catch (const AppError& e) {
        return errors.add(e, 0);
    }
}

using Operation = void (INotifier::*)(const QString&);

// The builds of 4.0 that brought the two calls.
constexpr qint16 kRemoveBuild = 4;
constexpr qint16 kResyncBuild = 3;

NotifierOutcome callNotifier(const QString& name, qint16 build, const QString& warning, Operation operation,
                             const QString& strObjectId)
{
    ProcScope scope(u'[' + kModule + u']' + name);
    if (!isVersionAtLeast(4, 0, build, 0)) {
        scope.log(warning, lvlWarning);
        return NotifierOutcome::NotAvailable;
    }

    ErrorLimit errors(scope);
    std::shared_ptr<INotifierServer> server;
    std::shared_ptr<INotifier> notifier;
    bool called = false;
    // A step whose object is missing raises "object not set" instead of acting on nothing.
    if (!step(errors, [&] { server = platform::componentRegistry().create<INotifierServer>(notifierServerClassId()); }))
        return NotifierOutcome::Failed;
    if (!step(errors, [&] {
            if (!server)
                throw AppError(kObjectNotSet, kObjectNotSetText);
            platform::ComObjectPtr service = server->GetService(QString::fromLatin1(kNotifierServiceName));
            if (!service)
                return;  // Nothing: the call below reports it
            notifier = std::dynamic_pointer_cast<INotifier>(service);
            if (!notifier)
                throw platform::ComError(platform::comcode::NoInterface);
        }))
        return NotifierOutcome::Failed;
    if (!step(errors, [&] {
            if (!notifier)
                throw AppError(kObjectNotSet, kObjectNotSetText);
            (notifier.get()->*operation)(strObjectId);
            called = true;
        }))
        return NotifierOutcome::Failed;
    return called ? NotifierOutcome::Done : NotifierOutcome::Failed;
}

} // namespace

NotifierOutcome removeMovedSubscriberNotifier(const QString& strObjectId)
{
    return callNotifier(QStringLiteral("removeMovedSubscriberNotifier"), kRemoveBuild,
                        QStringLiteral("This method is only available in 4.0(4) or greater.  See the help file for "
                                       "more information."),
                        &INotifier::RemoveSubscriber, strObjectId);
}

NotifierOutcome resyncMovedSubscriberNotifier(const QString& strObjectId)
{
    return callNotifier(QStringLiteral("resyncMovedSubscriberNotifier"), kResyncBuild,
                        QStringLiteral("This method is only available in 4.0(3) or greater.  See the help file for "
                                       "more information."),
                        &INotifier::ResyncSubscriber, strObjectId);
}

} // namespace mvx
