/*
 * Carries out the calls of a migration and the steps its callers share around a move.
 * ServerMigrationEngine forwards to the server functions and to two callbacks given at
 * construction, and reduces the notifier's outcomes to success or failure. finishMovedSubscriber
 * runs the follow-up steps through the MigrationEngine interface and ends with
 * handleOldDirectoryObject, which gets its decision from chooseOldObjectAction and passes it to
 * removeSubscriber as a flag.
 */
#include "windows/migration/MigrationEngine.h"

#include "server/database/mdlOndrelDatabase.h"
#include "server/notifier/NotifierCalls.h"
#include "server/removal/mdlQelRemoval.h"
#include "server/state/ServerState.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "windows/common/GuardedStep.h"

namespace mvx {

ServerMigrationEngine::ServerMigrationEngine(std::function<bool(const QString&)> syncSubscriber,
                                             std::function<bool()> confirmDelete)
    : sync_(std::move(syncSubscriber)), confirm_(std::move(confirmDelete))
{
}

bool ServerMigrationEngine::moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub)
{
    // The qualified name is needed: without mvx:: the lookup would find this member first, and it
    // would call itself without end.
    return mvx::moveSubscriberData(objSub, objNonSub);
}

// A server version without the call has nothing to be told: only a call that it has and that failed
// is a failed step.
bool ServerMigrationEngine::removeMovedSubscriberNotifier(const QString& strObjectId)
{
    return mvx::removeMovedSubscriberNotifier(strObjectId) != NotifierOutcome::Failed;
}

bool ServerMigrationEngine::resyncMovedSubscriberNotifier(const QString& strObjectId)
{
    return mvx::resyncMovedSubscriberNotifier(strObjectId) != NotifierOutcome::Failed;
}

bool ServerMigrationEngine::syncSubscriber(const QString& strObjectId)
{
    // Without a callback the step counts as failed, so finishMovedSubscriber reports it instead of
    // taking the subscriber as synchronised.
    return sync_ ? sync_(strObjectId) : false;
}

bool ServerMigrationEngine::removeSubscriber(const QString& strDirectoryID, bool fDelete)
{
    return mvx::removeSubscriber(strDirectoryID, fDelete);
}

bool ServerMigrationEngine::deleteContactsOption() const
{
    return fDeleteContactsFromDirectory;
}

bool ServerMigrationEngine::confirmDelete()
{
    // No window to ask in: the contact stays.
    return confirm_ ? confirm_() : false;
}

bool finishMovedSubscriber(const classSubData& objSub, MigrationEngine& engine, const QString& procTag,
                           const QString& handler, const QString& subject, const std::function<void()>& deselect)
{
    // Names are collected so that one line can tell all the failures. If the second and the last
    // step fail, it ends with "these steps failed: the directory synchronisation, the old
    // directory object."
    QStringList failed;
    // A step fails when it raises or reports that it did not do its work.
    const auto run = [&](const QString& name, const std::function<bool()>& step) {
        bool done = false;
        if (!guardedStep(procTag, [&] { done = step(); }) || !done)
            failed << name;
    };
    run(QStringLiteral("the notifier's removal"), [&] { return engine.removeMovedSubscriberNotifier(objSub.strObjectId); });
    // The selection is only display: an error here is not added to the list, so it cannot turn a
    // migrated subscriber into a failed one.
    if (deselect)
        guardedStep(procTag, deselect);
    run(QStringLiteral("the directory synchronisation"), [&] { return engine.syncSubscriber(objSub.strObjectId); });
    run(QStringLiteral("the notifier's resynchronisation"),
        [&] { return engine.resyncMovedSubscriberNotifier(objSub.strObjectId); });
    // objSub was filled before the move and is not changed by it, so its strDirectoryID still
    // names the old object and not the one the subscriber now belongs to.
    run(QStringLiteral("the old directory object"), [&] { return handleOldDirectoryObject(objSub, engine, handler); });
    if (!failed.isEmpty())
        gLog().log(subject + QStringLiteral(" was moved, but these steps failed: ") + failed.join(QStringLiteral(", ")) +
                       u'.',
                   lvlError, handler);
    return failed.isEmpty();
}

