/*
 * Turns a program name into the absolute path of an executable file, or an empty string. A name
 * with a slash is only checked; a bare one goes through inFolder for the program folder and then
 * for each PATH folder, and the first hit wins. Letter case is ignored in the program folder
 * alone.
 */
#include "platform/process/ProgramSearch.h"

#include "platform/app/ProgramInfo.h"

#include <QDir>
#include <QFileInfo>

namespace platform {
namespace {

bool isRunnable(const QString& path)
{
    QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString inFolder(const QString& folder, const QString& name, bool anyCase)
{
    QDir dir(folder);
    if (!dir.isAbsolute() || !dir.exists())
        return {};
    QString exact = dir.filePath(name);
    if (isRunnable(exact))
        return exact;
    if (!anyCase)
        return {};
    // Listing by name keeps the choice steady when several files differ only in case.
    const QStringList entries = dir.entryList(QDir::Files | QDir::Executable, QDir::Name);
    for (const QString& entry : entries) {
        if (entry.compare(name, Qt::CaseInsensitive) == 0 && isRunnable(dir.filePath(entry)))
            return dir.filePath(entry);
    }
    return {};
}

} // namespace

QString findProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    // A relative name such as bin/tool is resolved against this process's current folder, not the
    // child's working folder.
    if (program.contains(QLatin1Char('/')))
        return isRunnable(program) ? QFileInfo(program).absoluteFilePath() : QString();

    QString found = inFolder(ProgramInfo::programFolder(), program, true);
    if (!found.isEmpty())
        return found;

    const QString path = qEnvironmentVariable("PATH");
    const QStringList folders = path.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    for (const QString& folder : folders) {
        // An empty entry means the current folder to a shell; so does any relative one.
        if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
            continue;
        found = inFolder(folder, program, false);
        if (!found.isEmpty())
            return found;
    }
    return {};
}

} // namespace platform
