#include "platform/launcher/XdgDocumentLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace platform {
namespace {

QString findOnPath(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return QFileInfo(name).isExecutable() ? name : QString();
    const QStringList entries = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& dir : entries) {
        if (!QDir::isAbsolutePath(dir))
            continue;
        QFileInfo candidate(QDir(dir).filePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

} // namespace

bool XdgDocumentLauncher::open(const QString& path)
{
    const QString program = findOnPath(opener_);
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
