#pragma once
// An engine that records every call in order and answers as the test sets it.
#include "windows/migration/MigrationEngine.h"

#include <QSet>
#include <QStringList>
#include <deque>

namespace migrationtest {

class FakeEngine : public mvx::MigrationEngine {
public:
    bool moveSubscriberData(const mvx::classSubData& objSub, const mvx::classSubData& objNonSub) override
    {
        calls << QStringLiteral("move:") + objSub.strAlias + u'>' + objNonSub.strAlias;
        moves << qMakePair(objSub, objNonSub);
        return !failMoves.contains(objSub.strAlias);
    }
    bool removeMovedSubscriberNotifier(const QString& id) override
    {
        calls << QStringLiteral("notifier-remove:") + id;
        return true;
    }
    bool resyncMovedSubscriberNotifier(const QString& id) override
    {
        calls << QStringLiteral("notifier-resync:") + id;
        return true;
    }
    bool syncSubscriber(const QString& id) override
    {
        calls << QStringLiteral("sync:") + id;
        return !failSyncs.contains(id);
    }
    bool removeSubscriber(const QString& dirId, bool fDelete) override
    {
        calls << (fDelete ? QStringLiteral("delete:") : QStringLiteral("strip:")) + dirId;
        return true;
    }
    bool deleteContactsOption() const override { return option; }
    bool confirmDelete() override
    {
        calls << QStringLiteral("confirm");
        if (answers.empty())
            return false;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }

    // The calls that touch the directory or the notifier, in order.
    QStringList calls;
    QList<QPair<mvx::classSubData, mvx::classSubData>> moves;
    QSet<QString> failMoves;  // source aliases whose move returns false
    QSet<QString> failSyncs;  // object ids whose synchronisation fails
    bool option = false;
    std::deque<bool> answers;
};

} // namespace migrationtest
