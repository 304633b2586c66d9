/*
 * Decides whether message merging may stay on by having an external program check the mailbox
 * stores that subscribers use. Store ids go from the database into an input file, and an old
 * output file is removed before the program runs, so that output found afterwards belongs to this
 * run. The answers are then reduced to one state: no problem, rights missing or check failed. Only
 * missing rights can be overridden by the user; other failures turn fMergeMessages off. Both file
 * names are relative, so the current folder must not change in between.
 */
#include "server/vesk/mdlVesk.h"

#include "platform/app/ProgramInfo.h"
#include "platform/database/DbConnection.h"
#include "platform/database/DbError.h"
#include "platform/directory/Directory.h"
#include "platform/files/RegularFile.h"
#include "platform/process/ChildProcess.h"
#include "platform/text/Ansi.h"
#include "server/ondrel/mdlOndrel.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/common/LineValues.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/process/CallExternalApp.h"
#include "support/prompt/Prompt.h"
#include "support/workstation/WorkStationInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace mvx {

namespace {

const QString kTag = QStringLiteral("[mdlVesk]checkVesk");
const QString kCrLf = QStringLiteral("\r\n");
const QString kSeparator = QStringLiteral("\",\"");

constexpr qint32 kFileAccessError = 75;
constexpr qint32 kFileNotFound = 53;

// The join keeps only stores with at least one subscriber, and DISTINCT stops a store from being
// listed once per subscriber.
const QString kStoreQuery = QStringLiteral(
    "SELECT DISTINCT(MailboxStore.MailboxStoreObjectId), MailboxStore.Alias, MailboxStore.DirectoryId, "
    "MailboxStore.MailDatabase "
    "FROM MailboxStore, Subscriber WHERE MailboxStore.MailboxStoreObjectId = Subscriber.MailboxStoreObjectId");

// None means that no problem was found, not that no check took place.
enum class CheckState { None, RightsMissing, CheckFailed };

// The id is what the checker is given and answers with; the alias only names the store in messages
// and log lines.
struct Store {
    QString alias;
    QString directoryId;
};

QString text(int id)
{
    return myLoadResString(id);
}

// The stores subscribers use; false when the list cannot be read (logged).
bool readStores(const ProcScope& scope, platform::DbConnection& cn, QList<Store>& stores)
{
    try {
        platform::Recordset rs = cn.query(kStoreQuery);
        for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
            stores.append({rs.value(QStringLiteral("Alias")).toString(),
                           rs.value(QStringLiteral("DirectoryId")).toString()});
        }
        return true;
    } catch (const platform::DbError& e) {
        scope.logError(e.number(), e.description());
    } catch (const AppError& e) {
        scope.logError(e);
    }
    return false;
}

// "VESKINPUT.TXT" anew: one store id a line, CR LF, ANSI. Nothing is written when an id is unsafe.
bool writeInputList(const ProcScope& scope, const QList<Store>& stores)
{
    // The whole content is built before the file is opened, so an unsafe id leaves an existing
    // input file untouched.
    QByteArray bytes;
    for (const Store& s : stores) {
        if (!isSafeLineValue(s.directoryId)) {
            scope.logError(kFileAccessError, QStringLiteral("The directory id of mailbox store ") + s.alias +
                                                 QStringLiteral(" holds a line break, a tab or a double quote: ") +
                                                 shownInLog(s.directoryId));
            return false;
        }
        bytes += platform::toAnsi(s.directoryId + kCrLf);
    }
    QFile file(QString::fromLatin1(kVeskInputFile));
    // A short write counts as a failure too, since the checker would otherwise see only part of
    // the stores.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") + QFileInfo(file).absoluteFilePath() +
                                             QStringLiteral(": ") + file.errorString());
        return false;
    }
    file.close();
    return true;
}

// A result of an earlier run must never be judged as this run's.
bool removeOldResult(const ProcScope& scope)
{
    QFile old(QString::fromLatin1(kVeskOutputFile));
    // A file that does not exist is as good as one removed; only a file that stays behind stops
    // the check.
    if (!old.exists() || old.remove())
        return true;
    scope.logError(kFileAccessError, QStringLiteral("Path/File access error: the old ") +
                                         QString::fromLatin1(kVeskOutputFile) + QStringLiteral(" cannot be removed: ") +
                                         old.errorString());
    return false;
}