void logMoveLines(const classSubData& objSub, const classSubData& objNonSub, const QString& handler,
                  const QString& windowTag)
{
    const QString padded = handler + QStringLiteral("    ");
    gLog().log(QStringLiteral("Moving data from ") + objSub.strAlias + QStringLiteral(" (") + objSub.strObjectId +
                   QStringLiteral(") to ") + objNonSub.strAlias,
               lvlInfo, padded);
    gLog().log(QStringLiteral("     Changing Directory ID: ") + objSub.strDirectoryID + QStringLiteral(" To: ") +
                   objNonSub.strDirectoryID,
               lvlInfo, padded);
    gLog().log(QStringLiteral("     Merging Inbox from: ") + objSub.strMailServer + QStringLiteral(" (") +
                   objSub.strMailboxDN + QStringLiteral(") To: ") + objNonSub.strMailServer + QStringLiteral(" (") +
                   objNonSub.strMailboxDN + QStringLiteral(")"),
               lvlInfo, windowTag);
}

// Only decides; logging and removal are left to handleOldDirectoryObject. The result starts as
// Strip, so a case that sets no action deletes nothing. For type 2 with the option on, a Yes gives
// Delete and a No gives Strip with answeredNo set; with the option off it gives Strip and nobody
// is asked.
OldObjectChoice chooseOldObjectAction(qint32 nSubscriberType, bool fDeleteContacts, const std::function<bool()>& ask)
{
    OldObjectChoice c;
    switch (nSubscriberType) {
    case 5:
    case 7:
    case 8:
        c.action = OldObjectAction::Delete;
        break;
    case 2:
        if (fDeleteContacts) {
            c.asked = true;
            // An empty ask counts as a No, so a deletion needs an explicit Yes.
            const bool yes = ask && ask();
            c.action = yes ? OldObjectAction::Delete : OldObjectAction::Strip;
            c.answeredNo = !yes;
        }
        break;
    case 1:
        break;
    default:
        // Only the listed types are ever migrated; whatever else turns up is never deleted.
        c.unknownType = true;
        break;
    }
    return c;
}

bool handleOldDirectoryObject(const classSubData& objSub, MigrationEngine& engine, const QString& tag)
{
    // The decision, with any modal question, is complete before the first log line, so the lines
    // below record what was settled.
    const OldObjectChoice c = chooseOldObjectAction(objSub.nSubscriberType, engine.deleteContactsOption(),
                                                    [&engine] { return engine.confirmDelete(); });
    const QString type = myLoadResString(1061) + QString::number(objSub.nSubscriberType);
    // The warning does not end the handling: action is still Strip for such a type, so the object
    // goes on to the last call below.
    if (c.unknownType)
        gLog().log(QStringLiteral("Subscriber type ") + QString::number(objSub.nSubscriberType) +
                       QStringLiteral(" is not a migrated type; the old directory object of ") + objSub.strAlias +
                       QStringLiteral(" is only stripped, not deleted."),
                   lvlWarning, tag);
    // Both ways out pass the same directory id and differ only in the flag: type 7 calls
    // removeSubscriber with true, type 1 with false. The log line comes first, so the intended
    // action is on record even if the removal raises.
    if (c.action == OldObjectAction::Delete) {
        gLog().log(myLoadResString(1069) + objSub.strAlias + type, lvlInfo, tag);
        return engine.removeSubscriber(objSub.strDirectoryID, true);
    }
    // The extra text appears only after a question that did not allow the deletion, which tells
    // this case from a strip where nobody was asked.
    gLog().log(myLoadResString(1070) + objSub.strAlias + type + (c.answeredNo ? myLoadResString(1060) : QString()),
               lvlInfo, tag);
    return engine.removeSubscriber(objSub.strDirectoryID, false);
}

} // namespace mvx
