/*
 * Turns a subscriber's directory data into the mailbox values the server database keeps, and only
 * reads the directory. The values come either from an existing object or, where there is none,
 * from the place new accounts are made plus an alias. Both ways share the conversion of the legacy
 * name to comma form and the lookup of the store, which is cached for the life of the object. A
 * directory read that fails ends in a ComError, whereas a legacy name of another shape just gives
 * an empty mailbox name.
 */
#include "tools/demoaccounts/DemoMailboxes.h"

#include "platform/com/ComError.h"
#include "platform/directory/AdsPath.h"
#include "platform/directory/DirectoryText.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"

namespace mvx::demo {

namespace {

[[noreturn]] void raise(const platform::DirectoryStatus& status, const QString& what)
{
    throw platform::ComError(status.code, what + QStringLiteral(": ") + status.message());
}

QString serverOfHomeServerName(const QString& homeServerName)
{
    // The last "/cn=" starts the server's own name: "/o=Org/ou=Site/cn=Servers/cn=MAIL1" gives
    // "MAIL1". A value without one, an empty one included, comes back whole, and mailboxOf relies
    // on empty staying empty.
    const qsizetype p = homeServerName.lastIndexOf(QLatin1String("/cn="));
    return p < 0 ? homeServerName : homeServerName.mid(p + 4);
}

} // namespace

QString commaMailboxDn(const QString& legacyExchangeDn)
{
    // Cut where the merge cuts when it turns the stored name around: organisation, site, the
    // recipients container, and the rest as the mailbox's own name.
    const qsizetype site = legacyExchangeDn.indexOf(QLatin1String("/ou="), 0, Qt::CaseInsensitive);
    if (!legacyExchangeDn.startsWith(QLatin1String("/o="), Qt::CaseInsensitive) || site < 0)
        return {};
    const qsizetype container = legacyExchangeDn.indexOf(QLatin1String("/cn="), site + 1, Qt::CaseInsensitive);
    if (container < 0)
        return {};
    // The search starts behind the container's "/cn=", so it finds the next one; later "/cn="
    // parts stay inside the mailbox's own name.
    const qsizetype own = legacyExchangeDn.indexOf(QLatin1String("/cn="), container + 1, Qt::CaseInsensitive);
    if (own < 0)
        return {};
    // For "/o=Org/ou=Site/cn=Recipients/cn=anna" the cuts are at 6, 14 and 28; each part starts
    // one further on, which drops its slash.
    const QString organisation = legacyExchangeDn.mid(1, site - 1);
    const QString siteName = legacyExchangeDn.mid(site + 1, container - site - 1);
    const QString containerName = legacyExchangeDn.mid(container + 1, own - container - 1);
    const QString ownName = legacyExchangeDn.mid(own + 1);
    // A comma or quote in a part would be cut elsewhere on the way back.
    for (const QString& part : {organisation, siteName, containerName, ownName})
        if (part.contains(u',') || part.contains(u'"'))
            return {};
    return ownName + u',' + containerName + u',' + siteName + u',' + organisation;
}

AccountMailbox DemoMailboxes::mailboxOf(const QString& directoryId)
{
    const std::optional<QString> path = directoryObjectPath(directoryId);
    if (!path)
        throw platform::ComError(platform::dircode::InvalidArg, QStringLiteral("not a directory id: ") + directoryId);
    const auto found = directory_.readObject(
        *path, {QStringLiteral("homeMDB"), QStringLiteral("msExchHomeServerName"), QStringLiteral("legacyExchangeDN")});
    if (!found)
        raise(found.status, QStringLiteral("The object ") + directoryId + QStringLiteral(" cannot be read"));
    AccountMailbox mailbox;
    mailbox.mailboxDn = commaMailboxDn(found.value.firstString(QStringLiteral("legacyExchangeDN")));
    const QString storeDn = found.value.firstString(QStringLiteral("homeMDB"));
    // A recipient without homeMDB, such as a contact, keeps an empty store; storeAt needs a real
    // DN to read.
    if (!storeDn.isEmpty())
        mailbox.store = storeAt(storeDn);
    mailbox.homeServer = serverOfHomeServerName(found.value.firstString(QStringLiteral("msExchHomeServerName")));
    // A mailbox without a server name is still on its store's server.
    if (mailbox.homeServer.isEmpty() && mailbox.store)
        mailbox.homeServer = mailbox.store->serverName;
    return mailbox;
}

AccountMailbox DemoMailboxes::mailboxAt(const MailboxPlace& place, const QString& alias)
{
    AccountMailbox mailbox;
    mailbox.homeServer = serverOfHomeServerName(place.homeServerName);
    // The organisation already holds "/o=.../ou=...", so adding the container and the alias gives
    // the four parts commaMailboxDn asks for.
    mailbox.mailboxDn = commaMailboxDn(place.organisation + QStringLiteral("/cn=Recipients/cn=") + alias);
    mailbox.store = storeAt(place.storeDn);
    return mailbox;
}

DirectoryStore DemoMailboxes::storeAt(const QString& dn)
{
    // DNs differ in case without naming different objects, so the lower-case form is the key.
    const QString key = dn.toLower();
    if (const auto it = stores_.constFind(key); it != stores_.constEnd())
        return *it;
    const auto found =
        directory_.readObject(platform::AdsPath::ldap(dn).toString(), {QStringLiteral("objectGUID"), QStringLiteral("cn")});
    if (!found)
        raise(found.status, QStringLiteral("The mailbox store ") + dn + QStringLiteral(" cannot be read"));
    // <store>, <storage group>, CN=InformationStore, <server>
    const QString storeDn = found.value.distinguishedName();
    const QString group = platform::parentDn(storeDn);
    // The server is two levels above the storage group, because the InformationStore container
    // lies between them.
    const QString server = platform::parentDn(platform::parentDn(group));
    DirectoryStore store;
    store.directoryId = found.value.guid().toUpper();
    store.name = found.value.firstString(QStringLiteral("cn"));
    store.mailDatabase = platform::rdnValue(platform::firstRdn(group)) + u'\\' + store.name;
    store.serverName = platform::rdnValue(platform::firstRdn(server));
    // Stored only after a successful read, so a failed lookup is tried again at the next call.
    stores_.insert(key, store);
    return store;
}

} // namespace mvx::demo
