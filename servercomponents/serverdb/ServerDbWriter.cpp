/*
 * Turns row structs into inserts on five tables. The constructor prepares one statement per table,
 * and each add method binds the values of its row to one or more of them by position. One
 * subscriber can therefore touch three tables: its call handler, itself and the global list. The
 * schema must exist before a writer is made, and its generation must be the one passed in, since
 * that decides the columns of the global insert. The writer opens no transaction; that is up to
 * the caller.
 */
#include "servercomponents/serverdb/ServerDbWriter.h"

namespace mvx {

namespace {

// Gives one "?" per field: table T with fields A and B becomes "INSERT INTO T (A, B) VALUES (?,
// ?)". The names are put in unquoted, so they must be plain identifiers.
QString insert(const QString& table, const QStringList& fields)
{
    QStringList marks;
    for (qsizetype i = 0; i < fields.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + fields.join(QStringLiteral(", ")) +
           QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + u')';
}

// Empty texts are stored as given; only a null text is NULL.
QVariant text(const QString& s)
{
    // An invalid QVariant is how Qt binds NULL.
    return s.isNull() ? QVariant() : QVariant(s);
}

// addGlobal() binds its values in this order. The column that only the old generation has comes
// last, so the first seven positions are the same for both.
QStringList globalFields(SchemaGeneration generation)
{
    QStringList fields{QStringLiteral("SubscriberObjectID"), QStringLiteral("DirectoryID"), QStringLiteral("Alias"),
                       QStringLiteral("DisplayName"),        QStringLiteral("FirstName"),   QStringLiteral("LastName"),
                       QStringLiteral("LocationObjectId")};
    if (generation == SchemaGeneration::Old)
        fields << QStringLiteral("DtmfAccessId");
    return fields;
}

} // namespace

// The order of each field list is a contract with the method that executes the statement: a column
// added or moved here needs the same change in the value list there, as the markers carry no
// names.
ServerDbWriter::ServerDbWriter(platform::DbConnection& connection, SchemaGeneration generation)
    : generation_(generation),
      location_(connection.prepare(insert(QStringLiteral("Location"),
                                           {QStringLiteral("LocationObjectId"), QStringLiteral("Alias"),
                                            QStringLiteral("DisplayName"), QStringLiteral("Undeletable")}))),
      store_(connection.prepare(insert(QStringLiteral("MailboxStore"),
                                       {QStringLiteral("MailboxStoreObjectId"), QStringLiteral("Alias"),
                                        QStringLiteral("DirectoryId"), QStringLiteral("MailDatabase"),
                                        QStringLiteral("ServerName")}))),
      callHandler_(connection.prepare(insert(QStringLiteral("CallHandler"),
                                             {QStringLiteral("CallHandlerObjectID"), QStringLiteral("Alias"),
                                              QStringLiteral("DisplayName"), QStringLiteral("DTMFAccessID"),
                                              QStringLiteral("LocationObjectId")}))),
      subscriber_(connection.prepare(insert(
          QStringLiteral("Subscriber"),
          {QStringLiteral("SubscriberObjectID"), QStringLiteral("DirectoryID"), QStringLiteral("Alias"),
           QStringLiteral("DisplayName"), QStringLiteral("FirstName"), QStringLiteral("LastName"),
           QStringLiteral("SubscriberType"), QStringLiteral("LocationObjectId"), QStringLiteral("RemoteAddress"),
           QStringLiteral("CallHandlerObjectID"), QStringLiteral("HomeServer"), QStringLiteral("MailboxDN"),
           QStringLiteral("IsSubscriber"), QStringLiteral("MailboxStoreObjectId")}))),
      global_(connection.prepare(insert(QStringLiteral("GlobalSubscriber"), globalFields(generation))))
{
}

void ServerDbWriter::addLocation(const LocationRow& row)
{
    location_.execute({text(row.objectId), text(row.alias), text(row.displayName), row.undeletable ? 1 : 0});
}

void ServerDbWriter::addMailboxStore(const MailboxStoreRow& row)
{
    store_.execute({text(row.objectId), text(row.alias), text(row.directoryId), text(row.mailDatabase),
                    text(row.serverName)});
}

// Serves system handlers and, through addSubscriber(), those of subscribers. A null extension
// becomes NULL in DTMFAccessID.
void ServerDbWriter::addCallHandler(const CallHandlerRow& row)
{
    callHandler_.execute(
        {text(row.objectId), text(row.alias), text(row.displayName), text(row.extension), text(row.locationId)});
}

// Makes two inserts, or three for a real subscriber. They belong together, so the caller's
// transaction should span the whole call.
void ServerDbWriter::addSubscriber(const SubscriberRow& row)
{
    // Written first, so the subscriber row names a handler that exists already. The extension is
    // stored here, as the Subscriber insert has no column for it.
    addCallHandler({row.callHandlerId, QStringLiteral("ch_") + row.alias, row.displayName, row.extension,
                    row.locationId});
    subscriber_.execute({text(row.objectId), text(row.directoryId), text(row.alias), text(row.displayName),
                         text(row.firstName), text(row.lastName), row.subscriberType, text(row.locationId),
                         text(row.remoteAddress), text(row.callHandlerId), text(row.homeServer), text(row.mailboxDN),
                         row.isSubscriber ? 1 : 0, text(row.mailboxStoreId)});
    // A row with isSubscriber false still gets its handler and its Subscriber row, but the global
    // list does not show it.
    if (row.isSubscriber)
        addGlobal(row.objectId, row.directoryId, row.alias, row.displayName, row.firstName, row.lastName,
                  row.locationId, row.extension);
}

// Writes no call handler and no Subscriber row, so the extension is kept in the global list or not
// at all.
void ServerDbWriter::addRemoteSubscriber(const RemoteSubscriberRow& row)
{
    addGlobal(row.objectId, row.directoryId, row.alias, row.displayName, row.firstName, row.lastName, row.locationId,
              row.extension);
}

void ServerDbWriter::addGlobal(const QString& objectId, const QString& directoryId, const QString& alias,
                               const QString& displayName, const QString& firstName, const QString& lastName,
                               const QString& locationId, const QString& extension)
{
    QVariantList values{text(objectId),  text(directoryId), text(alias),     text(displayName),
                        text(firstName), text(lastName),    text(locationId)};
    // Must follow the same condition as globalFields(): eight values for the old generation, seven
    // for the new, where the extension is dropped.
    if (generation_ == SchemaGeneration::Old)
        values << text(extension);
    global_.execute(values);
}

} // namespace mvx
