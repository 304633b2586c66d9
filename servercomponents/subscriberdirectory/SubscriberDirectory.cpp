/*
 * Turns a directory id into a GUID path, binds the object there and changes its subscriber
 * attributes or deletes it. Changes are first collected on the bound object with put and putEx,
 * then sent together by setInfo. A text that is no directory id is turned away before the
 * directory is asked anything.
 */
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"

#include "platform/directory/DirectoryObject.h"
#include "platform/security/Guid.h"

namespace mvx {

using platform::DirectoryObject;
using platform::DirectoryResult;
using platform::DirectoryStatus;

namespace {

DirectoryResult<DirectoryObject> bindById(platform::Directory& directory, const QString& directoryId)
{
    const std::optional<QString> path = directoryObjectPath(directoryId);
    if (!path)
        return DirectoryStatus::failure(platform::dircode::InvalidArg,
                                        QStringLiteral("not a directory id: \"") + directoryId + u'"');
    return DirectoryObject::bind(directory, *path);
}

QList<QByteArray> textValue(const QString& text)
{
    // The directory keeps no empty values: an empty text clears the attribute.
    if (text.isEmpty())
        return {};
    return {text.toUtf8()};
}

} // namespace

QStringList subscriberAttributes()
{
    return {QLatin1String(dwelo::DtmfId), QLatin1String(dwelo::ObjectType), QLatin1String(dwelo::LocationObjectId),
            QLatin1String(dwelo::ObjectId)};
}

std::optional<QString> directoryObjectPath(const QString& directoryId)
{
    const std::optional<platform::Guid> guid = platform::guidFromByteOrderHex(directoryId.trimmed());
    if (!guid)
        return std::nullopt;
    // The id is parsed and then written out again, so the path holds only the hex digits of a
    // valid GUID and none of the caller's own characters.
    return QStringLiteral("LDAP://<GUID=") + platform::guidToByteOrderHex(*guid) + u'>';
}

DirectoryResult<bool> directoryObjectExists(platform::Directory& directory, const QString& directoryId)
{
    const std::optional<QString> path = directoryObjectPath(directoryId);
    if (!path)
        return false;
    // Only the object's presence matters, so a single attribute is requested and its value is not
    // looked at.
    const auto found = directory.readObject(*path, {QStringLiteral("objectGUID")});
    if (found)
        return true;
    // Only a definite "no such object" means false. Other failures are passed on, so that a
    // directory that cannot answer is not taken for one without the object.
    if (found.status.code == platform::dircode::NoSuchObject)
        return false;
    return found.status;
}

DirectoryStatus writeSubscriberValues(platform::Directory& directory, const QString& directoryId,
                                      const SubscriberValues& values)
{
    DirectoryResult<DirectoryObject> object = bindById(directory, directoryId);
    if (!object)
        return object.status;
    using Op = DirectoryObject::PutOp;
    // The object type always has a value, 0 being written as the text "0"; the three texts may be
    // empty, which marks their attribute for clearing.
    const struct {
        const char* attribute;
        QList<QByteArray> value;
    } changes[] = {
        {dwelo::DtmfId, textValue(values.extension)},
        {dwelo::ObjectType, {QByteArray::number(values.objectType)}},
        {dwelo::LocationObjectId, textValue(values.locationObjectId)},
        {dwelo::ObjectId, textValue(values.objectId)},
    };
    for (const auto& c : changes) {
        const QString attribute = QLatin1String(c.attribute);
        // An empty value becomes a Clear only when the bound object's cache has the attribute;
        // otherwise there is nothing to remove and no change is queued.
        if (!c.value.isEmpty())
            object.value.put(attribute, c.value);
        else if (object.value.cache().has(attribute))
            object.value.putEx(Op::Clear, attribute);
    }
    return object.value.setInfo();
}

DirectoryStatus stripSubscriberValues(platform::Directory& directory, const QString& directoryId)
{
    DirectoryResult<DirectoryObject> object = bindById(directory, directoryId);
    if (!object)
        return object.status;
    for (const QString& attribute : subscriberAttributes()) {
        if (object.value.cache().has(attribute))
            object.value.putEx(DirectoryObject::PutOp::Clear, attribute);
    }
    // An object without any of these attributes has nothing queued, so it counts as stripped
    // without a write to the directory.
    if (!object.value.hasPendingChanges())
        return DirectoryStatus::success();
    return object.value.setInfo();
}

DirectoryStatus deleteDirectoryObject(platform::Directory& directory, const QString& directoryId)
{
    DirectoryResult<DirectoryObject> object = bindById(directory, directoryId);
    if (!object)
        return object.status;
    return object.value.deleteObject(false);
}

} // namespace mvx
