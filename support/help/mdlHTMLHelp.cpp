#include "support/help/mdlHTMLHelp.h"

#include "platform/app/ProgramInfo.h"
#include "platform/process/ChildProcess.h"
#include "platform/registry/PlatformSettings.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"

#include <QDir>
#include <QThread>
#include <memory>

namespace mvx {

namespace {

const QString helpBaseName = QStringLiteral("Movarex");

struct HelpState {
    std::unique_ptr<platform::ChildProcess> viewer;
    qint64 viewerId = 0;
};

HelpState& state()
{
    static HelpState s;
    return s;
}

// The name as it is spelled in the folder: the exact spelling first, else the first other spelling in
// name order; empty when there is none.
QString findNoCase(const QStringList& files, const QString& name)
{
    if (files.contains(name))
        return name;
    for (const QString& f : files)
        if (f.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return {};
}

void endViewer(HelpState& s)
{
    if (s.viewer && !s.viewer->hasEnded())
        s.viewer->kill();
    s.viewer.reset();
}

} // namespace

QString getHelpFileName()
{
    ProcScope scope(QStringLiteral("[mdlHTMLHelp]getHelpFileName"));
    const QDir folder(platform::ProgramInfo::programFolder());
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    const QStringList candidates = {helpBaseName + QStringLiteral("_") + getUserLanguageCode() + QStringLiteral(".chm"),
                                    helpBaseName + QStringLiteral("_ENU.chm")};
    for (const QString& name : candidates) {
        const QString found = findNoCase(files, name);
        if (!found.isEmpty())
            return folder.filePath(found);
    }
    const QString last = helpBaseName + QStringLiteral(".chm");
    const QString found = findNoCase(files, last);
    return folder.filePath(found.isEmpty() ? last : found);
}

void showCHMHelp(const QString& strHelpFile, QWidget* owner)
{
    Q_UNUSED(owner);
    ProcScope scope(QStringLiteral("[mdlHTMLHelp]showCHMHelp"));
    HelpState& s = state();
    endViewer(s);
    s.viewerId = 0;

    platform::ProcessSpec spec;
    spec.program = platform::platformSettingText(QStringLiteral("Help"), QStringLiteral("Viewer"), QStringLiteral("xchm"));
    spec.arguments = {strHelpFile};
    // xchm (wxWidgets) types a topic by the system's MIME database, where Debian maps .htm and .html
    // to XHTML as well as HTML, and then shows the page's source as text. This makes it use its own
    // table, where they are HTML. Viewers of other toolkits ignore it.
    spec.environment.insert(QStringLiteral("wx_filesys_no_mimetypesmanager"), QStringLiteral("1"));
    platform::StartResult started = platform::processStarter().start(spec);
    if (started.started()) {
        s.viewer = std::move(started.child);
        s.viewerId = s.viewer->processId();
    } else {
        scope.log(QStringLiteral("Help viewer ") + spec.program + QStringLiteral(" not started: ") + started.error,
                  lvlWarning);
    }
    scope.log(QStringLiteral("hwndHelp returned = ") + QString::number(s.viewerId), lvlVerInfo);
}

void closeCHMHelp()
{
    endViewer(state());
    QThread::msleep(500);
}

qint64 hwndHelp()
{
    return state().viewerId;
}

} // namespace mvx
