/*
 * Takes the program from launch to a visible main window in a fixed order, and closes it down at
 * the end. Start-up first settles language and priority, then checks the server's version and mail
 * store, and a failed check shows a message and ends the program. What follows builds shared state
 * step by step, each step using earlier results: workstation, database, view support, subscriber
 * query, settings. Most steps run through guardedStep under one log tag.
 */
#include "windows/startup/modMain.h"

#include "server/database/mdlOndrelDatabase.h"
#include "server/exmerge/mdlExMerge.h"
#include "server/ondrel/mdlOndrel.h"
#include "server/state/ProgramEnd.h"
#include "server/state/ServerState.h"
#include "support/help/mdlHTMLHelp.h"
#include "support/localize/modLocalize.h"
#include "support/log/Log.h"
#include "support/log/RegistryReports.h"
#include "support/process/Utilities.h"
#include "support/process/mdlPriority.h"
#include "support/prompt/Prompt.h"
#include "support/workstation/WorkStationInfo.h"
#include "windows/common/GuardedStep.h"
#include "windows/frmmain/frmMain.h"
#include "windows/options/mdlOptions.h"

namespace mvx {

// The same column list serves SELECT and GROUP BY. With no aggregates, the grouping merely folds
// identical rows into one, and a column added to the list is grouped automatically. The inner join
// leaves out subscribers without a matching call handler. fViews changes only the two source
// names.
QString buildSubscriberQuery(bool fViews)
{
    const QString columns = QStringLiteral(
        "S.SubscriberType, S.Alias, S.DisplayName, S.FirstName, S.LastName, C.DTMFAccessID, S.SubscriberType, "
        "S.DirectoryID, S.SubscriberObjectID, S.CallHandlerObjectID, S.HomeServer, S.MailboxDN");
    QString q = QStringLiteral("SELECT ") + columns + u' ';
    q += fViews ? QStringLiteral("FROM vw_Subscriber AS S ") : QStringLiteral("FROM Subscriber AS S ");
    q += fViews ? QStringLiteral("JOIN vw_CallHandler AS C ON (S.CallHandlerObjectID = C.CallHandlerObjectID) ")
                : QStringLiteral("JOIN CallHandler AS C ON (S.CallHandlerObjectID = C.CallHandlerObjectID) ");
    q += QStringLiteral(
        "Where S.IsSubscriber = 1 AND (S.SubscriberType = 1 OR S.SubscriberType = 2 OR S.SubscriberType = 5 OR "
        "S.SubscriberType = 7 OR S.SubscriberType = 8) AND S.Alias <> 'EAdmin' AND C.DTMFAccessID IS NOT NULL ");
    q += QStringLiteral("GROUP BY ") + columns + u' ';
    q += QStringLiteral("ORDER BY S.Alias");
    return q;
}

namespace {

const QString kMainTag = QStringLiteral("[modMain]Main");

void refuse(const QString& text, PromptIcon icon, const QString& title)
{
    PromptRequest request;
    request.text = text;
    request.title = title;
    request.icon = icon;
    request.buttons = PromptButtons::Ok;
    prompt().ask(request);
}

} // namespace

void Main()
{
    logRegistryStoreProblems();
    gLog().enterProc(kMainTag);

    // Comes before the refusals, whose texts are loaded through myLoadResString.
    guardedStep(kMainTag, [] { InitalizeLanguages(); });

    // A later start hands over to the running instance and ends here.
    if (isAnotherInstanceRunning())
        ActivateRunningInstance();

    guardedStep(kMainTag, [] { ChangePriority(BELOW_NORMAL_PRIORITY_CLASS); });

    const typeOndrelVersion version = getVersion();
    gLog().log(myLoadResString(1054) + version.strVersion, lvlInfo, QStringLiteral("Main"));

    // Major version 0 is tested before the minimum version, so it gets its own message and not the
    // one that quotes the version found.
    if (version.nMajor == 0) {
        refuse(kProductName + myLoadResString(1005), PromptIcon::Critical, kProductName + myLoadResString(1002));
        endProgramNow();
        return;
    }
    if (!isVersionAtLeast(3, 1, 1, 0)) {
        refuse(kProductName + myLoadResString(1006) + u'\n' + myLoadResString(1057) + version.strVersion,
               PromptIcon::Critical, kProductName + myLoadResString(1003));
        endProgramNow();
        return;
    }
    // An unknown connector ends the program inside getMailstoreType.
    if (getMailstoreType() == mstDomino) {
        refuse(myLoadResString(1085), PromptIcon::None, QString());
        endProgramNow();
        return;
    }

    fExchange2000 = getMailstoreType() == mstExchange2000;

    // Has to precede the database step, which opens the connection with this workstation's
    // computer name.
    guardedStep(kMainTag, [] { createGWorkstation(); });

    // A database that cannot be reached does not stop the start-up: the grids stay empty.
    guardedStep(kMainTag, [] {
        if (gConn().isOpen())
            gConn().close();
        openOndrelDB(gConn(), gWorkstation().ComputerName());
    });

    // Needs the connection from the step above, and its result chooses between views and tables in
    // the query built next.
    guardedStep(kMainTag, [] { fViewsSupported = determineViewsSupport(gConn()); });
    strSubscriberQuery = buildSubscriberQuery(fViewsSupported);

    guardedStep(kMainTag, [] { loadSettings(); });

    // Follows the loading of the settings, so the switch-off applies to the values loaded for this
    // run.
    guardedStep(kMainTag, [] {
        // Merging stays off for this run only; the stored option is not changed.
        if (!installExMerge())
            fMergeMessages = false;
    });

    // Comes last, so the window opens on finished state. show() returns at once, and Main then
    // ends while the window stays up.
    guardedStep(kMainTag, [] { frmMain().show(); });

    gLog().exitProc(kMainTag);
}

// The log and help are closed first, because endProgramNow ends the program at once.
void exitApplication()
{
    gLog().closeLog();
    closeCHMHelp();
    endProgramNow();
}

} // namespace mvx
