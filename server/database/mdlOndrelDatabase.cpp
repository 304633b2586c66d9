#include "server/database/mdlOndrelDatabase.h"

#include "server/database/MoveDatabase.h"

#include "server/exmerge/mdlExMerge.h"
#include "server/ondrel/mdlOndrel.h"
#include "server/state/ServerState.h"
#include "support/log/Log.h"

namespace mvx {

namespace {

QString procTag(const char* name)
{
    return QStringLiteral("[mdlOndrelDatabase]") + QLatin1String(name);
}

const QString kCatalog = QStringLiteral("OndrelDb");

// ADO's "no current record" error, what an edit of a row that is not there raised.
constexpr qint32 kNoCurrentRecord = 3021;
const QString kNoCurrentRecordText = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");

// A text as the database gets it: never null, as the record's texts never were.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}

// Thrown inside the move to leave it at a failed step; the transaction then rolls back.
struct StepFailed {
    qint32 number;
    QString description;
};

// The first column of the one row whose key column equals the key, read with the locks that last
// until the move commits; a row that is not there fails the step. Raises DbError and StepFailed.
QString lockedRow(MoveDatabase& db, const QString& column, const QString& table, const QString& keyField,
                  const QString& key)
{
    const platform::SqlDialect d = db.dialect();
    platform::Recordset rs = db.query(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM ") +
                                          d.tableLockedUntilCommit(table) + QStringLiteral(" WHERE ") + keyField +
                                          QStringLiteral(" = ?"),
                                      {key});
    if (rs.eof())
        throw StepFailed{kNoCurrentRecord, kNoCurrentRecordText};
    return rs.value(0).toString();
}

// False, logged, when a Subscriber row already holds the target's directory id: one directory account
// belongs to one subscriber, and a subscriber already bound to it has nothing to move. Raises DbError.
bool targetIsFree(const ProcScope& scope, MoveDatabase& db, const classSubData& objSub, const classSubData& objNonSub)
{
    platform::Recordset rs = db.query(subscribersHoldingDirectoryIdQuery(db.dialect()), {objNonSub.strDirectoryID});
    if (rs.eof())
        return true;
    const QString holder = rs.value(0).toString();
    if (holder.compare(objSub.strObjectId, Qt::CaseInsensitive) == 0)
        scope.log(QStringLiteral("The subscriber is not moved: it is bound to the target directory id ") +
                      objNonSub.strDirectoryID + QStringLiteral(" already."),
                  lvlError);
    else
        scope.log(QStringLiteral("The subscriber is not moved: the target directory id ") + objNonSub.strDirectoryID +
                      QStringLiteral(" belongs to the subscriber ") + rs.value(1).toString() + QStringLiteral(" (") +
                      holder + QStringLiteral(")."),
                  lvlError);
    return false;
}

// False, logged, when the subscriber is bound to another account than the one its record was read
// with: another migration moved it since, and a merge from the record's account, a write of the
// record's values or a strip of that account would act on the wrong one. Raises DbError and StepFailed.
bool recordIsCurrent(const ProcScope& scope, MoveDatabase& db, const classSubData& objSub)
{
    const QString now = lockedRow(db, QStringLiteral("DirectoryID"), QStringLiteral("Subscriber"),
                                  QStringLiteral("SubscriberObjectID"), objSub.strObjectId);
    if (now.compare(objSub.strDirectoryID, Qt::CaseInsensitive) == 0)
        return true;
    scope.log(QStringLiteral("The subscriber is not moved: it is bound to the directory id ") + now +
                  QStringLiteral(" now, not to ") + objSub.strDirectoryID +
                  QStringLiteral(" as when it was read; another migration has moved it."),
              lvlError);
    return false;
}

// The checks that decide whether the records may be moved, on the rows as the database holds them
// now: the subscriber row and its call handler's row are there, the subscriber is still bound to the
// record's account, and no subscriber holds the target's. Inside the move's transaction the rows read
// stay locked until it commits, so the writes that follow find them as read. Raises DbError and
// StepFailed.
bool moveIsAllowed(const ProcScope& scope, MoveDatabase& db, const classSubData& objSub, const classSubData& objNonSub)
{
    if (!recordIsCurrent(scope, db, objSub))
        return false;
    lockedRow(db, QStringLiteral("CallHandlerObjectID"), QStringLiteral("CallHandler"),
              QStringLiteral("CallHandlerObjectID"), objSub.strCallHandlerObjectID);
    return targetIsFree(scope, db, objSub, objNonSub);
}

// False, logged, when the rows do not hold the new values after the updates: a trigger or a rule of
// the server kept them from being written. The drivers' counts cannot tell this. Raises DbError and
// StepFailed.
bool rowsHoldTheMove(const ProcScope& scope, MoveDatabase& db, const classSubData& objSub,
                     const classSubData& objNonSub)
{
    const QString directoryId = lockedRow(db, QStringLiteral("DirectoryID"), QStringLiteral("Subscriber"),
                                          QStringLiteral("SubscriberObjectID"), objSub.strObjectId);
    const QString handlerAlias = lockedRow(db, QStringLiteral("Alias"), QStringLiteral("CallHandler"),
                                           QStringLiteral("CallHandlerObjectID"), objSub.strCallHandlerObjectID);
    if (directoryId.compare(objNonSub.strDirectoryID, Qt::CaseInsensitive) == 0 &&
        handlerAlias.compare(QStringLiteral("ch_") + objNonSub.strAlias, Qt::CaseInsensitive) == 0)
        return true;
    scope.log(QStringLiteral("The subscriber is not moved: after the update its row holds the directory id ") +
                  directoryId + QStringLiteral(" and its call handler the alias ") + handlerAlias +
                  QStringLiteral("; the database did not take the change."),
              lvlError);
    return false;
}

// Runs a database step of the move; a failure is logged in the common form and gives false.
template <typename Step>
bool loggedStep(const ProcScope& scope, Step&& step)
{
    try {
        return step();
    } catch (const StepFailed& f) {
        scope.logError(f.number, f.description);
    } catch (const platform::DbError& e) {
        scope.logError(e.number(), e.description());
    }
    return false;
}

QString primaryLocationObjectId(MoveDatabase& db)
{
    ProcScope scope(procTag("getPrimaryLocationObjectId"));
    try {
        platform::Recordset rs =
            db.query(QStringLiteral("SELECT LocationObjectId FROM Location WHERE Undeletable = 1"), {});
        if (rs.eof()) {
            scope.logError(kNoCurrentRecord, kNoCurrentRecordText);
            return QString();
        }
        return rs.value(0).toString();
    } catch (const platform::DbError& e) {
        scope.logError(e.number(), e.description());
    }
    return QString();
}

} // namespace

QString subscribersHoldingDirectoryIdQuery(const platform::SqlDialect& dialect)
{
    // No function around the column, so that its index can serve the check.
    return QStringLiteral("SELECT SubscriberObjectID, Alias FROM ") + dialect.tableLockedUntilCommit(QStringLiteral("Subscriber")) +
           QStringLiteral(" WHERE ") + dialect.equalsIgnoringCase(QStringLiteral("DirectoryID"));
}

platform::DbConnection& gConn()
{
    // Never destroyed: the connection lives until the program ends.
    static platform::DbConnection* connection = new platform::DbConnection();
    return *connection;
}

bool openOndrelDB(platform::DbConnection& cn, const QString& strDataSource)
{
    ProcScope scope(procTag("openOndrelDB"));
    if (cn.isOpen())
        return false;
    try {
        // The logged-on account reaches the database; no credentials are kept or asked for.
        cn.open(strDataSource, kCatalog);
        return true;
    } catch (const platform::DbError& e) {
        scope.logError(e.number(), e.description());
    }
    return false;
}

bool determineViewsSupport(platform::DbConnection& cn)
{
    ProcScope scope(procTag("determineViewsSupport"));
    try {
        // Only whether the column is there counts: a statement that selects no row still names it, and
        // the older schema's list of every subscriber is never read.
        cn.query(QStringLiteral("SELECT DtmfAccessId FROM GlobalSubscriber WHERE 1 = 0"));
    } catch (const platform::DbError& e) {
        // The older column is missing: the newer schema.
        if (e.number() == platform::DbError::ErrorsInCommand)
            return true;
        scope.logError(e.number(), e.description());
    }
    return false;
}

QString getPrimaryLocationObjectId()
{
    ConnectionMoveDatabase db(gConn());
    return primaryLocationObjectId(db);
}

bool moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub)
{
    ConnectionMoveDatabase db(gConn());
    return moveSubscriberData(objSub, objNonSub, db);
}