QString commandLine(const platform::ProcessSpec& spec)
{
    return (QStringList{spec.program} + spec.arguments).join(u' ');
}

void runVesk(const ProcScope& scope, const platform::ProcessSpec& spec)
{
    // Nothing is returned: a failed start or an abnormal end is only logged here, and checkVesk
    // judges the run by the output file afterwards.
    platform::StartResult started = platform::processStarter().start(spec);
    if (!started.started())
        scope.logError(kFileNotFound, QStringLiteral("Vesk could not be started: ") + commandLine(spec) +
                                          QStringLiteral(": ") + started.error);
    WaitForProcess(started.child.get(), -1);
    if (started.child && started.child->hasEnded() && started.child->endedBySignal())
        scope.log(QStringLiteral("Vesk ended abnormally (killed by a signal)."), lvlError);
}

// The account the rights were checked for: Vesk checks the directory account it binds as, which need not
// be the workstation's login, and the user must grant the rights to that account.
QString checkedAccount(const ProcScope& scope)
{
    platform::DirectoryResult<QString> account = platform::directory().boundAccountName();
    if (account && !account.value.isEmpty())
        return account.value;
    scope.log(QStringLiteral("The directory account cannot be named (") + account.status.message() +
                  QStringLiteral("); the login name is shown instead."),
              lvlWarning);
    return gWorkstation().UserName();
}

// Shared ending for a check that gave no usable verdict. It logs and shows the same message,
// switches merging off and returns false, so that checkVesk can return its result directly.
bool checkFailed(const ProcScope& scope)
{
    const QString message = text(1093) + kCrLf + text(1090) + kCrLf + text(1091);
    scope.log(message, lvlError);
    showMessage(message, PromptIcon::Critical, text(1092));
    fMergeMessages = false;
    return false;
}

} // namespace

