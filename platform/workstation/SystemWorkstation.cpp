/*
 * Answers the workstation queries from uname, the login records and the account database, asking
 * anew on each call. A failed uname or account lookup gives nullopt, while lesser gaps leave a
 * field empty or 0. user passes its account name through userInfoForAccount, which decides between
 * a domain and a local account.
 */
#include "platform/workstation/SystemWorkstation.h"

#include <QHostInfo>
#include <QSet>

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <utmpx.h>
#include <vector>

namespace platform {
namespace {

QString shortHostName(const QString& host) { return host.section(QLatin1Char('.'), 0, 0); }

// "6.1.0-13-amd64" -> 6, 1
void parseRelease(const QString& release, qint32* major, qint32* minor)
{
    const QStringList parts = release.split(QLatin1Char('.'));
    // Stops at the first character that is not a digit, so "15-rc1" gives 15; a part without
    // leading digits gives 0.
    auto leadingNumber = [](const QString& s) {
        qsizetype n = 0;
        while (n < s.size() && s.at(n).isDigit())
            ++n;
        return s.left(n).toInt();
    };
    *major = parts.size() > 0 ? leadingNumber(parts.at(0)) : 0;
    *minor = parts.size() > 1 ? leadingNumber(parts.at(1)) : 0;
}

// A user has one record per session, so names go through a set: two sessions of one user count
// once. ut_user may fill its array without a closing null, hence the bounded length.
qint32 countLoggedOnUsers()
{
    QSet<QByteArray> names;
    setutxent();
    while (const utmpx* entry = getutxent()) {
        if (entry->ut_type == USER_PROCESS)
            names.insert(QByteArray(entry->ut_user, qstrnlen(entry->ut_user, sizeof entry->ut_user)));
    }
    endutxent();
    return qint32(names.size());
}

QString hostName()
{
    struct utsname uts {};
    if (uname(&uts) != 0)
        return {};
    return QString::fromLocal8Bit(uts.nodename);
}

} // namespace

// A separator counts only after at least one character, so "\ann" is taken whole as a local name.
// The backslash wins over '@', and the last '@' splits: "a@b@LAB" is user "a@b" in LAB.
UserInfo userInfoForAccount(const QString& account, const QString& computerName)
{
    UserInfo info;
    const qsizetype backslash = account.indexOf(QLatin1Char('\\'));
    const qsizetype at = account.lastIndexOf(QLatin1Char('@'));
    if (backslash > 0) {
        info.logonDomain = account.left(backslash);
        info.userName = account.mid(backslash + 1);
    } else if (at > 0) {
        info.userName = account.left(at);
        info.logonDomain = account.mid(at + 1);
    } else {
        info.userName = account;
        info.logonDomain = computerName;
        info.logonServer = computerName;
    }
    return info;
}

std::optional<ComputerInfo> SystemWorkstation::computer() const
{
    struct utsname uts {};
    if (uname(&uts) != 0)
        return std::nullopt;
    const QString host = QString::fromLocal8Bit(uts.nodename);
    if (host.isEmpty())
        return std::nullopt;

    ComputerInfo info;
    info.platformId = kPlatformIdNt;
    info.computerName = shortHostName(host);
    // "pc1.lab.local" gives the domain "lab.local"; only a host name without a dot falls back to
    // the resolver.
    info.domain = host.contains(QLatin1Char('.')) ? host.section(QLatin1Char('.'), 1) : QHostInfo::localDomainName();
    parseRelease(QString::fromLocal8Bit(uts.release), &info.versionMajor, &info.versionMinor);
    info.loggedOnUsers = countLoggedOnUsers();
    return info;
}

std::optional<UserInfo> SystemWorkstation::user() const
{
    // sysconf gives -1 when there is no fixed limit. The buffer must live until the name is
    // converted, since pw_name points into it.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd pw {};
    struct passwd* found = nullptr;
    // An unknown uid can return 0 and leave found null, so both are tested.
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::nullopt;

    return userInfoForAccount(QString::fromLocal8Bit(found->pw_name), shortHostName(hostName()));
}

std::shared_ptr<Workstation> Workstation::system()
{
    // Made on the first call and shared by later callers.
    static std::shared_ptr<Workstation> instance = std::make_shared<SystemWorkstation>();
    return instance;
}

} // namespace platform
