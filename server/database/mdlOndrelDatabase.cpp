#include "server/database/mdlOndrelDatabase.h"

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

// False, logged, when a Subscriber row already holds the target's directory id: one directory account
// belongs to one subscriber, and a subscriber already bound to it has nothing to move. Raises DbError.
bool targetIsFree(const ProcScope& scope, platform::DbConnection& cn, const classSubData& objSub,
                  const classSubData& objNonSub)
{
    platform::Recordset rs = cn.query(subscribersHoldingDirectoryIdQuery(), {objNonSub.strDirectoryID});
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
// record's values or a strip of that account would act on the wrong one. A subscriber that is not
// there fails the step. Raises DbError and StepFailed.
bool recordIsCurrent(const ProcScope& scope, platform::DbConnection& cn, const classSubData& objSub)
{
    platform::Recordset rs = cn.query(
        QStringLiteral("SELECT DirectoryID FROM Subscriber WHERE SubscriberObjectID = ?"), {objSub.strObjectId});
    if (rs.eof())
        throw StepFailed{kNoCurrentRecord, kNoCurrentRecordText};
    const QString now = rs.value(0).toString();
    if (now.compare(objSub.strDirectoryID, Qt::CaseInsensitive) == 0)
        return true;
    scope.log(QStringLiteral("The subscriber is not moved: it is bound to the directory id ") + now +
                  QStringLiteral(" now, not to ") + objSub.strDirectoryID +
                  QStringLiteral(" as when it was read; another migration has moved it."),
              lvlError);
    return false;
}

// The checks that decide whether the records may be moved at all, as the database holds them now.
bool moveIsAllowed(const ProcScope& scope, platform::DbConnection& cn, const classSubData& objSub,
                   const classSubData& objNonSub)
{
    return recordIsCurrent(scope, cn, objSub) && targetIsFree(scope, cn, objSub, objNonSub);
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

} // namespace

QString subscribersHoldingDirectoryIdQuery()
{
    // UPPER rather than a collation: the ids are hex text, and UPPER folds them alike on every dialect
    // whatever the column's collation.
    return QStringLiteral("SELECT SubscriberObjectID, Alias FROM Subscriber WHERE UPPER(DirectoryID) = UPPER(?)");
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
    ProcScope scope(procTag("getPrimaryLocationObjectId"));
    try {
        platform::Recordset rs =
            gConn().query(QStringLiteral("SELECT LocationObjectId FROM Location WHERE Undeletable = 1"));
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

bool moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub)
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

    platform::DbConnection& cn = gConn();
    bool goOn = true;
    if (fMergeMessages) {
        // The merge reads the old mailbox and writes into the target's: records that are out of date
        // and an account that a subscriber holds are refused before it, and again inside the
        // transaction, which decides.
        if (!loggedStep(scope, [&] { return moveIsAllowed(scope, cn, objSub, objNonSub); }))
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
        platform::DbTransaction transaction(cn);
        // Checked in the transaction that writes, after any merge: the rows as the write finds them.
        if (!moveIsAllowed(scope, cn, objSub, objNonSub))
            return false;

        const QString location = getPrimaryLocationObjectId();
        if (location.isEmpty())
            throw StepFailed{kNoCurrentRecord, QStringLiteral("No primary location: the subscriber row is not changed.")};

        const qint64 subscribers = cn.updateRows(
            QStringLiteral("Subscriber"),
            {QStringLiteral("DirectoryID"), QStringLiteral("Alias"), QStringLiteral("FirstName"),
             QStringLiteral("LastName"), QStringLiteral("DisplayName"), QStringLiteral("LocationObjectId"),
             QStringLiteral("RemoteAddress"), QStringLiteral("SubscriberType")},
            {text(objNonSub.strDirectoryID), text(objNonSub.strAlias), text(objNonSub.strFirstName),
             text(objNonSub.strLastName), text(objNonSub.strDisplayName), text(location), text(QString()),
             QVariant::fromValue<qint16>(1)},
            QStringLiteral("SubscriberObjectID"), objSub.strObjectId);
        if (subscribers < 1)
            throw StepFailed{kNoCurrentRecord, kNoCurrentRecordText};

        const qint64 handlers = cn.updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")},
                                              {QStringLiteral("ch_") + objNonSub.strAlias},
                                              QStringLiteral("CallHandlerObjectID"), objSub.strCallHandlerObjectID);
        if (handlers < 1)
            throw StepFailed{kNoCurrentRecord, kNoCurrentRecordText};

        transaction.commit();
        return true;
    });
}

} // namespace mvx
