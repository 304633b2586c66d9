/*
 * Prepares and runs ExMerge to merge Inbox contents from one mailbox into another, then judges the
 * run by its log. The functions share one set of file paths and depend on their order:
 * installation sets the program folder and executable, writing the settings file derives the log,
 * data and mailbox list paths from there, then the mailbox list is written and ExMerge is run.
 * Failures are logged where they occur, and the preparing functions answer with a bool that tells
 * the caller whether to go on.
 */
#include "server/exmerge/mdlExMerge.h"

#include "platform/app/ProgramInfo.h"
#include "platform/files/RegularFile.h"
#include "platform/process/ChildProcess.h"
#include "platform/profile/ProfileString.h"
#include "platform/text/Ansi.h"
#include "server/ondrel/mdlOndrel.h"
#include "server/state/ServerState.h"
#include "support/common/LineValues.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/process/CallExternalApp.h"
#include "support/process/Utilities.h"
#include "support/prompt/Prompt.h"
#include "support/registry/RegistryAPI.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace mvx {

namespace {

// Filled in stages by the functions below. An empty member means its stage has not run yet, and
// several functions test for exactly that.
ExMergePaths paths;

const QString kExchangeSetupKey = QStringLiteral("Software\\Microsoft\\Exchange\\Setup");
const QString kWendrixServerKey = QStringLiteral("SOFTWARE\\Telvanor\\Directory Connectors\\Wendrix\\1.00\\Server");
const QString kHalcyraPropertiesKey = QStringLiteral("SOFTWARE\\Telvanor\\Halcyra Setup\\1.0\\Properties");
const QString kSection = QStringLiteral("ExMerge");

// Numbers handed to logError: 75 goes with each "Path/File access error" text here, 53 with an
// ExMerge that could not be started.
constexpr qint32 kFileAccessError = 75;
constexpr qint32 kFileNotFound = 53;

QString procTag(const char* name)
{
    return QStringLiteral("[mdlExMerge]") + QLatin1String(name);
}

// Encloses a path for the settings file without escaping anything, so the path itself must hold no
// double quote; createEXMergeINIFile checks this before it calls here.
QString quoted(const QString& path)
{
    return u'"' + path + u'"';
}

// Creates the file empty, or empties it.
bool truncateFile(const QString& file, QString* error)
{
    QFile f(file);
    // The error text is set only on failure; on success the file is closed again when f goes out
    // of scope.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = f.errorString();
        return false;
    }
    return true;
}

// The number the text begins with; no leading digit gives 0.
qint64 leadingDigits(const QString& text)
{
    // "12 er" gives 1, then 12, and stops at the blank. Nothing guards against overflow here: the
    // one caller passes at most five characters, so the result stays at or below 99999.
    qint64 n = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

} // namespace

// The reference is to the live paths, so what it shows changes with later calls; copy it to keep a
// state.
const ExMergePaths& exMergePaths()
{
    return paths;
}

void resetExMergePaths()
{
    // After this, createEXMergeINIFile refuses to work until installExMerge has set the program
    // folder again.
    paths = ExMergePaths();
}