bool checkVesk(platform::DbConnection& cn)
{
    ProcScope scope(kTag);

    if (getMailstoreType() != mstExchange2000) {
        scope.log(QStringLiteral("Mailstore type is Exchange 5.5, Send as / Receive As rights not checked."), lvlWarning);
        return true;
    }

    QList<Store> stores;
    // The order matters and the chain stops at the first failure: without a complete input file,
    // or with an old result still in place, the program is not run.
    if (!readStores(scope, cn, stores) || !writeInputList(scope, stores) || !removeOldResult(scope))
        return checkFailed(scope);

    platform::ProcessSpec spec;
    spec.program = QString::fromLatin1(kVeskProgram);
    spec.arguments = {QStringLiteral("/I:") + QString::fromLatin1(kVeskInputFile),
                      QStringLiteral("/O:") + QString::fromLatin1(kVeskOutputFile)};
    runVesk(scope, spec);

    QFile result(QString::fromLatin1(kVeskOutputFile));
    // No output at all has its own message, and the command and program folder are logged to help
    // find out why the program did not deliver.
    if (!result.exists()) {
        const QString message = text(1094) + kCrLf + text(1090) + kCrLf + text(1091);
        scope.log(message, lvlError);
        scope.log(QStringLiteral("Command: ") + commandLine(spec), lvlError);
        scope.log(QStringLiteral("App Path:") + platform::ProgramInfo::programFolder(), lvlError);
        showMessage(message, PromptIcon::Critical, text(1092));
        fMergeMessages = false;
        return false;
    }
    // A FIFO or a device in the result's place is refused, never waited on.
    if (QString why; !platform::openRegularFileForReading(result, &why)) {
        scope.logError(kFileAccessError, QStringLiteral("Path/File access error: ") +
                                             QFileInfo(result).absoluteFilePath() + QStringLiteral(": ") + why);
        return checkFailed(scope);
    }
    QStringList lines = platform::fromAnsi(result.readAll()).split(u'\n');
    result.close();
    // Text that ends in a line feed splits into one empty piece too many: two finished lines give
    // three pieces. Only that last one is dropped; an empty line in the middle is still reported
    // as malformed.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    CheckState state = CheckState::None;
    QString failedStores;
    bool incomplete = false;
    QSet<QString> answered;
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The separator is the quote, comma, quote between the fields, so the outer quotes stay
        // on. The line "ABCDE","0" gives "ABCDE and 0", and removing the quotes leaves ABCDE and
        // 0.
        const QStringList fields = line.split(kSeparator);
        // Vesk writes "<line>","<digit>": anything else is not an answer that can be trusted.
        if (fields.size() != 2 || !line.startsWith(u'"') || !line.endsWith(u'"')) {
            scope.log(QStringLiteral("Malformed line in ") + QString::fromLatin1(kVeskOutputFile) +
                          QStringLiteral(": ") + shownInLog(line),
                      lvlError);
            incomplete = true;
            continue;
        }
        const QString field0 = fields.at(0);
        const QString digit = QString(fields.at(1)).remove(u'"');
        const QString id = QString(field0).remove(u'"');
        answered.insert(id);
        // 1 means the store passed and needs nothing more, 0 is a failure handled below, and any
        // other value makes the whole result incomplete.
        if (digit != u"0") {
            if (digit != u"1") {
                scope.log(QStringLiteral("Malformed line in ") + QString::fromLatin1(kVeskOutputFile) +
                              QStringLiteral(": ") + shownInLog(line),
                          lvlError);
                incomplete = true;
            }
            continue;
        }
        // field0 still carries its opening quote, so more than 5 characters means an id of at
        // least 5. ABCDE counts as 6 and is a store without rights; ABCD counts as 5 and is taken
        // as a failure of the check itself.
        if (field0.size() > 5) {
            state = CheckState::RightsMissing;
            for (const Store& s : stores) {
                // The answer holds only the id, so the alias for the message is looked up in the
                // list that was sent. The comparison is case-sensitive.
                if (s.directoryId == id) {
                    failedStores += s.alias + QStringLiteral(" {") + id + QStringLiteral("}") + kCrLf;
                    break;
                }
            }
        } else {
            // Vesk could not read its input.
            state = CheckState::CheckFailed;
            failedStores.clear();
        }
    }
    // Silence about a store is not a pass: if two stores were sent and only one is answered, the
    // other is logged and the check fails.
    for (const Store& s : stores) {
        if (!answered.contains(s.directoryId)) {
            scope.log(QStringLiteral("No result for mailbox store ") + s.alias + QStringLiteral(" {") + s.directoryId +
                          QStringLiteral("}"),
                      lvlError);
            incomplete = true;
        }
    }
    // This outranks missing rights, so the user is not offered an override on the strength of a
    // partial answer.
    if (incomplete)
        state = CheckState::CheckFailed;

    switch (state) {
    case CheckState::None:
        return true;

    case CheckState::RightsMissing: {
        // The same account name is used twice in the message, so it is determined once, which also
        // keeps its possible warning to one log line.
        const QString user = checkedAccount(scope);
        const QString message = text(1088) + user + text(1089) + kCrLf + failedStores + kCrLf + text(1090) + kCrLf +
                                text(1091) + kCrLf + kCrLf + text(1102) + user + text(1103) + kCrLf + failedStores +
                                text(1104) + kCrLf + kCrLf + text(1105);
        scope.log(message, lvlWarning);
        PromptRequest question;
        question.text = message;
        question.title = text(1092);
        question.buttons = PromptButtons::YesNo;
        question.icon = PromptIcon::Warning;
        // The preset answer is No, so going on without the rights takes a deliberate choice.
        question.defaultAnswer = PromptAnswer::No;
        // Yes leaves fMergeMessages as it is and returns true after a further warning; any other
        // answer switches merging off.
        if (prompt().ask(question) == PromptAnswer::Yes) {
            showMessage(text(1106) + kCrLf + kCrLf + text(1107) + kCrLf + text(1108), PromptIcon::Critical, text(1109));
            scope.log(QStringLiteral("VESK check failed but user selected to override this failure, Merging of "
                                     "messages will be attempted if that option is selected."),
                      lvlWarning);
            return true;
        }
        fMergeMessages = false;
        return false;
    }

    case CheckState::CheckFailed:
        break;
    }
    return checkFailed(scope);
}

} // namespace mvx
