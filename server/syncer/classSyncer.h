#pragma once
// The server's synchronisation component held for the run: its commit forwarded, its progress events
// turned into the status window's progress bar.
#include "platform/com/ComValue.h"
#include "servercomponents/dbsync/DbSync.h"
#include "support/status/StatusWindow.h"

#include <QtGlobal>
#include <memory>

namespace mvx {

class classSyncer : private IDbSyncEvents {
public:
    // Creates "Brevlin.dbSync.1" and connects its events. Raises platform::ComError when the
    // component cannot be created.
    classSyncer();
    ~classSyncer() override;
    classSyncer(const classSyncer&) = delete;
    classSyncer& operator=(const classSyncer&) = delete;

    // The bar that the progress events move; it stays set for later commits. It must outlive them.
    void setProgressBar(StatusProgressBar* bar) { progressBar_ = bar; }

    // Forwards the five arguments to the component and returns when the synchronisation is over:
    // 0 when it succeeded, else the code of the failure, which is logged.
    qint32 Commit(platform::ComValue& vPropIds, platform::ComValue& vProps, qint32 lSyncItems,
                  platform::ComValue& vResolutionIterator, qint32 lDefaultResolution);

    // The component's progress: with a bar given and a total above 0, the total becomes the bar's
    // maximum and a done count not above it its value.
    void synker_Progress(qint32 nDone, qint32 nTotal);

private:
    void Progress(qint32 nDone, qint32 nTotal) override { synker_Progress(nDone, nTotal); }

    std::shared_ptr<IDbSync> synker;
    StatusProgressBar* progressBar_ = nullptr;
};

// The one instance of the run, created at its first use and kept. When the component cannot be
// created this raises platform::ComError, and the next use tries again.
classSyncer& objSyncer();
// Tests: release the instance and its component; the next use creates them anew.
void releaseObjSyncer();

} // namespace mvx
