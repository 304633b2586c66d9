#pragma once
// Records the documents it was asked to open; can be told to fail.
#include "platform/launcher/DocumentLauncher.h"

#include <QStringList>

namespace platform {

class FakeDocumentLauncher : public DocumentLauncher {
public:
    bool open(const QString& path) override
    {
        opened.append(path);
        return !failing;
    }
    QStringList opened;
    bool failing = false;
};

} // namespace platform
