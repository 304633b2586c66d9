/*
 * Reads and updates the Subscriber and MailboxStore tables over one connection that the table
 * object owns. Giving a subscriber its mailbox first finds, refreshes or makes the row of its
 * store, then writes that row's key into the subscriber. Stores are recognised by their directory
 * id, while subscribers refer to them by the row key. Looking for unused stores therefore makes
 * sense only after the subscribers have been given their mailboxes.
 */
#include "tools/demoaccounts/DemoSubscribers.h"

#include "platform/database/DbConnection.h"
#include "platform/security/Guid.h"
#include "servercomponents/serverdbaccess/ServerDatabaseAccess.h"

namespace mvx::demo {

namespace {

// NULL and a missing column both become an empty string, so callers need only test for empty.
QString textOf(const QVariant& v)
{
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

} // namespace

SubscriberTable::SubscriberTable() : connection_(std::make_unique<platform::DbConnection>()) {}

// Defined here, where DbConnection is a complete type; the header only declares it, and unique_ptr
// must see the whole type to delete it.
SubscriberTable::~SubscriberTable() = default;

// Runs before each statement, so openServerDatabase has to accept a connection that is already
// open.
platform::DbConnection& SubscriberTable::connection()
{
    openServerDatabase(*connection_);
    return *connection_;
}

QList<DemoSubscriber> SubscriberTable::rows()
{
    // The reads below go by position, so the column list and the indexes 0 to 7 must change
    // together.
    platform::Recordset rs = connection().query(
        QStringLiteral("SELECT SubscriberObjectID, DirectoryID, Alias, FirstName, LastName, DisplayName, "
                       "SubscriberType, IsSubscriber FROM Subscriber ORDER BY SubscriberObjectID"));
    QList<DemoSubscriber> out;
    for (const QVariantList& row : rs.rows()) {
        DemoSubscriber s;
        s.objectId = textOf(row.value(0));
        s.directoryId = textOf(row.value(1));
        s.alias = textOf(row.value(2));
        s.firstName = textOf(row.value(3));
        s.lastName = textOf(row.value(4));
        s.displayName = textOf(row.value(5));
        s.type = row.value(6).toInt();
        // Only the value 1 counts; NULL converts to 0 and so gives false.
        s.isSubscriber = row.value(7).toInt() == 1;
        out << s;
    }
    return out;
}

void SubscriberTable::rebind(const QString& objectId, const QString& directoryId)
{
    // The server's trigger carries the new id into the global subscriber list.
    connection().updateRows(QStringLiteral("Subscriber"), {QStringLiteral("DirectoryID")}, {directoryId},
                            QStringLiteral("SubscriberObjectID"), objectId);
}

void SubscriberTable::setMailbox(const QString& objectId, const AccountMailbox& mailbox)
{
    QStringList fields{QStringLiteral("HomeServer"), QStringLiteral("MailboxDN")};
    QVariantList values{mailbox.homeServer, mailbox.mailboxDn};
    if (mailbox.store) {
        fields << QStringLiteral("MailboxStoreObjectId");
        // The store's row is settled before the subscriber is updated, so the key written there
        // already exists.
        values << storeRowFor(*mailbox.store);
    }
    connection().updateRows(QStringLiteral("Subscriber"), fields, values, QStringLiteral("SubscriberObjectID"), objectId);
}

// One row for each directory store, found again by its directory id on a later run.
QString SubscriberTable::storeRowFor(const DirectoryStore& store)
{
    const QStringList fields{QStringLiteral("Alias"), QStringLiteral("DirectoryId"), QStringLiteral("MailDatabase"),
                             QStringLiteral("ServerName")};
    const QVariantList values{store.name, store.directoryId, store.mailDatabase, store.serverName};
    platform::Recordset rs = connection().query(
        QStringLiteral("SELECT MailboxStoreObjectId FROM MailboxStore WHERE DirectoryId = ?"), {store.directoryId});
    if (!rs.rows().isEmpty()) {
        const QString id = textOf(rs.rows().first().value(0));
        // The row keeps its key, which subscribers may refer to, while a renamed or moved store
        // gets its new values.
        connection().updateRows(QStringLiteral("MailboxStore"), fields, values, QStringLiteral("MailboxStoreObjectId"), id);
        return id;
    }
    // The key is derived from the directory id, so a store whose row was dropped gets the same key
    // when it is made again.
    const std::optional<platform::Guid> guid = platform::guidFromByteOrderHex(store.directoryId);
    const QString id = guid ? guid->toString() : store.directoryId;
    connection().insertRow(QStringLiteral("MailboxStore"), QStringList{QStringLiteral("MailboxStoreObjectId")} + fields,
                           QVariantList{id} + values);
    return id;
}

// NOT IN yields no rows at all once its list holds a NULL, hence the IS NOT NULL in the inner
// query.
QList<DirectoryStore> SubscriberTable::unusedStores()
{
    platform::Recordset rs = connection().query(QStringLiteral(
        "SELECT DirectoryId, Alias, MailDatabase, ServerName FROM MailboxStore WHERE MailboxStoreObjectId NOT IN "
        "(SELECT MailboxStoreObjectId FROM Subscriber WHERE MailboxStoreObjectId IS NOT NULL)"));
    QList<DirectoryStore> out;
    // The selected columns follow the member order of DirectoryStore, which this initialisation
    // depends on.
    for (const QVariantList& row : rs.rows())
        out << DirectoryStore{textOf(row.value(0)), textOf(row.value(1)), textOf(row.value(2)), textOf(row.value(3))};
    return out;
}

// Does not check for subscribers that still use the store; the caller picks ids from unusedStores.
void SubscriberTable::dropStore(const QString& directoryId)
{
    connection().execute(QStringLiteral("DELETE FROM MailboxStore WHERE DirectoryId = ?"), {directoryId});
}

} // namespace mvx::demo
