/*
 * Gives a demo subscriber a directory object, reusing a free recipient with the same alias or else
 * making a new one in a fixed organisational unit. Construction reads the mail server and mailbox
 * store once, and the names taken from them go into the objects made later. Objects are identified
 * to the caller by their GUID in upper case. Directory failures are thrown as ComError with the
 * status code kept, apart from "already exists" answers that the code can work around.
 */
#include "tools/demoaccounts/DemoAccounts.h"

#include "platform/com/ComError.h"
#include "platform/directory/DirectoryText.h"
#include "servercomponents/subscriberdirectory/SubscriberDirectory.h"

namespace mvx::demo {

namespace {

using platform::ComError;
using platform::DirectoryAttribute;

// The subscriber type that gets a mailbox user; other types are treated as contacts.
constexpr int kExchange = 1;
constexpr qsizetype kAccountNameLimit = 20;  // sAMAccountName

[[noreturn]] void raise(const platform::DirectoryStatus& status, const QString& what)
{
    throw ComError(status.code, what + QStringLiteral(": ") + status.message());
}

QString ldapPath(const QString& dn)
{
    return platform::AdsPath::ldap(dn).toString();
}

DirectoryAttribute attribute(const char* name, const QString& value)
{
    return {QLatin1String(name), {value.toUtf8()}};
}

// The filter is left open on purpose: the caller adds its own conditions and the closing bracket.
// Mailbox users must have a homeMDB, so an account without a mailbox is not taken for one.
QString recipientFilter(int type)
{
    return type == kExchange ? QStringLiteral("(&(objectCategory=person)(objectClass=user)(homeMDB=*)")
                             : QStringLiteral("(&(objectClass=contact)");
}

} // namespace

// domainDn_ is computed from the member unitDn_, since the parameter has been moved from by then.
// The class must therefore declare unitDn_ before domainDn_.
DemoAccounts::DemoAccounts(platform::Directory& directory, QString unitDn, const QString& storeDn,
                           const QString& serverDn)
    : directory_(directory), unitDn_(std::move(unitDn)), domainDn_(platform::domainDnOf(unitDn_))
{
    // Both objects are read before anything is made, so a wrong server or store name stops the
    // set-up with nothing half done.
    const auto server = directory_.readObject(ldapPath(serverDn), {QStringLiteral("legacyExchangeDN")});
    if (!server)
        raise(server.status, QStringLiteral("The mail server ") + serverDn + QStringLiteral(" cannot be read"));
    const auto store = directory_.readObject(ldapPath(storeDn), {QStringLiteral("distinguishedName")});
    if (!store)
        raise(store.status, QStringLiteral("The mailbox store ") + storeDn + QStringLiteral(" cannot be read"));
    mailbox_.storeDn = store.value.distinguishedName();
    mailbox_.homeServerName = server.value.firstString(QStringLiteral("legacyExchangeDN"));
    // Keeps what precedes the first "/cn=": "/o=Org/ou=Site/cn=Configuration/cn=Servers/cn=MAIL1"
    // gives "/o=Org/ou=Site". A name without that part is kept whole.
    const qsizetype cut = mailbox_.homeServerName.indexOf(QLatin1String("/cn="), 0, Qt::CaseInsensitive);
    mailbox_.organisation = cut < 0 ? mailbox_.homeServerName : mailbox_.homeServerName.left(cut);
}

// False means the directory answered that the object is absent; when it cannot tell, this throws,
// so an outage is not mistaken for a missing object.
bool DemoAccounts::exists(const QString& directoryId)
{
    const auto found = directoryObjectExists(directory_, directoryId);
    if (!found)
        raise(found.status, QStringLiteral("The object ") + directoryId + QStringLiteral(" cannot be read"));
    return found.value;
}

// The returned id is not added to heldIds. The caller has to do that before the next subscriber,
// or two with the same alias could be given one object.
QString DemoAccounts::objectFor(const DemoSubscriber& subscriber, const QSet<QString>& heldIds)
{
    const QString found = findFree(subscriber, heldIds);
    return found.isEmpty() ? make(subscriber) : found;
}

// A domain started afresh has lost what an earlier set-up made, yet a recipient of the seed (or one
// left over from a set-up that stopped half-way) may still carry the subscriber's alias.
QString DemoAccounts::findFree(const DemoSubscriber& subscriber, const QSet<QString>& heldIds)
{
    if (subscriber.alias.isEmpty())
        return {};
    platform::DirectorySearch search;
    // The search covers the domain, not just the unit, because a matching recipient may live
    // elsewhere.
    search.basePath = ldapPath(domainDn_);
    // Completes the open filter; alias "jdoe" of a contact gives
    // (&(objectClass=contact)(mailNickname=jdoe)). Escaping keeps brackets or asterisks in an
    // alias from acting as filter syntax.
    search.filter = recipientFilter(subscriber.type) + QStringLiteral("(mailNickname=") +
                    platform::escapeFilterValue(subscriber.alias) + QStringLiteral("))");
    search.attributes = {QStringLiteral("objectGUID")};
    const auto found = directory_.search(search);
    if (!found)
        raise(found.status, QStringLiteral("The recipients named ") + subscriber.alias + QStringLiteral(" cannot be searched"));
    // Two recipients of one alias leave the choice open: a new object is made instead.
    if (found.value.size() != 1)
        return {};
    // heldIds is compared letter by letter, so its entries must be upper case as well. A recipient
    // already held counts as not found, and a new object is made.
    const QString id = found.value.first().guid().toUpper();
    return heldIds.contains(id) ? QString() : id;
}

QString DemoAccounts::make(const DemoSubscriber& subscriber)
{
    // The unit is the parent of the new object and must exist before the add.
    ensureUnit();
    const QString shown = subscriber.displayName.isEmpty() ? subscriber.alias : subscriber.displayName;
    QString cn = shown;
    platform::DirectoryStatus added = add(cn, subscriber, true);
    if (added.code == platform::dircode::AlreadyExists) {
        // Display names repeat among many subscribers; the alias tells them apart. The account name
        // may be the one taken, so the server picks one.
        cn = shown + QStringLiteral(" (") + subscriber.alias + u')';
        // "John Smith" is tried again as "John Smith (jsmith)". There is no third try: if this
        // name is taken too, the error is raised below.
        added = add(cn, subscriber, false);
    }
    const QString dn = QStringLiteral("CN=") + platform::escapeDnValue(cn) + u',' + unitDn_;
    if (!added)
        raise(added, QStringLiteral("The object ") + dn + QStringLiteral(" cannot be made"));
    // The add returns only a status, while the GUID is assigned by the directory, so the object is
    // read back under the name that finally succeeded.
    const auto made = directory_.readObject(ldapPath(dn), {QStringLiteral("objectGUID")});
    if (!made)
        raise(made.status, QStringLiteral("The object ") + dn + QStringLiteral(" cannot be read"));
    return made.value.guid().toUpper();
}

void DemoAccounts::ensureUnit()
{
    if (unitThere_)
        return;
    const platform::DirectoryStatus added =
        directory_.addObject(ldapPath(unitDn_), {attribute("objectClass", QStringLiteral("organizationalUnit"))});
    // A unit left by an earlier run is as good as a new one. The flag is set only after this
    // check, so a failed attempt is repeated on the next call.
    if (!added && added.code != platform::dircode::AlreadyExists)
        raise(added, QStringLiteral("The unit ") + unitDn_ + QStringLiteral(" cannot be made"));
    unitThere_ = true;
}

platform::DirectoryStatus DemoAccounts::add(const QString& cn, const DemoSubscriber& s, bool withAccountName)
{
    const bool exchange = s.type == kExchange;
    // Mailbox users get an address in the domain itself, DC=corp,DC=example becoming corp.example;
    // contacts stand for people outside it.
    const QString mailDomain =
        exchange ? platform::dnsNameOfDomainDn(domainDn_) : QStringLiteral("partner.example");
    const QString mail = s.alias + u'@' + mailDomain;
    // The upper-case SMTP: prefix marks the primary address, which is why it carries the same
    // value as mail.
    QList<DirectoryAttribute> attributes{
        attribute("objectClass", exchange ? QStringLiteral("user") : QStringLiteral("contact")),
        attribute("displayName", s.displayName.isEmpty() ? s.alias : s.displayName),
        attribute("mailNickname", s.alias),
        attribute("mail", mail),
        attribute("proxyAddresses", QStringLiteral("SMTP:") + mail),
        attribute("legacyExchangeDN", mailbox_.organisation + QStringLiteral("/cn=Recipients/cn=") + s.alias),
    };
    // Empty names are left out, since a directory attribute cannot hold an empty value.
    if (!s.firstName.isEmpty())
        attributes << attribute("givenName", s.firstName);
    if (!s.lastName.isEmpty())
        attributes << attribute("sn", s.lastName);
    if (exchange) {
        // homeMDB is also what recipientFilter looks for, so a user made here can be found again
        // by a later run.
        attributes << attribute("userPrincipalName", mail) << attribute("homeMDB", mailbox_.storeDn)
                   << attribute("msExchHomeServerName", mailbox_.homeServerName);
        // A longer alias is not cut, which could make two accounts collide; the attribute is
        // simply left out.
        if (withAccountName && s.alias.size() <= kAccountNameLimit)
            attributes << attribute("sAMAccountName", s.alias);
    }
    // Escaping keeps a comma in a display name, as in "Smith, John", from splitting the path into
    // two parts.
    return directory_.addObject(ldapPath(QStringLiteral("CN=") + platform::escapeDnValue(cn) + u',' + unitDn_),
                                attributes);
}

} // namespace mvx::demo
