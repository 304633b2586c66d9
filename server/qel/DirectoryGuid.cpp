/*
 * Binds a directory object and folds the outcome into one struct: the bind's own error, or the
 * GUID with code 0.
 */
#include "server/qel/DirectoryGuid.h"

#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryObject.h"

namespace mvx {

BoundGuid guidOfObject(const QString& adsPath)
{
    auto bound = platform::DirectoryObject::bind(platform::directory(), adsPath);
    if (!bound)
        return {bound.code(), bound.status.message(), QString()};
    const QString guid = bound.value.guid();
    // An object can bind and still yield no GUID; callers need to test only the code.
    if (guid.isEmpty())
        return {platform::dircode::PropertyNotFound, platform::directoryCodeText(platform::dircode::PropertyNotFound),
                QString()};
    return {0, QString(), guid};
}

} // namespace mvx
