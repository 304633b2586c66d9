// A stand-in for ExMerge: "ExMerge.exe -B -F <settings file>". It reads the settings file the way
// ExMerge does (section "ExMerge"), reads the mailbox list it names and writes the log it names.
//
// MVX_EXMERGE_STANDIN chooses the outcome:
//   unset or "none"  every mailbox is merged, the summary reports 0 errors
//   "errors[:N]"     the summary reports N errors (default 1)
//   "nolog"          ends without writing a log
//   "crash"          writes the start of a log, then aborts
// MVX_EXMERGE_STANDIN_RECORD names a file that receives what the run saw (folder, arguments,
// settings file bytes as hex, mailbox list bytes as hex), one item a line, for tests to compare.
// A mailbox line that is not "old<TAB>new" counts as an error of its own.
#include "platform/profile/ProfileString.h"
#include "platform/text/Ansi.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void record(const QString& path, const QStringList& arguments, const QByteArray& settings, const QByteArray& mailboxes)
{
    if (path.isEmpty())
        return;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    f.write("cwd=" + QDir::currentPath().toUtf8() + "\n");
    f.write("args=" + arguments.join(QLatin1Char('|')).toUtf8() + "\n");
    f.write("settings=" + settings.toHex() + "\n");
    f.write("mailboxes=" + mailboxes.toHex() + "\n");
}

void writeLog(const QString& path, const QStringList& lines)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "ExMerge: cannot write the log %s\n", qPrintable(path));
        return;
    }
    for (const QString& line : lines)
        f.write(platform::toAnsi(line + QStringLiteral("\r\n")));
    f.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    const qsizetype f = arguments.indexOf(QStringLiteral("-F"));
    if (!arguments.contains(QStringLiteral("-B")) || f < 0 || f + 1 >= arguments.size()) {
        std::fprintf(stderr, "usage: ExMerge.exe -B -F <settings file>\n");
        return 2;
    }
    const QString settingsFile = arguments.at(f + 1);
    const QString section = QStringLiteral("ExMerge");
    const auto setting = [&](const char* key) {
        return platform::getPrivateProfileString(section, QLatin1String(key), QString(), settingsFile);
    };

    const QByteArray settingsBytes = readAll(settingsFile);
    const QString mailboxFile = setting("FileContainingListOfMailboxes");
    const QByteArray mailboxBytes = mailboxFile.isEmpty() ? QByteArray() : readAll(mailboxFile);
    record(qEnvironmentVariable("MVX_EXMERGE_STANDIN_RECORD"), arguments, settingsBytes, mailboxBytes);

    if (!QFileInfo(settingsFile).isFile()) {
        std::fprintf(stderr, "ExMerge: settings file %s not found\n", qPrintable(settingsFile));
        return 3;
    }
    const QString logFile = setting("LogFileName");
    const QString mode = qEnvironmentVariable("MVX_EXMERGE_STANDIN", QStringLiteral("none"));
    if (mode == QLatin1String("nolog") || logFile.isEmpty())
        return 0;

    QStringList log;
    log << QStringLiteral("ExMerge batch run: merge action ") + setting("MergeAction") + QStringLiteral(", folders ") +
               setting("ListOfFolders");
    log << QStringLiteral("Source server: ") + setting("SourceServerName") + QStringLiteral(", destination server: ") +
               setting("DestServerName");
    if (mode == QLatin1String("crash")) {
        writeLog(logFile, log);
        std::abort();
    }

    int merged = 0;
    int errors = 0;
    if (!QFileInfo(mailboxFile).isFile()) {
        log << QStringLiteral("Error: cannot open the mailbox list ") + mailboxFile;
        ++errors;
    } else {
        QString text = platform::fromAnsi(mailboxBytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
            const QStringList parts = line.split(u'\t');
            if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(1).isEmpty()) {
                log << QStringLiteral("Error: mailbox line not understood: ") + line;
                ++errors;
                continue;
            }
            log << QStringLiteral("Copied folder Inbox of ") + parts.at(0) + QStringLiteral(" to ") + parts.at(1);
            ++merged;
        }
    }
    if (mode.startsWith(QLatin1String("errors"))) {
        const int n = mode.section(u':', 1, 1).isEmpty() ? 1 : mode.section(u':', 1, 1).toInt();
        for (int i = 0; i < n; ++i)
            log << QStringLiteral("Error: the Inbox could not be copied (error ") + QString::number(i + 1) + u')';
        errors += n;
        merged = qMax(0, merged - n);
    }
    log << QStringLiteral("Process ended. ") + QString::number(merged) +
               QStringLiteral(" mailbox(es) successfully processed. ") + QString::number(errors) +
               QStringLiteral(" errors encountered.");
    writeLog(logFile, log);
    return 0;
}