bool installExMerge()
{
    ProcScope scope(procTag("installExMerge"));
    QString dir;
    try {
        // The mailstore type decides which registry value names the folder. For Exchange 2000
        // "/Bin" is appended, so "D:\Exchsrvr" leads to "D:\Exchsrvr/Bin/ExMerge.exe"; otherwise
        // the value is taken as it stands.
        if (getMailstoreType() == mstExchange2000) {
            dir = GetRegValue(HKEY_LOCAL_MACHINE, kExchangeSetupKey, QStringLiteral("ExchangeServerAdmin"), REG_SZ,
                              QString())
                      .toString();
            if (dir.isEmpty()) {
                scope.log(QStringLiteral("Exchange server installation directory not found.  Does "
                                         "HKLM\\Software\\Microsoft\\Exchange\\Setup\\ExchangeServerAdmin exist?"),
                          lvlError);
                return false;
            }
            dir += QStringLiteral("/Bin");
        } else {
            dir = GetRegValue(HKEY_LOCAL_MACHINE, kExchangeSetupKey, QStringLiteral("AdminDest"), REG_SZ, QString())
                      .toString();
            if (dir.isEmpty()) {
                scope.log(QStringLiteral("Exchange server installation directory not found.  Does "
                                         "HKLM\\Software\\Microsoft\\Exchange\\Setup\\AdminDest exist?"),
                          lvlError);
                return false;
            }
        }
    } catch (const AppError& e) {
        scope.logError(e);
        return false;
    }
    // Set only once the registry gave a folder, so each false return above leaves the paths of an
    // earlier installation unchanged.
    paths.strExchangeBinDir = dir;
    paths.strExMergeExe = dir + QStringLiteral("/ExMerge.exe");

    QFile exe(paths.strExMergeExe);
    // A write-protected ExMerge.exe from earlier would block the overwrite below. The owner's
    // write permission is added to the existing ones, which stay as they are.
    if (exe.exists() && !(exe.permissions() & QFileDevice::WriteOwner)) {
        if (!exe.setPermissions(exe.permissions() | QFileDevice::WriteOwner))
            scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") + paths.strExMergeExe +
                                                 QStringLiteral(": ") + exe.errorString());
    }

    // The copy replaces the old one only once the new one could be read, so a failed copy leaves
    // the earlier ExMerge in place.
    const QString source = platform::ProgramInfo::programFolder() + QStringLiteral("/ExMerge/ExMerge.exe");
    // With an error code passed in, a failed copy is reported through it instead of as a
    // filesystem_error, which nothing here would catch.
    std::error_code ec;
    std::filesystem::copy_file(std::filesystem::path(source.toStdString()),
                               std::filesystem::path(paths.strExMergeExe.toStdString()),
                               std::filesystem::copy_options::overwrite_existing, ec);
    if (ec)
        scope.logError(kFileAccessError, QStringLiteral("Path/File access error: copying ") + source +
                                             QStringLiteral(" to ") + paths.strExMergeExe + QStringLiteral(": ") +
                                             QString::fromStdString(ec.message()));
    return true;
}

// Writes the settings ExMerge reads, and on the way sets the log, data and mailbox list paths that
// the later steps use. It therefore has to run after installExMerge and before createMailBoxesFile
// and executeEXMerge.
bool createEXMergeINIFile(const QString& strSourceServer, const QString& strDestServer)
{
    ProcScope scope(procTag("createEXMergeINIFile"));
    if (paths.strExchangeBinDir.isEmpty()) {
        scope.log(QStringLiteral("ExMerge is not installed; the settings file cannot be written."), lvlError);
        return false;
    }
    const QString programFolder = platform::ProgramInfo::programFolder();
    // The settings file goes into ExMerge's own folder; the log, data folder and mailbox list stay
    // under the program's folder.
    paths.strExMergeIniFile = paths.strExchangeBinDir + QStringLiteral("/EXMERGE.INI");
    paths.strExMergeDataDir = programFolder + QStringLiteral("/ExMergeData");
    paths.strExMergeLogFile = programFolder + QStringLiteral("/LOGS/EXMERGE.LOG");
    paths.strMailboxesFile = programFolder + QStringLiteral("/MAILBOXES.TXT");

    // These are the values that vary from run to run. A line break in one would start a further
    // line in the settings file, and a double quote would end a quoted path early. The check comes
    // before the file is emptied, so a refusal leaves the former settings intact.
    const QList<std::pair<const char*, QString>> checked = {
        {"SourceServerName", strSourceServer},
        {"DestServerName", strDestServer},
        {"LogFileName", paths.strExMergeLogFile},
        {"DataDirectoryName", paths.strExMergeDataDir},
        {"FileContainingListOfMailboxes", paths.strMailboxesFile},
    };
    for (const auto& [key, value] : checked) {
        if (!isSafeLineValue(value)) {
            scope.log(QStringLiteral("Not written to ") + paths.strExMergeIniFile + QStringLiteral(": the value of ") +
                          QLatin1String(key) + QStringLiteral(" holds a line break, a tab or a double quote: ") +
                          shownInLog(value),
                      lvlError);
            return false;
        }
    }

    QString error;
    // Entries are written key by key, so an old file has to be emptied first: an LDAP port line
    // from an earlier run would otherwise survive a run that writes none.
    if (!truncateFile(paths.strExMergeIniFile, &error)) {
        scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") + paths.strExMergeIniFile +
                                             QStringLiteral(": ") + error);
        return false;
    }

    // 389 is the standard LDAP port. It holds when the registry value is absent and also when
    // reading throws, since the assignment then does not happen; the error is logged and the work
    // goes on.
    qint32 port = 389;
    try {
        if (RegKeyExists(HKEY_LOCAL_MACHINE, kWendrixServerKey))
            port = GetRegValue(HKEY_LOCAL_MACHINE, kWendrixServerKey, QStringLiteral("LDAP Port"), REG_DWORD, 389).toInt();
        else
            port = GetRegValue(HKEY_LOCAL_MACHINE, kHalcyraPropertiesKey, QStringLiteral("LDAPPortNumber"), REG_DWORD, 389)
                       .toInt();
    } catch (const AppError& e) {
        scope.logError(e);
    }
    const QString portText = QString::number(port);

    QList<std::pair<QString, QString>> entries = {
        {QStringLiteral("MergeAction"), QStringLiteral("2")},
        {QStringLiteral("SourceServerName"), strSourceServer},
        {QStringLiteral("DestServerName"), strDestServer},
    };
    // The port is written only when it differs from the default: 390 adds "SrcServerLDAP-Port"
    // with 390, while 389 adds no entry.
    if (portText != QLatin1String("389"))
        entries.append({QStringLiteral("SrcServerLDAP-Port"), portText});
    entries += QList<std::pair<QString, QString>>{
        {QStringLiteral("FoldersProcessed"), QStringLiteral("1")},
        {QStringLiteral("ListOfFolders"), QStringLiteral("Inbox")},
        {QStringLiteral("ApplyActionToSubFolders"), QStringLiteral("0")},
        {QStringLiteral("LogFileName"), quoted(paths.strExMergeLogFile)},
        {QStringLiteral("LoggingLevel"), QStringLiteral("3")},
        {QStringLiteral("DataDirectoryName"), quoted(paths.strExMergeDataDir)},
        {QStringLiteral("FileContainingListOfMailboxes"), quoted(paths.strMailboxesFile)},
        {QStringLiteral("DataImportMethod"), QStringLiteral("1")},
        {QStringLiteral("CopyUserData"), QStringLiteral("1")},
        {QStringLiteral("RemoveIntermediatePSTFiles"), QStringLiteral("1")},
        {QStringLiteral("DelimiterUsedInMailboxFile"), QStringLiteral("1")},
    };
    // Stops at the first entry that cannot be written. The file is then incomplete, and the false
    // result keeps moveSubscriberData from starting the merge.
    for (const auto& [key, value] : entries) {
        if (!platform::writePrivateProfileString(kSection, key, value, paths.strExMergeIniFile, &error)) {
            scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") + paths.strExMergeIniFile +
                                                 QStringLiteral(": ") + error);
            return false;
        }
    }
    gLog().dumpFileToLog(paths.strExMergeIniFile);
    return true;
}