bool moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub, MoveDatabase& db)
{
    ProcScope scope(procTag("moveSubscriberData"));

    // A row or a call handler that cannot be named, or an account without identity, would move the
    // wrong rows or leave a subscriber bound to nothing.
    const struct {
        const char* what;
        const QString& value;
    } required[] = {
        {"source subscriber object id", objSub.strObjectId},
        {"source call handler object id", objSub.strCallHandlerObjectID},
        {"target directory id", objNonSub.strDirectoryID},
        {"target alias", objNonSub.strAlias},
    };
    for (const auto& r : required) {
        if (r.value.trimmed().isEmpty()) {
            scope.log(QStringLiteral("The subscriber is not moved: the ") + QLatin1String(r.what) +
                          QStringLiteral(" is empty."),
                      lvlError);
            return false;
        }
    }

    bool goOn = true;
    if (fMergeMessages) {
        // The merge reads the old mailbox and writes into the target's: records that are out of date
        // and an account that a subscriber holds are refused before it, and again inside the
        // transaction, which decides.
        if (!loggedStep(scope, [&] { return moveIsAllowed(scope, db, objSub, objNonSub); }))
            return false;
        if (!createEXMergeINIFile(objSub.strMailServer, objNonSub.strMailServer))
            return false;
        const QString destination =
            getMailstoreType() == mstExchange2000 ? objNonSub.strMailboxDN : objNonSub.strDirectoryID;
        if (!createMailBoxesFile(objSub.strMailboxDN, destination))
            return false;
        goOn = executeEXMerge();
    }
    if (!goOn)
        return false;

    return loggedStep(scope, [&] {
        // Both rows change together or not at all.
        platform::ScopedTransaction<MoveDatabase> transaction(db);
        // Checked in the transaction that writes, after any merge: the rows as the write finds them.
        if (!moveIsAllowed(scope, db, objSub, objNonSub))
            return false;

        const QString location = primaryLocationObjectId(db);
        if (location.isEmpty())
            throw StepFailed{kNoCurrentRecord, QStringLiteral("No primary location: the subscriber row is not changed.")};

        // The counts the drivers report are not read: the rows are checked before and after.
        db.updateRows(QStringLiteral("Subscriber"),
                      {QStringLiteral("DirectoryID"), QStringLiteral("Alias"), QStringLiteral("FirstName"),
                       QStringLiteral("LastName"), QStringLiteral("DisplayName"), QStringLiteral("LocationObjectId"),
                       QStringLiteral("RemoteAddress"), QStringLiteral("SubscriberType")},
                      {text(objNonSub.strDirectoryID), text(objNonSub.strAlias), text(objNonSub.strFirstName),
                       text(objNonSub.strLastName), text(objNonSub.strDisplayName), text(location), text(QString()),
                       QVariant::fromValue<qint16>(1)},
                      QStringLiteral("SubscriberObjectID"), objSub.strObjectId);
        db.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")},
                      {QStringLiteral("ch_") + objNonSub.strAlias}, QStringLiteral("CallHandlerObjectID"),
                      objSub.strCallHandlerObjectID);
        if (!rowsHoldTheMove(scope, db, objSub, objNonSub))
            return false;

        transaction.commit();
        return true;
    });
}

} // namespace mvx
