/*
 * Opens documents in their viewer and rewrites directory names and quoted text. The only state
 * kept here is the launcher override, which setApplicationLauncher fills and LaunchApplication
 * reads at each call. LaunchApplication and the two name parsers hold a ProcScope, so exitProc
 * runs on each of their returns.
 */
#include "support/process/Utilities.h"

#include "platform/launcher/DocumentLauncher.h"
#include "support/log/Log.h"

namespace mvx {
namespace {

std::shared_ptr<platform::DocumentLauncher>& launcherOverride()
{
    // Stays empty until a launcher is set, which LaunchApplication takes as a request for the
    // system one.
    static std::shared_ptr<platform::DocumentLauncher> launcher;
    return launcher;
}

} // namespace

void setApplicationLauncher(std::shared_ptr<platform::DocumentLauncher> launcher)
{
    launcherOverride() = std::move(launcher);
}

void LaunchApplication(const QString& strPath)
{
    ProcScope scope(QStringLiteral("[Utilities]LaunchApplication"));
    // This copy keeps the launcher alive through open() even if the override is replaced
    // meanwhile.
    std::shared_ptr<platform::DocumentLauncher> launcher = launcherOverride();
    if (!launcher)
        launcher = platform::DocumentLauncher::system();
    // Nothing waits for the viewer; a file that cannot be shown only leaves this line.
    if (!launcher->open(strPath))
        scope.log(QStringLiteral("Could not open ") + strPath, lvlWarning);
}

QString FormatMailboxDNString(const QString& vDN)
{
    ProcScope scope(QStringLiteral("[Utilities]FormatMailboxDNString"));
    if (vDN.size() < 4)
        return {};

    // Each part is cut out between two separators; a missing separator leaves nothing to cut.
    auto missing = [&scope] {
        scope.logError(5, QStringLiteral("Invalid procedure call or argument"));
        return QString();
    };
    // Each search starts after the previous separator, so the parts must come in the order cn, cn,
    // ou, o. For cn=Ann,cn=Recipients,ou=Site1,o=Org, p1 is 6 and p2 is 20; p1 + 1 skips the comma
    // but keeps the "cn=" that the result needs.
    const qsizetype p1 = vDN.indexOf(QLatin1String(",cn="), 0, Qt::CaseInsensitive);
    if (p1 < 0)
        return missing();
    const QString a = vDN.left(p1);
    const qsizetype p2 = vDN.indexOf(QLatin1String(",ou="), p1 + 1, Qt::CaseInsensitive);
    if (p2 < 0)
        return missing();
    const QString b = vDN.mid(p1 + 1, p2 - p1 - 1);
    const qsizetype p3 = vDN.indexOf(QLatin1String(",o="), p2 + 1, Qt::CaseInsensitive);
    if (p3 < 0)
        return missing();
    const QString c = vDN.mid(p2 + 1, p3 - p2 - 1);
    // The last part runs to the end of the name, including any further commas.
    const QString d = vDN.mid(p3 + 1);

    QString result = QLatin1Char('/') + d + QLatin1Char('/') + c + QLatin1Char('/') + b + QLatin1Char('/') + a;
    return RemoveQuotes(result);
}

QString QuoteString(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString RemoveQuotes(const QString& s)
{
    QString out = s;
    out.remove(QLatin1Char('"'));
    return out;
}

QString parseHomeServer(const QString& strHomeServerName)
{
    ProcScope scope(QStringLiteral("[Utilities]parseHomeServer"));
    scope.log(QStringLiteral("Raw msExchHomeServerName = ") + strHomeServerName, lvlVerInfo);
    // The last match wins and 4 is the length of "/cn=": /o=Org/cn=Servers/cn=MAIL1 gives MAIL1.
    // Unlike the searches in FormatMailboxDNString, this one is case-sensitive.
    const qsizetype p = strHomeServerName.lastIndexOf(QLatin1String("/cn="));
    const QString result = p < 0 ? strHomeServerName : strHomeServerName.mid(p + 4);
    // Goes through gLog() because the scope would add its own tag; this line is written with an
    // empty one.
    gLog().log(QStringLiteral("Exchange Server = ") + result, lvlInfo, QString());
    return result;
}

} // namespace mvx
