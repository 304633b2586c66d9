/*
 * Removes a subscriber's traces from the directory, either by stripping the server's values from
 * the object or by deleting the object. Remove checks all its arguments first and only then makes
 * one call to the shared directory helpers, whose failed status becomes a ComError. Both kinds of
 * object run this same path; the kind is merely stored.
 */
#include "servercomponents/dsobjects/DirectoryDSObject.h"

#include "platform/directory/Directory.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"

namespace mvx {

using platform::ComError;
using platform::ComValue;

namespace {

[[noreturn]] void invalid(const QString& why)
{
    throw ComError(platform::comcode::InvalidArg, why);
}

// The types must match exactly: the right tag number in another integer type, or a True given as
// the number 1, is no delete request.
bool isDeleteRequest(const ComValue& tags, const ComValue& values)
{
    if (!tags.isArray() || !values.isArray() || tags.elements().size() != 1 || values.elements().size() != 1)
        return false;
    const ComValue& tag = tags.elements().first();
    const ComValue& value = values.elements().first();
    return tag.type() == ComValue::Type::Int32 && tag.toInteger() == kDeleteObjectTag &&
           value.type() == ComValue::Type::Boolean && value.toBool();
}

} // namespace

DirectoryDSObject::DirectoryDSObject(Kind kind, platform::Directory* directory) : kind_(kind), directory_(directory)
{
}

void DirectoryDSObject::Remove(qint16 nKind, const ComValue& vDirectoryId, ComValue& vTags, ComValue& vValues)
{
    if (nKind != kRemoveSubscriberObject)
        invalid(QStringLiteral("Unknown object kind ") + QString::number(nKind) + u'.');
    if (!vDirectoryId.isText())
        invalid(QStringLiteral("The directory id must be a text."));
    const QString directoryId = vDirectoryId.toString();

    bool remove = false;
    // Anything between the two accepted forms is an error, so a malformed delete request, such as
    // the tag with False, never ends up as a strip.
    if (vTags.isEmpty() && vValues.isEmpty())
        remove = false;
    else if (isDeleteRequest(vTags, vValues))
        remove = true;
    else
        invalid(QStringLiteral("The properties must be both Empty, or the deletion tag and True."));

    platform::Directory& directory = directory_ ? *directory_ : platform::directory();
    const platform::DirectoryStatus s = remove ? deleteDirectoryObject(directory, directoryId)
                                               : stripSubscriberValues(directory, directoryId);
    // The directory's own code and message reach the caller unchanged.
    if (!s)
        throw ComError(s.code, s.message());
}

void registerDirectoryServiceObjects(platform::ComponentRegistry& registry)
{
    // The factories pass no directory, so these objects use the one in force at each Remove.
    registry.registerClass(QString::fromLatin1(kDSADProgId), QString(), [] {
        return std::make_shared<DirectoryDSObject>(DirectoryDSObject::Kind::ActiveDirectory);
    });
    registry.registerClass(QString::fromLatin1(kDSEx55ProgId), QString(), [] {
        return std::make_shared<DirectoryDSObject>(DirectoryDSObject::Kind::Exchange55);
    });
}

} // namespace mvx
