#pragma once
// Movarex's run log: one file per run in "LOGS" beside the program, one line per event with the time,
// the level, the trace tag of the writing procedure and the nesting indent of enterProc/exitProc.
#include "platform/recordset/Recordset.h"
#include "support/common/AppError.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace platform {
class Clock;
class DiskSpace;
class DebugOutput;
class DocumentLauncher;
} // namespace platform

namespace mvx {

enum LogLevel : qint32 { lvlInfo = 0, lvlWarning = 1, lvlError = 2, lvlVerInfo = 3 };

// What the log reads from and talks to. Empty members take the real services; an empty program
// folder takes platform::ProgramInfo's.
struct LogEnvironment {
    QString programFolder;
    std::shared_ptr<platform::Clock> clock;
    std::shared_ptr<platform::DiskSpace> diskSpace;
    std::shared_ptr<platform::DebugOutput> debugOutput;
    std::shared_ptr<platform::DocumentLauncher> launcher;
    // Only a test sets this: the delivered program never runs in debug mode.
    bool debugMode = false;
};

class classLog {
public:
    // Creation removes old log files and writes the first line of the run.
    explicit classLog(LogEnvironment environment = {});
    ~classLog();
    classLog(const classLog&) = delete;
    classLog& operator=(const classLog&) = delete;

    qint32 nLogLevel() const { return nLogLevel_; }
    void setNLogLevel(qint32 level) { nLogLevel_ = level; }
    // Setting the path closes and opens nothing: the next file opened is the one named here.
    QString strLogFile() const { return strLogFile_; }
    void setStrLogFile(const QString& path) { strLogFile_ = path; }

    void log(const QString& strLineToLog, qint32 nLevel = lvlInfo, const QString& strProc = QString());
    bool DebugMode() const;

    void dumpRecordsets(platform::Recordset& rs, const QString& strProcedure);
    void dumpDictionary(const QList<QPair<QVariant, QVariant>>& dict, const QString& strProcedure);
    void dumpCommandObject(const QString& commandText, const QList<QPair<QString, QVariant>>& parameters,
                           const QString& strProcedure);
    void dumpFileToLog(const QString& strFileName);

    void enterProc(const QString& strProc);
    void exitProc(const QString& strProc);

    // Closes the file, shows it in its viewer and starts a new file name.
    void viewCurrentLogFile();
    // Closes the file and starts a new file name; a later line opens the new file.
    void closeLog();

    // The common error line "Err.Number = n Err.Description = d" at level 2 under the tag.
    void logError(const QString& strProc, qint32 number, const QString& description);
    void logError(const QString& strProc, const AppError& e);

    // For tests and diagnostics.
    qint32 depth() const { return nDepth_; }
    QString logDirectory() const { return strLogDir_; }
    bool isFileOpen() const { return tsLog_ != nullptr; }

private:
    bool openLogFile();
    // Writes the header when no file is open, then the line. Failures are reported into the log once
    // (reporting = true marks that report, which is never reported again).
    void logToFile(const QString& strLineToLog, qint32 nLevel, const QString& strProc, bool reporting = false);
    // One line of text in the file's code page, with its CR LF.
    static void appendLine(QByteArray& entry, const QString& text);
    bool writeEntry(const QByteArray& entry);
    void closeStream();
    QString newLogFileName();
    void checkSizeOfLogs();
    void setDepth(qint32 depth);
    QString openKey(const QString& strProc, qint32 n) const;

    LogEnvironment env_;
    QString programName_;
    qint32 nLogLevel_ = 2;
    QString strLogFile_;
    std::unique_ptr<QFile> tsLog_;
    QStringList aLevelNames_;
    qint32 nDepth_ = 0;
    QString strIndent_;
    QHash<QString, float> dictProcs_;
    QString strLogDir_;
    bool fDebugEcho_ = false;
};

// The one log of the run, created at its first use.
classLog& gLog();
// Test hooks: replace the run's log by one built on the given environment (the old one is closed),
// or drop it so the next gLog() builds a default one.
classLog& resetGLog(LogEnvironment environment);
void releaseGLog();

// enterProc on construction, exitProc on destruction. A procedure that leaves because it passed its
// error limit dismisses the scope and so writes no exit line.
class ProcScope {
public:
    explicit ProcScope(QString strProc) : strProc_(std::move(strProc)) { gLog().enterProc(strProc_); }
    ~ProcScope()
    {
        if (!dismissed_)
            gLog().exitProc(strProc_);
    }
    ProcScope(const ProcScope&) = delete;
    ProcScope& operator=(const ProcScope&) = delete;

    void dismiss() { dismissed_ = true; }
    const QString& tag() const { return strProc_; }

    void log(const QString& line, qint32 level = lvlInfo) const { gLog().log(line, level, strProc_); }
    void logError(qint32 number, const QString& description) const { gLog().logError(strProc_, number, description); }
    void logError(const AppError& e) const { gLog().logError(strProc_, e); }

private:
    QString strProc_;
    bool dismissed_ = false;
};

} // namespace mvx
