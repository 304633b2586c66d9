/*
 * Carries out a commit in a fixed order: the request is checked, the subscribers are read from the
 * source, and their values are then written to the directory one by one, with progress raised
 * along the way. Bad arguments and a failed read therefore surface before the directory is touched
 * or an event is raised. Failures travel as DirectoryStatus values up to Commit, which decides
 * whether to stop or to count them and go on, and leave it as ComError.
 */
#include "servercomponents/dbsync/DirectoryDbSync.h"

#include "platform/directory/Directory.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"

namespace mvx {

using platform::ComError;
using platform::ComValue;
using platform::DirectoryStatus;

namespace {

[[noreturn]] void invalid(const QString& why)
{
    throw ComError(platform::comcode::InvalidArg, why);
}

// The object id the property lists give under the subscriber's property id.
QString objectIdOf(const ComValue& vPropIds, const ComValue& vProps)
{
    // The lists are paired by index, so unequal lengths would leave an id without its value.
    if (!vPropIds.isArray() || !vProps.isArray() || vPropIds.elements().size() != vProps.elements().size())
        invalid(QStringLiteral("The property ids and values must be two lists of the same length."));
    const QList<ComValue>& ids = vPropIds.elements();
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // Other properties are skipped, and the first match wins: ids {7, 0x0FFD0008} with values
        // {"x", "A1"} give "A1".
        if (!ids[i].isInteger() || ids[i].toInteger() != syncprop::SubscriberObjectId)
            continue;
        const ComValue& value = vProps.elements()[i];
        if (!value.isText() || value.toString().isEmpty())
            invalid(QStringLiteral("The subscriber object id must be a text that is not empty."));
        return value.toString();
    }
    invalid(QStringLiteral("No subscriber object id was given."));
}

// A directory that cannot be reached fails every further write alike: the run stops.
bool unreachable(const DirectoryStatus& s)
{
    using namespace platform::dircode;
    // Any other code is taken as a problem of the one subscriber, so a full run continues past it.
    return s.code == ServerDown || s.code == Timeout || s.code == BadConfiguration || s.code == Unavailable ||
           s.code == LogonFailure || s.code == StrongAuthRequired || s.code == ConfidentialityRequired;
}

DirectoryStatus writeOne(platform::Directory& directory, const SyncSubscriber& s)
{
    // A blank id is refused without a directory call. InvalidArg is not among the codes of
    // unreachable(), so a full run counts this subscriber as failed and moves on.
    if (s.directoryId.trimmed().isEmpty())
        return DirectoryStatus::failure(platform::dircode::InvalidArg, QStringLiteral("no directory id"));
    return writeSubscriberValues(directory, s.directoryId,
                                 SubscriberValues{s.objectId, s.subscriberType, s.locationObjectId, s.extension});
}

QString failureText(const SyncSubscriber& s, const DirectoryStatus& status)
{
    return QStringLiteral("Subscriber ") + s.objectId + QStringLiteral(" (directory id \"") + s.directoryId +
           QStringLiteral("\") was not written to the directory: ") + status.message();
}

} // namespace

DirectoryDbSync::DirectoryDbSync(platform::Directory* directory, SubscriberSource source)
    : directory_(directory), source_(source ? std::move(source) : serverDatabaseSyncSubscribers())
{
}

void DirectoryDbSync::progress(qint32 done, qint32 total)
{
    if (events_)
        events_->Progress(done, total);
}

void DirectoryDbSync::Commit(ComValue& vPropIds, ComValue& vProps, qint32 lSyncItems, ComValue& vResolutionIterator,
                             qint32 lDefaultResolution)
{
    // Stays unset for a full run; later it also marks the commit as one for a single subscriber.
    std::optional<QString> objectId;
    if (lSyncItems == syncitems::Subscribers)
        objectId = objectIdOf(vPropIds, vProps);
    else if (lSyncItems != syncitems::All)
        invalid(QStringLiteral("Unknown sync-items code ") + QString::number(lSyncItems) + u'.');

    const QList<SyncSubscriber> subscribers = source_(objectId);
    if (objectId && subscribers.isEmpty())
        throw ComError(platform::comcode::Fail, QStringLiteral("No subscriber has the object id ") + *objectId + u'.');

    // Looked up at each commit, so a change of the directory in force takes effect without a new
    // component.
    platform::Directory& directory = directory_ ? *directory_ : platform::directory();
    const qint32 total = qint32(subscribers.size());
    progress(0, total);
    qint32 failed = 0;
    DirectoryStatus firstFailure;
    QString firstText;
    for (qint32 i = 0; i < total; ++i) {
        const DirectoryStatus s = writeOne(directory, subscribers[i]);
        if (!s) {
            // With a single subscriber there is nothing to go on to, so its own error is raised
            // directly. No progress event follows for the subscriber that ended the run.
            if (unreachable(s) || objectId)
                throw ComError(s.code, failureText(subscribers[i], s));
            // Only the first failure is kept for the report. If the 2nd and 4th of 5 fail, the
            // error has the code and text of the 2nd and begins "2 of 5".
            if (failed++ == 0) {
                firstFailure = s;
                firstText = failureText(subscribers[i], s);
            }
        }
        // Counts subscribers handled, failed ones included, so a full run that is not stopped
        // reaches total.
        progress(i + 1, total);
    }
    if (failed > 0)
        throw ComError(firstFailure.code, QString::number(failed) + QStringLiteral(" of ") + QString::number(total) +
                                              QStringLiteral(" subscribers could not be synchronised. ") + firstText);
}

void registerDbSync(platform::ComponentRegistry& registry)
{
    registry.registerClass(QString::fromLatin1(kDbSyncProgId), QString(), [] { return std::make_shared<DirectoryDbSync>(); });
}

} // namespace mvx