// Writes the one-line list that tells ExMerge which mailbox to read and which to fill. The
// destination is a mailbox DN for Exchange 2000 and a directory id otherwise, as
// moveSubscriberData chooses it.
bool createMailBoxesFile(const QString& strSource, const QString& strDest)
{
    ProcScope scope(procTag("createMailBoxesFile"));
    if (paths.strMailboxesFile.isEmpty())
        paths.strMailboxesFile = platform::ProgramInfo::programFolder() + QStringLiteral("/MAILBOXES.TXT");

    const QString oldMailbox = FormatMailboxDNString(strSource);
    // The source name is always reformatted, the destination only when fExchange2000 is not set;
    // with it set, strDest is written exactly as given.
    const QString newMailbox = fExchange2000 ? strDest : FormatMailboxDNString(strDest);
    // The names are checked after formatting, in the form in which they reach the file. A tab
    // inside one would look like the separator between the two, and a line break would start a
    // second pair.
    for (const QString& name : {oldMailbox, newMailbox}) {
        if (!isSafeLineValue(name)) {
            scope.log(QStringLiteral("Not written to ") + paths.strMailboxesFile +
                          QStringLiteral(": the mailbox name holds a line break, a tab or a double quote: ") +
                          shownInLog(name),
                      lvlError);
            return false;
        }
    }

    // QSaveFile writes to a temporary file and replaces the real one at commit, so a failure
    // leaves the previous list whole.
    QSaveFile file(paths.strMailboxesFile);
    if (!file.open(QIODevice::WriteOnly)) {
        scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") + paths.strMailboxesFile +
                                             QStringLiteral(": ") + file.errorString());
        return false;
    }
    file.write(platform::toAnsi(oldMailbox + u'\t' + newMailbox + QStringLiteral("\r\n")));
    // Also catches a failed write above, whose result is not looked at: commit fails if any
    // earlier write did.
    if (!file.commit()) {
        scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") + paths.strMailboxesFile +
                                             QStringLiteral(": ") + file.errorString());
        return false;
    }
    gLog().dumpFileToLog(paths.strMailboxesFile);
    return true;
}

