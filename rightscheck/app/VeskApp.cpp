#include "rightscheck/app/VeskApp.h"

#include "platform/app/ProgramInfo.h"
#include "platform/directory/Directory.h"
#include "platform/registry/RegistryStore.h"
#include "rightscheck/app/VeskCommandLineInfo.h"
#include "rightscheck/handler/VeskHandler.h"
#include "rightscheck/runlog/RunLog.h"

#include <QFile>

namespace vesk {

namespace {

constexpr char16_t kProgramFile[] = u"vesk";
constexpr char16_t kRunLogName[] = u"VESKLOG.TXT";

// The first word of this process's command line as it was started, or none.
std::optional<QString> commandLineProgram()
{
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = cmdline.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    return QString::fromLocal8Bit(bytes.left(bytes.indexOf('\0')));
}

} // namespace

bool ProgramDirectoryOf(const std::optional<QString>& program, QString& directory)
{
    if (!program)
        return false;
    QString text = *program;
    while (text.startsWith(u'"'))
        text.remove(0, 1);
    const QString name = QString::fromUtf16(kProgramFile);
    const qsizetype slash = text.lastIndexOf(u'/');
    // Only the program's own file name marks where the directory ends; any other name gives none.
    if (text.mid(slash + 1).compare(name, Qt::CaseInsensitive) == 0)
        directory = text.left(slash + 1);
    else
        directory.clear();
    return true;
}

bool GetProgramDirectory(QString& directory)
{
    return ProgramDirectoryOf(commandLineProgram(), directory);
}

std::int32_t OpenRunLog()
{
    QString directory;
    GetProgramDirectory(directory);
    return gRunLog().Open(directory + QString::fromUtf16(kRunLogName));
}

bool CVeskApp::InitInstance(const QStringList& arguments)
{
    // There is no component runtime to start here: the directory layer needs no per-thread set-up.
    OpenRunLog();
    // What the registry store finds wrong in its file (damaged, not saved, a key denied) is logged
    // here; the settings read then fall back to their defaults.
    platform::setRegistryReporter(
        [](const QString& line) { VESK_LOG(formatWideText(u"Registry store: %s", line), E_FAIL); });

    CVeskCommandLineInfo info;
    ParseCommandLine(info, arguments);
    // Settings that no connection can use fail every line alike; the reason is told once, here.
    if (const platform::DirectoryStatus usable = platform::directory().settings().validate(); !usable)
        VESK_LOG(formatWideText(u"Directory settings: %s", usable.message()), E_FAIL);

    {
        CVeskHandler handler(info.m_strInputFile, info.m_strOutputFile, info.m_bFix);
        handler.DoWork();
    }
    return false;
}

bool CVeskApp::InitInstance()
{
    return InitInstance(platform::ProgramInfo::arguments());
}

} // namespace vesk
