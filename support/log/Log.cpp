/*
 * Writes the program's log file, with an optional echo to the debug output, and removes old log
 * files. Lines go through log, which echoes and filters them by level, and on to logToFile, which
 * opens the file at the first entry, lays out the columns and writes. enterProc and exitProc work
 * as a pair: one stores a start time under a numbered key and indents what follows, the other
 * undoes both and logs the time taken. The dump methods turn their data into ordinary log lines.
 * gLog gives access to the one shared log.
 */
#include "support/log/Log.h"

#include "platform/app/ProgramInfo.h"
#include "platform/clock/Clock.h"
#include "platform/debugoutput/DebugOutput.h"
#include "platform/diskspace/DiskSpace.h"
#include "platform/files/RegularFile.h"
#include "platform/launcher/DocumentLauncher.h"
#include "platform/text/Ansi.h"
#include "support/log/LogFormat.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>

namespace mvx {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr qsizetype kTagWidth = 45;
constexpr qsizetype kLevelWidth = 7;

// The cutoff and the file times both pass through here, so a fraction of a second does not decide
// whether a log is old.
QDateTime wholeSeconds(QDateTime when)
{
    return when.addMSecs(-when.time().msec());
}

// The nearest folder of the path that exists, so a free-space query works before "LOGS" is made.
QString existingAncestor(const QString& path)
{
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // The root is its own parent; without this test the loop would not end on a path of which
        // nothing exists.
        if (parent == info.absoluteFilePath())
            break;
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

quint64 folderSize(const QString& folder)
{
    quint64 total = 0;
    // Symbolic links are left out, so files that lie elsewhere do not add to the size.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        total += quint64(std::max<qint64>(0, it.fileInfo().size()));
    }
    return total;
}

QStringList textLines(const QString& text)
{
    QString unified = text;
    // CRLF has to go first: if lone CRs were replaced before it, each CRLF would become two line
    // breaks.
    unified.replace(kCrLf, QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = unified.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();  // the break after the last line starts no line of its own
    return lines;
}

// hh:mm:ss, 24-hour clock.
void appendTimeOfDay(QString& text, const QTime& time)
{
    const int parts[] = {time.hour(), time.minute(), time.second()};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            text += QLatin1Char(':');
        // Quotient and remainder give the two digits, so 7 is written as "07".
        text += QLatin1Char(char('0' + parts[i] / 10));
        text += QLatin1Char(char('0' + parts[i] % 10));
    }
}

// Returns the owning pointer itself by reference, so that gLog can fill it and resetGLog and
// releaseGLog can replace or empty it.
std::unique_ptr<classLog>& instance()
{
    static std::unique_ptr<classLog> log;
    return log;
}

} // namespace

// The caller may fill in only part of the environment; the rest comes from the system. The order
// of steps matters: newLogFileName needs the clock, the folder and the program name, and
// checkSizeOfLogs already logs, so it needs the level names and the file name and has to come
// last.
classLog::classLog(LogEnvironment environment) : env_(std::move(environment))
{
    if (!env_.clock)
        env_.clock = platform::Clock::system();
    if (!env_.diskSpace)
        env_.diskSpace = platform::DiskSpace::system();
    if (!env_.debugOutput)
        env_.debugOutput = platform::DebugOutput::system();
    if (!env_.launcher)
        env_.launcher = platform::DocumentLauncher::system();
    if (env_.programFolder.isEmpty())
        env_.programFolder = platform::ProgramInfo::programFolder();
    programName_ = platform::ProgramInfo::programBaseName();

    aLevelNames_ = {QStringLiteral("Info"), QStringLiteral("Warning"), QStringLiteral("ERROR"),
                    QStringLiteral("VerInfo")};
    strLogFile_ = newLogFileName();
    // The echo is on when "debug" stands anywhere in the arguments, in any letter case, even
    // inside a longer word.
    fDebugEcho_ = platform::ProgramInfo::arguments().join(QLatin1Char(' ')).toLower().contains(QLatin1String("debug"));
    // Set before the clean-up below, whose Info line reaches the file only at level 2 or above.
    nLogLevel_ = 2;
    checkSizeOfLogs();
}

