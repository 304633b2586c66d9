#pragma once
// An engine that records every call in order and answers as the test sets it.
#include "support/common/AppError.h"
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
        return !failNotifier.contains(QStringLiteral("remove:") + id);
    }
    bool resyncMovedSubscriberNotifier(const QString& id) override
    {
        calls << QStringLiteral("notifier-resync:") + id;
        return !failNotifier.contains(QStringLiteral("resync:") + id);
    }
    bool syncSubscriber(const QString& id) override
    {
        calls << QStringLiteral("sync:") + id;
        return !failSyncs.contains(id);
    }
    bool removeSubscriber(const QString& dirId, bool fDelete) override
    {
        calls << (fDelete ? QStringLiteral("delete:") : QStringLiteral("strip:")) + dirId;
        if (throwRemovals.contains(dirId))
            throw mvx::AppError(91, QStringLiteral("Object variable or With block variable not set"));
        return !failRemovals.contains(dirId);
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
    QSet<QString> failNotifier;   // "remove:<object id>" or "resync:<object id>": that call fails
    QSet<QString> failRemovals;   // old directory ids whose removal reports a failure
    QSet<QString> throwRemovals;  // ... or raises one
    bool option = false;
    std::deque<bool> answers;
};

} // namespace migrationtest
