#pragma once
// The main window's database-to-directory synchronisation without its widgets: the status window
// with its progress bar around the synchronisation, the two log lines, and the flag that asks for a
// full synchronisation when the window closes.
#include <QString>
#include <functional>

namespace mvx {

class StatusWindow;

// The two synchronisations; each returns true when it succeeded. Empty members take the server's
// (sqlsyncDlists and sqlsyncSubscriber).
struct DirectorySyncCalls {
    std::function<bool()> full;
    std::function<bool(const QString& strObjectId)> one;
};

class DirectorySync {
public:
    DirectorySync(StatusWindow& status, DirectorySyncCalls calls = {},
                  std::function<void()> doEvents = {});

    // Synchronises in full when fFullSync is true or strObjectId is empty, else the one subscriber,
    // traced under "[frmMain]doDirectorySync". The status window shows text 1039 with its progress bar
    // meanwhile and is hidden afterwards. Only a full synchronisation that was asked for and succeeded
    // clears fSyncPending, so a failed one is tried again when the window closes. True when the
    // synchronisation succeeded.
    bool run(bool fFullSync, const QString& strObjectId, bool& fSyncPending);

private:
    StatusWindow& status_;
    DirectorySyncCalls calls_;
    std::function<void()> doEvents_;
};

} // namespace mvx