classLog::~classLog() { closeStream(); }

bool classLog::DebugMode() const { return env_.debugMode; }

void classLog::log(const QString& strLineToLog, qint32 nLevel, const QString& strProc)
{
    // The echo comes before the level filter, so the debug output also shows lines that the file
    // leaves out.
    if (fDebugEcho_)
        env_.debugOutput->write(programName_ + QStringLiteral(":(") + strProc + QStringLiteral(") ") + strLineToLog);

    // VerInfo passes only at exactly 2 and Info at 2 or above; lines of other levels, such as
    // warnings and errors, pass whatever the setting.
    bool pass = true;
    if (nLevel == lvlVerInfo)
        pass = nLogLevel_ == 2;
    else if (nLevel == lvlInfo)
        pass = nLogLevel_ >= 2;
    if (pass)
        logToFile(strLineToLog, nLevel, strProc);
}

void classLog::logError(const QString& strProc, qint32 number, const QString& description)
{
    log(errorLineText(number, description), lvlError, strProc);
}

void classLog::logError(const QString& strProc, const AppError& e) { logError(strProc, e.number(), e.description()); }

// The flag reporting is true only in the nested call that logs a failure of this method itself; it
// stops a broken file from causing endless recursion.
void classLog::logToFile(const QString& strLineToLog, qint32 nLevel, const QString& strProc, bool reporting)
{
    auto report = [&](qint32 number, const QString& description) {
        if (reporting)
            return;  // a failing report is dropped, never reported again
        const QString tag = QStringLiteral("logToFile");
        const QString line = errorLineText(number, description);
        // Echoed here because the nested call goes straight to the file and bypasses log, where
        // the echo is normally made.
        if (fDebugEcho_)
            env_.debugOutput->write(programName_ + QStringLiteral(":(") + tag + QStringLiteral(") ") + line);
        logToFile(line, lvlError, tag, true);
    };

    const QString tag = strProc.isEmpty() ? QString(20, QLatin1Char(' ')) : strProc;
    // The level is used as an index into aLevelNames_ further down, so a value outside 0 to 3 is
    // reported and its line dropped.
    if (nLevel < 0 || nLevel >= aLevelNames_.size()) {
        report(9, QStringLiteral("Subscript out of range"));
        return;
    }
    // The whole entry (with the header when the file opens) goes to disk in one write, so a program
    // that ends at once, or crashes, loses no finished line.
    QByteArray entry;
    // There is no stream before the first entry or after the file was closed, so the header is
    // written each time a file is opened.
    if (!tsLog_) {
        if (!openLogFile()) {
            report(75, QStringLiteral("Path/File access error"));
            return;
        }
        const platform::ProgramVersion v = platform::ProgramInfo::version();
        const QString stars(120, QLatin1Char('*'));
        // The file is opened for appending and may already hold entries; the extra break in front
        // sets this header apart from them.
        appendLine(entry, kCrLf + stars);
        appendLine(entry, programName_ + QStringLiteral(" Version: ") + QString::number(v.major) + QLatin1Char('.') +
                              QString::number(v.minor) + QLatin1Char('.') + QString::number(v.revision) +
                              QStringLiteral("   Started: ") + logformat::generalDateTime(env_.clock->now()));
        appendLine(entry, stars);
    }
    QString text;
    // 8 for the time; 10 for a blank, the level column and ":("; 47 for the tag column and ") ";
    // then the indent and the text.
    text.reserve(8 + 10 + 47 + strIndent_.size() + strLineToLog.size());
    appendTimeOfDay(text, env_.clock->now().time());
    text += QLatin1Char(' ');
    const QString& levelName = aLevelNames_.at(nLevel);
    // The level is right-aligned: "Info" gets 7 - 4 = 3 blanks in front. The min keeps the count
    // from going below zero should a name be wider than the column.
    text += QString(kLevelWidth - std::min(kLevelWidth, levelName.size()), QLatin1Char(' '));
    text += levelName;
    text += QStringLiteral(":(");
    // A tag longer than 45 characters loses its end, which keeps the text column in place; a
    // shorter one is padded on the left.
    const QStringView tagColumn = QStringView(tag).left(kTagWidth);
    text += QString(kTagWidth - tagColumn.size(), QLatin1Char(' '));
    text += tagColumn;
    text += QStringLiteral(") ");
    text += strIndent_;
    text += strLineToLog;
    appendLine(entry, text);
    if (!writeEntry(entry))
        report(57, QStringLiteral("Device I/O error"));
}

