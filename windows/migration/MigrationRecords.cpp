/*
 * Turns one row of cells into a classSubData record by looking the cells up under column keys.
 * Each window has a key set for the subscriber and one for the other side, all built by prefixed,
 * and an empty key marks a field that side does not have. readRecord takes the keys through the
 * caller's CellReader and raises an AppError for a missing column or an unusable type, so a record
 * that is returned has no requested field left unread.
 */
#include "windows/migration/MigrationRecords.h"

#include "support/common/AppError.h"

#include <limits>

namespace mvx {

namespace {

RecordKeys prefixed(const QString& prefix, bool subscriberSide)
{
    // The blank that ends a prefix is part of the key: "Mail " gives "Mail Alias", and an empty
    // prefix gives "Alias".
    RecordKeys k;
    k.directoryId = prefix + QStringLiteral("DirectoryID");
    k.displayName = prefix + QStringLiteral("DisplayName");
    k.firstName = prefix + QStringLiteral("FirstName");
    k.lastName = prefix + QStringLiteral("LastName");
    k.extension = prefix + QStringLiteral("Extension");
    k.alias = prefix + QStringLiteral("Alias");
    k.mailboxDN = prefix + QStringLiteral("MailboxDN");
    k.mailServer = prefix + QStringLiteral("HomeServer");
    if (subscriberSide) {
        // Only the subscriber has an object, a call handler and a type of its own.
        k.objectId = prefix + QStringLiteral("SubscriberObjectID");
        k.callHandlerObjectId = prefix + QStringLiteral("CallHandlerObjectID");
        k.subscriberType = prefix + QStringLiteral("SubscriberType");
    }
    return k;
}

} // namespace

const RecordKeys& mainSubscriberKeys()
{
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const RecordKeys keys = prefixed(QString(), true);
    return keys;
}

const RecordKeys& mainNonSubscriberKeys()
{
    static const RecordKeys keys = prefixed(QString(), false);
    return keys;
}

const RecordKeys& csvSubscriberKeys()
{
    static const RecordKeys keys = prefixed(QStringLiteral("Ondrel "), true);
    return keys;
}

const RecordKeys& csvNonSubscriberKeys()
{
    static const RecordKeys keys = prefixed(QStringLiteral("Mail "), false);
    return keys;
}

qint32 subscriberTypeFromText(const QString& text)
{
    bool ok = false;
    // Parsed in 64 bits so that a number too large is noticed and not cut off: " 7 " gives 7,
    // while 2147483648, one above the qint32 maximum, raises, as do empty text and "abc".
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
        throw AppError(kErrTypeMismatch, QStringLiteral("Type mismatch"));
    return qint32(n);
}

classSubData readRecord(const RecordKeys& keys, const CellReader& cell)
{
    const auto read = [&cell](const QString& key, QString& field) {
        // A field without a key keeps its default value.
        if (key.isEmpty())
            return;
        const std::optional<QString> text = cell(key);
        if (!text)
            throw AppError(kErrSubscriptOutOfRange, QStringLiteral("Subscript out of range: no column ") + key);
        field = *text;
    };
    classSubData r;
    read(keys.directoryId, r.strDirectoryID);
    read(keys.objectId, r.strObjectId);
    read(keys.displayName, r.strDisplayName);
    read(keys.firstName, r.strFirstName);
    read(keys.lastName, r.strLastName);
    read(keys.extension, r.strDTMFAccessID);
    read(keys.callHandlerObjectId, r.strCallHandlerObjectID);
    read(keys.alias, r.strAlias);
    // The test is needed because a side without a type would otherwise hand empty text to
    // subscriberTypeFromText, which raises.
    if (!keys.subscriberType.isEmpty()) {
        QString type;
        read(keys.subscriberType, type);
        r.nSubscriberType = subscriberTypeFromText(type);
    }
    read(keys.mailboxDN, r.strMailboxDN);
    read(keys.mailServer, r.strMailServer);
    return r;
}

} // namespace mvx
