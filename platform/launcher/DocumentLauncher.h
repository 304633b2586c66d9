#pragma once
// Opens a document in the program associated with its type (the Linux form of ShellExecute "Open").
#include <QString>
#include <memory>

namespace platform {

class DocumentLauncher {
public:
    virtual ~DocumentLauncher() = default;
    // Starts the viewer and returns at once; false when no viewer could be started.
    virtual bool open(const QString& path) = 0;

    static std::shared_ptr<DocumentLauncher> system();
};

} // namespace platform