void classLog::appendLine(QByteArray& entry, const QString& text)
{
    entry += platform::toAnsi(text);
    entry += "\r\n";
}

bool classLog::writeEntry(const QByteArray& entry)
{
    if (!tsLog_)
        return false;
    // A short write counts as a failure just as an outright error does, since the byte counts have
    // to agree.
    return tsLog_->write(entry) == entry.size();
}

bool classLog::openLogFile()
{
    closeStream();
    // The folder may have gone since the name was chosen, so it is made again if need be. If that
    // fails, the open below fails too and logToFile reports it.
    if (!QFileInfo::exists(strLogDir_))
        QDir().mkdir(strLogDir_);
    auto file = std::make_unique<QFile>(strLogFile_);
    // Unbuffered hands each entry to the system at once, so no finished line waits in the
    // program's memory.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        return false;
    tsLog_ = std::move(file);
    return true;
}

void classLog::closeStream()
{
    if (tsLog_) {
        tsLog_->close();
        tsLog_.reset();
    }
}

// Chooses the name and makes the folder; the file itself appears with the first entry. The C
// locale keeps the digits of the time stamp plain whatever the user's language. Two names chosen
// within the same second are equal, and the entries then continue in the same file.
QString classLog::newLogFileName()
{
    const QString& folder = env_.programFolder;
    // A folder that already ends in a slash, as the root does, gets no second one.
    strLogDir_ = folder + (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + QStringLiteral("LOGS");
    if (!QFileInfo::exists(strLogDir_))
        QDir().mkdir(strLogDir_);
    return strLogDir_ + QLatin1Char('/') + programName_ + QLatin1Char('_') +
           QLocale::c().toString(env_.clock->now(), QStringLiteral("yyyyMMdd_HHmmss")) + QStringLiteral(".LOG");
}

void classLog::checkSizeOfLogs()
{
    const QString tag = QStringLiteral("[classLog]checkSizeOfLogs");
    // The 14 days hold when 100 to 500 million bytes are free, both ends included; more free space
    // keeps logs for 30 days, less for 10.
    qint32 nDays = 14;
    const std::optional<platform::DiskSpaceInfo> space = env_.diskSpace->query(existingAncestor(strLogDir_));
    const quint64 available = space ? space->availableBytes : 0;
    const quint64 total = space ? space->totalBytes : 0;
    if (!space)
        nDays = 30;  // free space unknown: keep the logs as long as ever
    else if (available > 500'000'000ULL)
        nDays = 30;
    else if (available < 100'000'000ULL)
        nDays = 10;

    const QDateTime cutoff = wholeSeconds(env_.clock->now()).addDays(-nDays);
    // Logged before anything is removed, so the size shown is that of the folder before the
    // clean-up.
    log(QStringLiteral("Removing logs older than ") + logformat::generalDateTime(cutoff) +
            QStringLiteral(" - Log Directory Size: ") + logformat::millionsOneDecimal(folderSize(strLogDir_)) +
            QStringLiteral(" MB   ") + logformat::millionsGrouped(available) + QStringLiteral(" MB Free   ") +
            logformat::millionsGrouped(total) + QStringLiteral(" MB Total "),
        lvlInfo, tag);

    const QFileInfoList files =
        QDir(strLogDir_).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& file : files) {
        // A name with "LOG" in capitals anywhere in it counts, so "old.log" is left alone whatever
        // its age.
        if (!file.fileName().contains(QLatin1String("LOG"), Qt::CaseSensitive))
            continue;
        // A file changed exactly at the cutoff stays.
        if (!(wholeSeconds(file.lastModified()) < cutoff))
            continue;
        // A file without write permission counts as read-only and is not forced.
        if (!(file.permissions() & QFileDevice::WriteOwner)) {
            logError(tag, 70, QStringLiteral("Permission denied"));
            continue;
        }
        QFile victim(file.absoluteFilePath());
        // A failed removal is logged and the loop goes on, so one locked file does not keep the
        // others from being removed.
        if (!victim.remove())
            logError(tag, 70, QStringLiteral("Permission denied"));
    }
}

