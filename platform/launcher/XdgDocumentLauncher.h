#pragma once
#include "platform/launcher/DocumentLauncher.h"

namespace platform {

// Starts the desktop's opener (xdg-open) with the path as its only argument, detached, so the viewer
// outlives nothing of ours and leaves no child to reap. The path never passes through a shell.
class XdgDocumentLauncher : public DocumentLauncher {
public:
    // The opener is found on PATH (absolute entries only, never the current directory) unless
    // given as an absolute path.
    explicit XdgDocumentLauncher(QString opener = QStringLiteral("xdg-open")) : opener_(std::move(opener)) {}

    bool open(const QString& path) override;

private:
    QString opener_;
};

} // namespace platform
