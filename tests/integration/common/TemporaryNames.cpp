/*
 * Makes and recognises the names tests use for objects in a shared directory, and removes what
 * they added. Container and account names both combine the process id with one counter, and the
 * container prefix is what the recognising functions look for. Removal searches the subtree,
 * deletes its objects one by one from the bottom up, and turns to a single tree delete if the
 * search or a deletion fails.
 */
#include "tests/integration/common/TemporaryNames.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "platform/security/Guid.h"

#include <algorithm>
#include <atomic>
#include <unistd.h>

namespace mvxtest {

namespace {

const QString kPrefix = QStringLiteral("mvxtmp-");
constexpr qsizetype kAccountNameLimit = 20;

int nextCount()
{
    static std::atomic<int> count{0};
    return ++count;
}

} // namespace

QString temporaryName(const QString& purpose)
{
    return kPrefix + purpose + QStringLiteral("-%1-%2").arg(::getpid()).arg(nextCount());
}

bool isTemporaryName(const QString& name)
{
    return name.startsWith(kPrefix, Qt::CaseInsensitive);
}

bool isInTemporaryContainer(const QString& dn, const QString& baseDn)
{
    const QStringList rdns = platform::splitDn(dn);
    const qsizetype depth = platform::splitDn(baseDn).size();
    if (rdns.size() <= depth)
        return false;
    // Names run from leaf to root. For CN=a,OU=b,DC=d,DC=t below DC=d,DC=t the index is 4 - 2 - 1
    // = 1, the OU. That dn really ends in baseDn is not checked.
    return isTemporaryName(platform::rdnValue(rdns.at(rdns.size() - depth - 1)));
}

void removeTree(platform::Directory& directory, const QString& dn)
{
    const QString path = platform::AdsPath::ldap(dn).toString();
    platform::DirectorySearch below;
    below.basePath = path;
    below.attributes = {QStringLiteral("objectClass")};
    const platform::DirectoryResult<QList<platform::DirectoryEntry>> found = directory.search(below);
    if (!found) {
        if (found.code() != platform::dircode::NoSuchObject)
            directory.deleteObject(path, true);
        return;
    }
    QStringList dns;
    for (const platform::DirectoryEntry& e : found.value)
        dns << e.distinguishedName();
    // A plain delete is refused for an object that still has children.
    std::stable_sort(dns.begin(), dns.end(), [](const QString& a, const QString& b) {
        return platform::splitDn(a).size() > platform::splitDn(b).size();
    });
    bool failed = false;
    for (const QString& d : dns) {
        const platform::DirectoryStatus s = directory.deleteObject(platform::AdsPath::ldap(d).toString());
        failed = failed || (!s.ok() && s.code != platform::dircode::NoSuchObject);
    }
    if (failed)
        directory.deleteObject(path, true);
}

QString uniqueAccountName(const QString& stem)
{
    // Base 36 keeps the tag short: a pid takes at most 5 characters.
    const QString tag = u'-' + QString::number(::getpid(), 36) + u'-' + QString::number(nextCount(), 36);
    // For pid 12345 and count 1 the tag is "-9ix-1", which leaves 14 characters for the stem.
    return stem.left(kAccountNameLimit - tag.size()) + tag;
}

bool isSeededDirectoryId(const QString& directoryId)
{
    const std::optional<platform::Guid> guid = platform::guidFromByteOrderHex(directoryId);
    if (!guid)
        return false;
    const QString text = guid->toUuidString();
    return text.startsWith(QStringLiteral("4d5658")) && text.mid(8, 20) == QStringLiteral("-0000-4000-8000-0000");
}

} // namespace mvxtest