void classLog::setDepth(qint32 depth)
{
    // An exit without a matching entry would take the depth below zero; it is held at 0. Each
    // level indents by two blanks, so depth 3 gives six.
    nDepth_ = std::max(0, depth);
    strIndent_ = QString(2 * nDepth_, QLatin1Char(' '));
}

QString classLog::openKey(const QString& strProc, qint32 n) const
{
    return strProc + QLatin1Char('_') + QString::number(n);
}

void classLog::enterProc(const QString& strProc)
{
    const float t = env_.clock->secondsSinceMidnight();
    qint32 n = 0;
    // Looks for the first free number, so that a procedure entered again while still open gets a
    // key of its own: tag_0 for the first entry, tag_1 for the nested one.
    while (dictProcs_.contains(openKey(strProc, n)))
        ++n;
    dictProcs_.insert(openKey(strProc, n), t);
    log(QStringLiteral("Entering ") + openKey(strProc, n), lvlInfo, strProc);
    // Raised only after the line is logged, so "Entering" stands at the caller's indent and what
    // follows is set in.
    setDepth(nDepth_ + 1);
}

void classLog::exitProc(const QString& strProc)
{
    qint32 n = 0;
    while (dictProcs_.contains(openKey(strProc, n)))
        ++n;
    // The loop stopped at the first free number, so one less is the newest open entry: with tag_0
    // and tag_1 open, n goes from 2 to 1. With none open it becomes -1, no start time is found and
    // the line is logged without times.
    --n;
    const float t = env_.clock->secondsSinceMidnight();
    // Lowered before the line is logged, so "Exiting" lines up with its "Entering".
    setDepth(nDepth_ - 1);
    QString text = QStringLiteral("Exiting ") + openKey(strProc, n);
    const auto open = dictProcs_.find(openKey(strProc, n));
    if (open != dictProcs_.end()) {
        const float start = open.value();
        // Both times count from midnight: a start at 86,390 and an end at 5 give -86,385, and
        // adding a day's 86,400 seconds makes it 15.
        double elapsed = double(t) - double(start);
        if (elapsed < 0)
            elapsed += 86'400.0;  // ran over midnight
        text += QStringLiteral(" Start: ") + logformat::shortestSingle(start) + QStringLiteral(" End: ") +
                logformat::shortestSingle(t) + QStringLiteral(" - Elapsed: ") + logformat::elapsedSeconds(elapsed);
        // Removing the key frees its number for the next entry of the same procedure.
        dictProcs_.erase(open);
    }
    log(text, lvlInfo, strProc);
}