// Runs ExMerge on the prepared files and returns whether the move may go on. The user is asked
// only when the log reports errors, and then the answer decides.
bool executeEXMerge()
{
    ProcScope scope(procTag("executeEXMerge"));
    bool goOn = true;

    // The log of an earlier run must never be judged as this run's.
    if (!paths.strExMergeLogFile.isEmpty() && QFileInfo::exists(paths.strExMergeLogFile)) {
        QFile old(paths.strExMergeLogFile);
        // If the old log cannot be removed, ExMerge is not started at all and the move stops here.
        if (!old.remove()) {
            scope.logError(kFileAccessError, QStringLiteral("Path/File access error: the old ExMerge log ") +
                                                 paths.strExMergeLogFile + QStringLiteral(" cannot be removed: ") +
                                                 old.errorString());
            return false;
        }
    }

    platform::ProcessSpec spec;
    spec.program = paths.strExMergeExe;
    spec.arguments = {QStringLiteral("-B"), QStringLiteral("-F"), QStringLiteral("EXMERGE.INI")};
    // ExMerge finds its settings file in its own folder.
    spec.workingDirectory = paths.strExchangeBinDir;
    platform::StartResult started = platform::processStarter().start(spec);
    if (!started.started())
        scope.logError(kFileNotFound, QStringLiteral("ExMerge could not be started: ") + paths.strExMergeExe +
                                          QStringLiteral(": ") + started.error);
    // The log is read right after this, so the wait has to come first.
    WaitForProcess(started.child.get(), -1);
    if (started.child && started.child->hasEnded() && started.child->endedBySignal())
        scope.log(QStringLiteral("ExMerge ended abnormally (killed by a signal)."), lvlError);

    // True here means that errors were counted, not that the run went well.
    if (parseExMergeLog()) {
        gLog().dumpFileToLog(paths.strExMergeLogFile);
        PromptRequest view;
        view.text = myLoadResString(1083);
        view.title = myLoadResString(1084);
        view.buttons = PromptButtons::YesNo;
        view.icon = PromptIcon::None;
        view.defaultAnswer = PromptAnswer::Yes;
        // This answer only decides whether the log is opened for viewing; it has no influence on
        // the result.
        if (prompt().ask(view) == PromptAnswer::Yes)
            LaunchApplication(paths.strExMergeLogFile);

        // The copy takes over the title, buttons, icon and default answer, so only the text
        // differs. Anything but Yes ends the move before the database is changed.
        PromptRequest proceed = view;
        proceed.text = myLoadResString(1095);
        goOn = prompt().ask(proceed) == PromptAnswer::Yes;
    }
    return goOn;
}

// Looks for ExMerge's summary line and returns true when it reports at least one error. False
// covers a count of zero as well as a log that is absent, cannot be opened or has no readable
// summary.
bool parseExMergeLog()
{
    ProcScope scope(procTag("parseExMergeLog"));
    if (paths.strExMergeLogFile.isEmpty() || !QFileInfo(paths.strExMergeLogFile).isFile()) {
        scope.log(QStringLiteral("Could not find the ExMerge log file: ") + paths.strExMergeLogFile +
                      QStringLiteral(".  ExMerge probably failed."),
                  lvlError);
        return false;
    }
    QFile file(paths.strExMergeLogFile);
    // What is there now may no longer be the file found above: it is checked again as it is opened.
    if (QString why; !platform::openRegularFileForReading(file, &why)) {
        scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") + paths.strExMergeLogFile +
                                             QStringLiteral(": ") + why);
        return false;
    }
    QString text = platform::fromAnsi(file.readAll());
    // Leaves a single kind of line end, so that no carriage return stays at the end of a split
    // line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));

    QString summary;
    // There is no early exit: when several lines match, the last one counts. This search ignores
    // letter case, while the marker below must match exactly.
    for (const QString& line : text.split(u'\n'))
        if (line.toLower().contains(QLatin1String("successfully processed")))
            summary = line;
    if (summary.isEmpty())
        return false;

    const QString marker = QStringLiteral("processed. ");
    const qsizetype at = summary.indexOf(marker);
    // A summary line in another form carries no count that can be read: it reports no errors.
    if (at < 0)
        return false;
    // The count is expected directly behind the marker. For "successfully processed. 3 errors" the
    // five characters are "3 err", which give 3 and so true; "0 err" gives 0 and false, as does
    // text that does not begin with a digit.
    return leadingDigits(summary.mid(at + marker.size(), 5)) > 0;
}

} // namespace mvx
