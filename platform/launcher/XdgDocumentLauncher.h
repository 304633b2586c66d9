#pragma once
#include "platform/launcher/DocumentLauncher.h"

namespace platform {

// Starts the desktop's opener (xdg-open) with the path as its only argument, detached, so the viewer
// outlives nothing of ours and leaves no child to reap. The path never passes through a shell.
class XdgDocumentLauncher : public DocumentLauncher {
public:
    // A bare opener name is searched as every program started by name (never in the current folder).
    explicit XdgDocumentLauncher(QString opener = QStringLiteral("xdg-open")) : opener_(std::move(opener)) {}

    bool open(const QString& path) override;

private:
    QString opener_;
};

} // namespace platform
