/*
 * Wraps the synchronisation component in one lazily created object that reports failures as return
 * codes and passes progress on to a status bar. The constructor registers the object as the
 * component's event receiver, so progress can arrive while Commit is still running. The bar is
 * borrowed and optional.
 */
#include "server/syncer/classSyncer.h"

#include "platform/com/ComError.h"
#include "platform/com/ComponentRegistry.h"
#include "support/common/AppError.h"
#include "support/log/Log.h"

namespace mvx {

namespace {

std::unique_ptr<classSyncer>& instance()
{
    static std::unique_ptr<classSyncer> syncer;
    return syncer;
}

} // namespace

classSyncer::classSyncer()
    : synker(platform::componentRegistry().create<IDbSync>(QString::fromLatin1(kDbSyncProgId)))
{
    synker->connectEvents(this);
}

classSyncer::~classSyncer()
{
    // The component is held through a shared pointer and may outlive this object, so it must drop
    // its pointer to it first.
    synker->connectEvents(nullptr);
}

qint32 classSyncer::Commit(platform::ComValue& vPropIds, platform::ComValue& vProps, qint32 lSyncItems,
                           platform::ComValue& vResolutionIterator, qint32 lDefaultResolution)
{
    ProcScope scope(QStringLiteral("[classSyncer]Commit"));
    try {
        synker->Commit(vPropIds, vProps, lSyncItems, vResolutionIterator, lDefaultResolution);
        return 0;
    } catch (const platform::ComError& e) {
        scope.logError(e.code(), e.description());
        // A failure always reports a code other than 0, even one that came without.
        return e.code() != 0 ? e.code() : platform::comcode::Fail;
    } catch (const AppError& e) {
        scope.logError(e);
        return e.number() != 0 ? e.number() : platform::comcode::Fail;
    }
}

void classSyncer::synker_Progress(qint32 nDone, qint32 nTotal)
{
    try {
        // A total of 0 or less gives no usable scale, so the bar keeps its state.
        if (!progressBar_ || nTotal <= 0)
            return;
        progressBar_->setMax(nTotal);
        // With a total of 10, a count of 3 moves the bar; a count of 12 leaves its value alone.
        if (nDone <= nTotal)
            progressBar_->setValue(nDone);
    } catch (const AppError& e) {
        gLog().logError(QStringLiteral("[classSyncer]synker_Progress"), e);
    }
}

classSyncer& objSyncer()
{
    std::unique_ptr<classSyncer>& syncer = instance();
    // A constructor that throws leaves the pointer empty, which is why a later call can try again.
    if (!syncer)
        syncer = std::make_unique<classSyncer>();
    return *syncer;
}

void releaseObjSyncer()
{
    instance().reset();
}

} // namespace mvx
