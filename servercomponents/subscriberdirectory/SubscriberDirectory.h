#pragma once
// The voice-mail server's marks on a directory object: the brantelDwelo* attributes that bind the
// object to a subscriber. The server's components write, strip and delete them through here, always
// naming the object by its directory id (objectGUID as 32 hex digits in byte order) in a GUID path,
// so an id never becomes part of a filter or a DN.
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryStatus.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

namespace mvx {

namespace dwelo {
inline constexpr char DtmfId[] = "brantelDweloDtmfId";                   // the extension
inline constexpr char ObjectType[] = "brantelDweloObjectType";           // the subscriber type, a number
inline constexpr char LocationObjectId[] = "brantelDweloUMLocationObjectId";
inline constexpr char ObjectId[] = "brantelDweloObjectId";               // the subscriber's object id
} // namespace dwelo

// Every subscriber attribute, in the order above.
QStringList subscriberAttributes();

// What the server database says of one subscriber. An empty text has no value: its attribute is cleared.
struct SubscriberValues {
    QString objectId;
    qint32 objectType = 0;
    QString locationObjectId;
    QString extension;
};

// "LDAP://<GUID=...>" for a directory id of 32 hex digits (blanks around it ignored); nothing else.
std::optional<QString> directoryObjectPath(const QString& directoryId);

// Whether the directory holds an object with that directory id: false also for a text that is no
// directory id; a failure only when the directory cannot tell.
platform::DirectoryResult<bool> directoryObjectExists(platform::Directory& directory, const QString& directoryId);

// Writes the values onto the object with that directory id, in one change.
platform::DirectoryStatus writeSubscriberValues(platform::Directory& directory, const QString& directoryId,
                                                const SubscriberValues& values);
// Removes the subscriber attributes the object has; its other attributes stay as they are.
platform::DirectoryStatus stripSubscriberValues(platform::Directory& directory, const QString& directoryId);
// Deletes the object, only when it has nothing below it.
platform::DirectoryStatus deleteDirectoryObject(platform::Directory& directory, const QString& directoryId);

} // namespace mvx
