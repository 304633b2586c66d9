#pragma once
// Search results in the shape the directory provider's recordsets had: one column per requested
// attribute, in the order asked, values typed the way callers read them.
#include "platform/directory/DirectoryEntry.h"
#include "platform/recordset/Recordset.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace platform {

// Attributes whose values are bytes, not text (objectGUID, objectSid, nTSecurityDescriptor, tokenGroups, ...).
bool isBinaryDirectoryAttribute(const QString& attribute);
// Attributes the directory's schema declares multi-valued among those the programs read
// (objectClass, canonicalName, member, memberOf, proxyAddresses, tokenGroups, ...).
bool isMultiValuedDirectoryAttribute(const QString& attribute);

// One value as a recordset holds it: a null QVariant when the entry lacks the attribute; a list for a
// multi-valued attribute (or any attribute that returned more than one value); QByteArray for binary
// values, QString otherwise. "AdsPath" is the entry's path.
QVariant directoryValue(const DirectoryEntry& entry, const QString& attribute);

// Columns named as requested (the caller's spelling).
Recordset toRecordset(const QList<DirectoryEntry>& entries, const QStringList& columns);

} // namespace platform