// Starts at the current row and leaves the recordset at its end, so a caller that still needs the
// rows has to move back itself. A closed or empty recordset logs nothing.
void classLog::dumpRecordsets(platform::Recordset& rs, const QString& strProcedure)
{
    if (!rs.isOpen() || rs.eof() || rs.bof())
        return;
    const QString stars(80, QLatin1Char('*'));
    log(stars, lvlVerInfo, strProcedure);
    log(QStringLiteral("Object Recordset Dump"), lvlVerInfo, strProcedure);
    log(stars, lvlVerInfo, strProcedure);
    while (!rs.eof()) {
        for (int i = 0; i < rs.fieldCount(); ++i)
            log(rs.fieldName(i).leftJustified(32) + QString(4, QLatin1Char(' ')) +
                    logformat::valueText(rs.value(i)).value_or(QString()),
                lvlVerInfo, strProcedure);
        rs.moveNext();
        log(QString(80, QLatin1Char('-')), lvlVerInfo, strProcedure);
    }
}

void classLog::dumpDictionary(const QList<QPair<QVariant, QVariant>>& dict, const QString& strProcedure)
{
    for (const auto& [key, item] : dict) {
        const std::optional<QString> keyText = logformat::valueText(key);
        const std::optional<QString> itemText = logformat::valueText(item);
        // A pair is left out when either side has no text form; the other dumps show such a value
        // as an empty column.
        if (!keyText || !itemText)
            continue;
        log(keyText->rightJustified(33) + QString(4, QLatin1Char(' ')) + *itemText, lvlInfo, strProcedure);
    }
}

void classLog::dumpCommandObject(const QString& commandText, const QList<QPair<QString, QVariant>>& parameters,
                                 const QString& strProcedure)
{
    const QString stars(80, QLatin1Char('*'));
    log(stars, lvlVerInfo, strProcedure);
    log(QStringLiteral("Command Object Dump: ") + commandText, lvlVerInfo, strProcedure);
    log(stars, lvlVerInfo, strProcedure);
    for (const auto& [name, value] : parameters)
        log(name.leftJustified(31) + QString(4, QLatin1Char(' ')) + logformat::valueText(value).value_or(QString()),
            lvlVerInfo, strProcedure);
    log(stars, lvlVerInfo, strProcedure);
}

void classLog::dumpFileToLog(const QString& strFileName)
{
    const QFileInfo info(strFileName);
    const QString tag = QStringLiteral("FILE: ") + info.fileName();
    if (!info.isFile()) {
        log(QStringLiteral("Cannot find: ") + strFileName, lvlWarning, tag);
        return;
    }
    log(QStringLiteral("File: ") + strFileName, lvlVerInfo, tag);
    QFile file(strFileName);
    // Checked again as it is opened, so a FIFO put there meanwhile is refused, not waited on.
    if (!platform::openRegularFileForReading(file)) {
        logError(tag, 75, QStringLiteral("Path/File access error"));
        return;
    }
    // Read it whole first: the file may be the log itself.
    const QString text = platform::fromAnsi(file.readAll());
    file.close();
    for (const QString& line : textLines(text))
        log(line, lvlVerInfo, tag);
}

// Without an open file both still go on (nothing to close): a log call never throws at its caller.
void classLog::viewCurrentLogFile()
{
    closeStream();
    // Straight to the launcher: a logged helper would write into the file being shown.
    env_.launcher->open(strLogFile_);
    // Chosen only after the launch, which needs the old name; later entries go to the file named
    // here.
    strLogFile_ = newLogFileName();
}

void classLog::closeLog()
{
    closeStream();
    strLogFile_ = newLogFileName();
}

// Makes the log at the first call, and again at the next call after releaseGLog, so callers need
// no set-up step.
classLog& gLog()
{
    auto& log = instance();
    if (!log)
        log = std::make_unique<classLog>();
    return *log;
}

classLog& resetGLog(LogEnvironment environment)
{
    auto& log = instance();
    // The old log is destroyed, and its file closed, before the new one is built, because the
    // constructor already logs and both files would otherwise be open at once. References taken
    // from gLog earlier are no longer valid after this.
    log.reset();
    log = std::make_unique<classLog>(std::move(environment));
    return *log;
}

void releaseGLog() { instance().reset(); }

} // namespace mvx
