#pragma once
// What one migration calls once its two records are filled, and the steps both migrations share:
// the log lines of a move, the steps after a committed move and the handling of the subscriber's old
// directory object.
#include "server/subdata/classSubData.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace mvx {

class MigrationEngine {
public:
    virtual ~MigrationEngine() = default;
    // The move of the subscriber's database rows onto the target; false: nothing changed.
    virtual bool moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub) = 0;
    // The notifier calls; false when a call the server has failed.
    virtual bool removeMovedSubscriberNotifier(const QString& strObjectId) = 0;
    virtual bool resyncMovedSubscriberNotifier(const QString& strObjectId) = 0;
    // The main window's synchronisation of that one subscriber into the directory; false when it failed.
    virtual bool syncSubscriber(const QString& strObjectId) = 0;
    // False when the old directory object was not stripped or deleted.
    virtual bool removeSubscriber(const QString& strDirectoryID, bool fDelete) = 0;
    // The option that allows an Internet subscriber's old contact to be deleted.
    virtual bool deleteContactsOption() const = 0;
    // The delete confirmation, shown modally: true when the contact may be deleted.
    virtual bool confirmDelete() = 0;
};

// The engine of the running program: the server modules, the option of the run, and the main
// window's synchronisation and the confirmation window handed in by the caller.
class ServerMigrationEngine : public MigrationEngine {
public:
    ServerMigrationEngine(std::function<bool(const QString& strObjectId)> syncSubscriber,
                          std::function<bool()> confirmDelete);

    bool moveSubscriberData(const classSubData& objSub, const classSubData& objNonSub) override;
    bool removeMovedSubscriberNotifier(const QString& strObjectId) override;
    bool resyncMovedSubscriberNotifier(const QString& strObjectId) override;
    bool syncSubscriber(const QString& strObjectId) override;
    bool removeSubscriber(const QString& strDirectoryID, bool fDelete) override;
    bool deleteContactsOption() const override;
    bool confirmDelete() override;

private:
    std::function<bool(const QString&)> sync_;
    std::function<bool()> confirm_;
};

// Runs the steps that follow a committed move, in order: the notifier's removal, deselect (the
// caller's grid), the subscriber's synchronisation, the notifier's resynchronisation and the old
// directory object. The move cannot be undone, so a step that fails is logged and the next one still
// runs. When a step failed, one error line under handler names subject and the failed steps.
// True when the subscriber is fully migrated.
bool finishMovedSubscriber(const classSubData& objSub, MigrationEngine& engine, const QString& procTag,
                           const QString& handler, const QString& subject, const std::function<void()>& deselect);

// The three lines written before a move. handler is the handler's bare name ("cmdMovarex_Click"),
// windowTag its full trace tag ("[frmMain]cmdMovarex_Click").
void logMoveLines(const classSubData& objSub, const classSubData& objNonSub, const QString& handler,
                  const QString& windowTag);

// What becomes of the old directory object.
enum class OldObjectAction { Delete, Strip };

struct OldObjectChoice {
    OldObjectAction action = OldObjectAction::Strip;
    bool asked = false;        // the confirmation was shown
    bool answeredNo = false;   // ... and it did not allow the deletion
    bool unknownType = false;  // a type that is not migrated: only stripped
};

// AMIS, Bridge and VPIM objects are deleted; an Internet subscriber's contact only with the option on
// and the user's Yes; an Exchange account, and any object of a type that is not migrated, is only
// stripped. ask is called only where the answer decides.
OldObjectChoice chooseOldObjectAction(qint32 nSubscriberType, bool fDeleteContacts, const std::function<bool()>& ask);

// Logs the choice for the moved subscriber under the tag and strips or deletes its old object
// (objSub.strDirectoryID). Returns the removal's result.
bool handleOldDirectoryObject(const classSubData& objSub, MigrationEngine& engine, const QString& tag);

} // namespace mvx
