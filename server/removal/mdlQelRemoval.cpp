/*
 * Asks the server database whether a subscriber still holds the directory id and, only if none
 * does, has the directory-service component remove the object. Database, component and application
 * errors caught on the way are logged and turned into false, so a caller learns of them from the
 * result alone. The check has to come first, because the removal call itself is not told about
 * bindings.
 */
#include "server/removal/mdlQelRemoval.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/database/DbConnection.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/state/ServerState.h"
#include "servercomponents/dsobjects/DSObject.h"
#include "support/common/AppError.h"
#include "support/log/Log.h"

namespace mvx {

namespace {

constexpr qint32 kObjectNotSet = 91;
const QString kObjectNotSetText = QStringLiteral("Object variable or With block variable not set");

// True when no subscriber is bound to the object: only then may it lose its subscriber properties.
bool isUnbound(const ProcScope& scope, const QString& strDirectoryID)
{
    // Only a query that answers with no row permits the removal. A holder that was found and a
    // query that failed both fall through to the false at the end.
    try {
        // The move's own holder check, so that ids compare alike in both, whatever their letter case.
        if (gConn().query(subscribersHoldingDirectoryIdQuery(gConn().dialect()), {strDirectoryID.trimmed()}).eof())
            return true;
        scope.log(QStringLiteral("The directory object ") + strDirectoryID +
                      QStringLiteral(" is not removed: a subscriber is bound to it."),
                  lvlError);
    } catch (const platform::DbError& e) {
        scope.logError(e.number(), e.description());
        scope.log(QStringLiteral("The directory object ") + strDirectoryID +
                      QStringLiteral(" is not removed: its subscriber bindings cannot be read."),
                  lvlError);
    }
    return false;
}

} // namespace

bool removeSubscriber(const QString& strDirectoryID, bool fDelete)
{
    ProcScope scope(QStringLiteral("[mdlQel]removeSubscriber"));
    // Trimming makes an id of blanks count as empty too, so neither reaches the query or the
    // component.
    if (strDirectoryID.trimmed().isEmpty()) {
        scope.log(QStringLiteral("The directory object is not removed: its directory id is empty."), lvlError);
        return false;
    }
    if (!isUnbound(scope, strDirectoryID))
        return false;

    std::shared_ptr<IDSObject> objDS;
    try {
        objDS = platform::componentRegistry().create<IDSObject>(
            QString::fromLatin1(fExchange2000 ? kDSADProgId : kDSEx55ProgId));
    } catch (const platform::ComError& e) {
        scope.logError(e.code(), e.description());
    }

    try {
        // A creation that threw has been logged already; the missing object is then logged as
        // well, under number 91.
        if (!objDS)
            throw AppError(kObjectNotSet, kObjectNotSetText);
        platform::ComValue vTags;
        platform::ComValue vValues;
        // Both values stay empty for stripping; for deletion the tag and its true stand at the
        // same index.
        if (fDelete) {
            vTags = platform::ComValue::array({platform::ComValue(kDeleteObjectTag)});
            vValues = platform::ComValue::array({platform::ComValue(true)});
        }
        // Returning without an exception is what counts as success.
        objDS->Remove(kRemoveSubscriberObject, platform::ComValue(strDirectoryID), vTags, vValues);
        return true;
    } catch (const platform::ComError& e) {
        scope.logError(e.code(), e.description());
    } catch (const AppError& e) {
        scope.logError(e);
    }
    return false;
}

} // namespace mvx
