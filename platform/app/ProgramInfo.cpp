#include "platform/app/ProgramInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace platform {
namespace {
std::optional<QString> folderOverride;
std::optional<QString> nameOverride;
std::optional<QStringList> argumentsOverride;
} // namespace

QString ProgramInfo::programFolder()
{
    if (folderOverride)
        return *folderOverride;
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return QDir::cleanPath(dir);
}

QString ProgramInfo::programBaseName()
{
    if (nameOverride)
        return *nameOverride;
    QString path = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QFileInfo(path).completeBaseName();
}

ProgramVersion ProgramInfo::version()
{
    return {MVX_VERSION_MAJOR, MVX_VERSION_MINOR, MVX_VERSION_PATCH};
}

QStringList ProgramInfo::arguments()
{
    if (argumentsOverride)
        return *argumentsOverride;
    if (!QCoreApplication::instance())
        return {};
    QStringList args = QCoreApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();
    return args;
}

void ProgramInfo::overrideProgramFolder(const QString& folder) { folderOverride = QDir::cleanPath(folder); }
void ProgramInfo::overrideProgramBaseName(const QString& name) { nameOverride = name; }
void ProgramInfo::overrideArguments(const QStringList& arguments) { argumentsOverride = arguments; }

void ProgramInfo::clearOverrides()
{
    folderOverride.reset();
    nameOverride.reset();
    argumentsOverride.reset();
}

} // namespace platform
