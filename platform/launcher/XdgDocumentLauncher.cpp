#include "platform/launcher/XdgDocumentLauncher.h"

#include "platform/process/ProgramSearch.h"

#include <QProcess>

namespace platform {

bool XdgDocumentLauncher::open(const QString& path)
{
    const QString program = findProgram(opener_);
    if (program.isEmpty() || path.isEmpty())
        return false;
    // A path that starts with '-' would read as an option to the opener.
    QString argument = path;
    if (argument.startsWith(QLatin1Char('-')))
        argument = QStringLiteral("./") + argument;
    return QProcess::startDetached(program, {argument});
}

std::shared_ptr<DocumentLauncher> DocumentLauncher::system()
{
    static const std::shared_ptr<DocumentLauncher> launcher = std::make_shared<XdgDocumentLauncher>();
    return launcher;
}

} // namespace platform
