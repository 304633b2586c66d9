/*
 * Runs directory reads and writes for callers that name objects by path text. resolve() turns a
 * path into an open connection and a base DN, and the searches, reads and changes go through it.
 * Above that, search() carries the single-object reads, which in turn serve the lookups of the
 * bound account, its groups and its down-level name. Connections, root entries and the bound token
 * are cached in the object, and disconnect() drops them together. Failures come back as a
 * DirectoryStatus inside the result, so test a result before using its value.
 */
#include "platform/directory/Directory.h"

#include <atomic>

#include "platform/directory/DirectoryText.h"
#include "platform/security/Sid.h"

namespace platform {

namespace {

// Tells SIDs of the form S-1-5-32-x, such as S-1-5-32-544, from those of a domain. Two
// sub-authorities are required, so S-1-5-32, the built-in domain itself, does not count.
bool isBuiltinSid(const QByteArray& bytes)
{
    const std::optional<Sid> sid = Sid::fromBytes(bytes);
    return sid && sid->authority() == Sid::NtAuthority && sid->subAuthorities().size() >= 2 &&
           sid->subAuthorities().front() == 32;
}

// Leaves out AdsPath, which is no attribute of the server. An empty request stays empty, which in
// LDAP asks for all user attributes; that is why a list emptied by the filter must be told apart
// from it below and gets "1.1", LDAP's way to ask for no attributes.
QStringList serverAttributes(const QStringList& requested)
{
    QStringList out;
    for (const QString& a : requested) {
        if (a.compare(QLatin1String("AdsPath"), Qt::CaseInsensitive) != 0)
            out << a;
    }
    // Only computed columns asked for: the server still has to say which objects match.
    if (out.isEmpty() && !requested.isEmpty())
        out << QStringLiteral("1.1");
    return out;
}

} // namespace

namespace {
// Shared by all Directory objects, so no two of them, and no two periods between disconnects of
// one, get the same number. The atomic increment keeps that true across threads. The first number
// given out is 1.
std::atomic<quint64> g_lastSession{0};
} // namespace

Directory::Directory(DirectorySettings settings) : settings_(std::move(settings)), session_(++g_lastSession) {}

Directory::~Directory() = default;

// Ends the session: the next request opens a new connection and reads the root entry and the token
// again. Pointers obtained from connectionFor() must not be used after this, because the map that
// kept their connections alive is emptied. The new session number marks the change.
void Directory::disconnect()
{
    connections_.clear();
    rootDses_.clear();
    boundToken_.reset();
    session_ = ++g_lastSession;
}

// Returns the cached connection for the host and port, or opens one. The pointer is borrowed:
// connections_ holds the ownership, so the caller must not delete it.
DirectoryResult<LdapConnection*> Directory::connectionFor(const AdsPath& path)
{
    const QString host = path.hasServer() ? path.host() : settings_.server;
    if (host.trimmed().isEmpty()) {
        // Why there is none: the settings that could not be read, or the Server setting left empty.
        if (DirectoryStatus unusable = settings_.validate(); !unusable)
            return unusable;
        return DirectoryStatus::failure(dircode::BadConfiguration, QStringLiteral("no directory server is set"));
    }
    int port = path.port();
    if (port <= 0)
        port = path.isGlobalCatalog() ? settings_.globalCatalogPort() : settings_.ldapPort();
    // Keyed by the effective host and port, after the defaults are filled in, so a path that names
    // the configured server shares its connection with a path that names none. Lower case makes
    // "DC1" and "dc1" the same entry, "dc1|389".
    const QString key = host.toLower() + QLatin1Char('|') + QString::number(port);
    auto it = connections_.find(key);
    if (it != connections_.end() && !it.value()->isBroken())
        return it.value().get();
    // A broken connection is removed before the new one is tried. If opening fails, nothing is
    // left in the map and the next call tries again.
    if (it != connections_.end())
        connections_.erase(it);
    DirectoryResult<std::unique_ptr<LdapConnection>> opened = LdapConnection::open(settings_, host, port);
    if (!opened)
        return opened.status;
    std::shared_ptr<LdapConnection> conn(std::move(opened.value));
    connections_.insert(key, conn);
    return conn.get();
}

// Gives the DN an operation works on. Empty is a valid answer here, not an error: it stands for
// the root entry, or for the whole forest on a global catalog path without DN. A GUID binding
// passes through as its "<GUID=...>" text.
DirectoryResult<QString> Directory::baseDnOf(const AdsPath& path)
{
    if (path.isRootDse() || (path.dn().isEmpty() && path.isGlobalCatalog()))
        return QString();
    if (!path.dn().isEmpty())
        return path.dn();
    // Leads back into this method by way of readObject(), search() and resolve(), but with a
    // rootDSE path, which the first test answers at once, so the recursion ends there.
    DirectoryResult<RootDse> root = rootDse(path.host(), path.port());
    if (!root)
        return root.status;
    if (root.value.defaultNamingContext.isEmpty())
        return DirectoryStatus::failure(dircode::NoSuchObject, QStringLiteral("the server names no default naming context"));
    return root.value.defaultNamingContext;
}

// The common first step of searches and changes. A path that does not parse fails with BadPathname
// before any connection is opened.
DirectoryResult<Directory::Target> Directory::resolve(const QString& path)
{
    const std::optional<AdsPath> parsed = AdsPath::parse(path);
    if (!parsed)
        return DirectoryStatus::failure(dircode::BadPathname, path);
    DirectoryResult<LdapConnection*> conn = connectionFor(*parsed);
    if (!conn)
        return conn.status;
    DirectoryResult<QString> base = baseDnOf(*parsed);
    if (!base)
        return base.status;
    return Target{conn.value, base.value, *parsed};
}

DirectoryResult<QList<DirectoryEntry>> Directory::search(const DirectorySearch& request)
{
    DirectoryResult<Target> target = resolve(request.basePath);
    if (!target)
        return target.status;
    LdapSearch s;
    s.baseDn = target.value.baseDn;
    // The root entry can be read only by a base search, so the requested scope is overridden.
    s.scope = target.value.path.isRootDse() ? SearchScope::Base : request.scope;
    s.filter = request.filter;
    s.attributes = serverAttributes(request.attributes);
    s.pageSize = request.pageSize;
    s.sizeLimit = request.sizeLimit;
    // A negative value means the caller wants no control sent; 0 and above are passed on.
    if (request.sdFlags >= 0)
        s.controls << sdFlagsControl(request.sdFlags);
    DirectoryResult<QList<DirectoryEntry>> found = target.value.connection->search(s, target.value.path);
    // Entries are dropped after the server has applied sizeLimit, so a limited search can return
    // fewer entries than the limit although more would match.
    if (found)
        dropOutOfScope(found.value, target.value, s.scope);
    return found;
}

void Directory::dropOutOfScope(QList<DirectoryEntry>& entries, const Target& target, SearchScope scope)
{
    // Samba's global catalog answers a one-level search of the domain with the children of the
    // configuration partition too. A GUID binding or the forest root names no DN to compare with.
    if (target.path.isRootDse() || target.path.isGuidBinding() || target.baseDn.isEmpty())
        return;
    // For a one-level search of DC=a,DC=b, the entry CN=x,DC=a,DC=b stays, while
    // CN=Sites,CN=Configuration,DC=a,DC=b goes because its parent is another object. The scope
    // used is the one actually sent, not the one requested.
    entries.removeIf([&](const DirectoryEntry& e) {
        const QString& dn = e.distinguishedName();
        switch (scope) {
        case SearchScope::Base: return !sameDn(dn, target.baseDn);
        case SearchScope::OneLevel: return !dnIsChildOf(dn, target.baseDn);
        case SearchScope::Subtree: return !dnWithin(dn, target.baseDn);
        }
        return false;
    });
}

// A base search for one object. The server may answer successfully with no entry, and that is
// turned into NoSuchObject here, so callers can rely on an entry whenever the result is good.
DirectoryResult<DirectoryEntry> Directory::readObject(const QString& path, const QStringList& attributes, int sdFlags)
{
    DirectorySearch request;
    request.basePath = path;
    request.scope = SearchScope::Base;
    request.attributes = attributes;
    request.sdFlags = sdFlags;
    DirectoryResult<QList<DirectoryEntry>> found = search(request);
    if (!found)
        return found.status;
    if (found.value.isEmpty())
        return DirectoryStatus::failure(dircode::NoSuchObject, path);
    return found.value.first();
}

DirectoryResult<RootDse> Directory::rootDse(const QString& host, int port)
{
    const AdsPath path = AdsPath::rootDse(host, port);
    // The defaults are filled in as for a connection, so a call without arguments and one that
    // names the configured server share one entry.
    const QString key = (host.isEmpty() ? settings_.server : host).toLower() + QLatin1Char('|') +
                        QString::number(port > 0 ? port : settings_.ldapPort());
    if (auto it = rootDses_.constFind(key); it != rootDses_.constEnd())
        return it.value();
    // The naming contexts are listed beside "*" because "*" covers user attributes only; a server
    // that treats these as operational returns them only when they are named.
    DirectoryResult<DirectoryEntry> entry = readObject(
        path.toString(),
        {QStringLiteral("*"), QStringLiteral("defaultNamingContext"), QStringLiteral("configurationNamingContext"),
         QStringLiteral("rootDomainNamingContext"), QStringLiteral("schemaNamingContext"), QStringLiteral("dnsHostName"),
         QStringLiteral("namingContexts")});
    if (!entry)
        return entry.status;
    RootDse root;
    root.entry = entry.value;
    root.defaultNamingContext = entry.value.firstString(QStringLiteral("defaultNamingContext"));
    root.configurationNamingContext = entry.value.firstString(QStringLiteral("configurationNamingContext"));
    root.rootDomainNamingContext = entry.value.firstString(QStringLiteral("rootDomainNamingContext"));
    root.schemaNamingContext = entry.value.firstString(QStringLiteral("schemaNamingContext"));
    root.dnsHostName = entry.value.firstString(QStringLiteral("dnsHostName"));
    root.namingContexts = entry.value.strings(QStringLiteral("namingContexts"));
    // Only a successful read is stored. It then answers for this server until disconnect().
    rootDses_.insert(key, root);
    return root;
}

DirectoryStatus Directory::modify(const QString& path, const QList<LdapModification>& changes,
                                  const QList<LdapControl>& controls)
{
    DirectoryResult<Target> target = resolve(path);
    if (!target)
        return target.status;
    // Empty only for rootDSE and for a global catalog path without DN. An LDAP path without DN
    // does not stop here: it has already become the default naming context, so the change would go
    // to the domain object itself.
    if (target.value.baseDn.isEmpty())
        return DirectoryStatus::failure(dircode::BadPathname, path);
    return target.value.connection->modify(target.value.baseDn, changes, controls);
}

// The path names the new object itself, not the container it goes into.
DirectoryStatus Directory::addObject(const QString& path, const QList<DirectoryAttribute>& attributes)
{
    DirectoryResult<Target> target = resolve(path);
    if (!target)
        return target.status;
    if (target.value.baseDn.isEmpty())
        return DirectoryStatus::failure(dircode::BadPathname, path);
    return target.value.connection->add(target.value.baseDn, attributes);
}

DirectoryStatus Directory::deleteObject(const QString& path, bool subtree)
{
    DirectoryResult<Target> target = resolve(path);
    if (!target)
        return target.status;
    if (target.value.baseDn.isEmpty())
        return DirectoryStatus::failure(dircode::BadPathname, path);
    QList<LdapControl> controls;
    // An LDAP delete removes only an entry without children. The control asks the server to remove
    // everything below the object in the same request; without it, deleting a container that still
    // has children fails.
    if (subtree)
        controls << LdapControl{kTreeDeleteControlOid, {}, true};
    return target.value.connection->remove(target.value.baseDn, controls);
}

DirectoryResult<QByteArray> Directory::readSecurityDescriptor(const QString& path, int sdFlags)
{
    DirectoryResult<DirectoryEntry> entry = readObject(path, {QStringLiteral("nTSecurityDescriptor")}, sdFlags);
    if (!entry)
        return entry.status;
    // The object was found, but its descriptor was not. Active Directory silently leaves out
    // attributes the reader may not see, so this is reported as a lack of rights rather than as a
    // missing object.
    if (!entry.value.has(QStringLiteral("nTSecurityDescriptor")))
        return DirectoryStatus::failure(dircode::AccessDenied, QStringLiteral("no security descriptor was returned"));
    return entry.value.firstValue(QStringLiteral("nTSecurityDescriptor"));
}

DirectoryStatus Directory::writeSecurityDescriptor(const QString& path, const QByteArray& descriptor, int sdFlags)
{
    // Stops an empty value before it can replace the stored descriptor.
    if (descriptor.isEmpty())
        return DirectoryStatus::failure(dircode::InvalidArg, QStringLiteral("empty security descriptor"));
    LdapModification change{LdapModification::Op::Replace, QStringLiteral("nTSecurityDescriptor"), {descriptor}};
    // The flags tell the server which parts of the descriptor (owner, group, DACL, SACL) the new
    // bytes replace; the other parts keep their stored value.
    return modify(path, {change}, {sdFlagsControl(sdFlags)});
}

DirectoryResult<QString> Directory::findByName(const QString& filter)
{
    DirectoryResult<RootDse> root = rootDse();
    if (!root)
        return root.status;
    DirectorySearch request;
    request.basePath = AdsPath::ldap(root.value.defaultNamingContext).toString();
    request.filter = filter;
    request.attributes = {QStringLiteral("distinguishedName")};
    DirectoryResult<QList<DirectoryEntry>> found = search(request);
    if (!found)
        return found.status;
    // Exactly one match is required. Two accounts that fit the filter fail just as none does, so
    // an ambiguous name is not settled by taking the first.
    if (found.value.size() != 1)
        return DirectoryStatus::failure(dircode::NoSuchObject, QStringLiteral("the bound account was not found"));
    return found.value.first().distinguishedName();
}

// Finds out who the server thinks is bound, in three steps: ask the server, or fall back on the
// name used for the bind; turn that name into a DN, by a search if it is not one already; then
// read the SID and account name from that object. It works on the connection of the configured
// server.
DirectoryResult<BoundIdentity> Directory::boundIdentity()
{
    DirectoryResult<LdapConnection*> conn = connectionFor(AdsPath());
    if (!conn)
        return conn.status;
    QString dn;
    QString account;
    DirectoryResult<QString> who = conn.value->whoAmI();
    // The answer is a DN after "dn:" or a name after "u:". A failed request, or an empty answer as
    // for an anonymous bind, falls through to the name the connection was bound with.
    if (who && who.value.startsWith(QLatin1String("dn:")))
        dn = who.value.mid(3);
    else if (who && who.value.startsWith(QLatin1String("u:")))
        account = who.value.mid(2);
    else
        account = conn.value->boundName();
    // A bind name may itself be a DN; the '=' gives it away and saves the search.
    if (dn.isEmpty() && account.contains(QLatin1Char('=')))
        dn = account;
    if (dn.isEmpty()) {
        QString filter;
        if (const qsizetype slash = account.indexOf(QLatin1Char('\\')); slash >= 0) {
            // Only the part after the backslash is searched: "DOM\ann" looks for sAMAccountName
            // "ann" in the default domain. The name is escaped because characters such as '*' or
            // '(' have a meaning in a filter.
            filter = QStringLiteral("(sAMAccountName=%1)").arg(escapeFilterValue(account.mid(slash + 1)));
        } else if (const qsizetype at = account.indexOf(QLatin1Char('@')); at > 0) {
            // A user principal name, or a Kerberos principal whose realm is the domain in capitals.
            filter = QStringLiteral("(|(userPrincipalName=%1)(sAMAccountName=%2))")
                         .arg(escapeFilterValue(account), escapeFilterValue(account.left(at)));
        } else if (!account.isEmpty()) {
            filter = QStringLiteral("(sAMAccountName=%1)").arg(escapeFilterValue(account));
        } else {
            return DirectoryStatus::failure(dircode::Fail, QStringLiteral("the bound account is not known"));
        }
        DirectoryResult<QString> found = findByName(filter);
        if (!found)
            return found.status;
        dn = found.value;
    }
    DirectoryResult<DirectoryEntry> entry = readObject(
        AdsPath::ldap(dn).toString(), {QStringLiteral("objectSid"), QStringLiteral("sAMAccountName")});
    if (!entry)
        return entry.status;
    BoundIdentity id;
    id.distinguishedName = entry.value.distinguishedName();
    id.samAccountName = entry.value.firstString(QStringLiteral("sAMAccountName"));
    id.sid = entry.value.firstValue(QStringLiteral("objectSid"));
    // Without a SID the identity is of no use to callers that match it against a security
    // descriptor, so it counts as a failure.
    if (id.sid.isEmpty())
        return DirectoryStatus::failure(dircode::PropertyNotFound, QStringLiteral("objectSid"));
    return id;
}

// Tries the sources from best to weakest: the server's own "u:DOMAIN\name" answer, a lookup by
// SID, and last the name used for the bind.
DirectoryResult<QString> Directory::boundAccountName()
{
    DirectoryResult<LdapConnection*> conn = connectionFor(AdsPath());
    if (!conn) {
        // With no connection, a simple bind still has a configured user to show. That name is
        // unconfirmed: the server has not accepted it.
        if (settings_.bindMode == DirectoryBindMode::Simple && !settings_.bindUser.isEmpty())
            return settings_.bindUser;
        return conn.status;
    }
    DirectoryResult<QString> who = conn.value->whoAmI();
    if (who && who.value.startsWith(QLatin1String("u:")) && who.value.contains(QLatin1Char('\\')))
        return who.value.mid(2);
    // The server names the account otherwise (a DN, a principal): its down-level name is looked up.
    if (DirectoryResult<BoundIdentity> identity = boundIdentity()) {
        if (DirectoryResult<QString> name = nt4AccountName(identity.value.sid))
            return name.value;
    }
    // A failed lookup above is not reported; it ends here with the bind name, in whatever form
    // that was given.
    if (!conn.value->boundName().isEmpty())
        return conn.value->boundName();
    return DirectoryStatus::failure(dircode::Fail, QStringLiteral("the bound account is not known"));
}

DirectoryResult<QList<QByteArray>> Directory::tokenGroups(const QString& userDn)
{
    // A constructed attribute: the server computes it on a base search only.
    DirectoryResult<DirectoryEntry> entry = readObject(AdsPath::ldap(userDn).toString(), {QStringLiteral("tokenGroups")});
    if (!entry)
        return entry.status;
    // Each value is a binary SID. The list includes groups reached through other groups, so
    // callers need not follow memberships themselves.
    return entry.value.values(QStringLiteral("tokenGroups"));
}

DirectoryResult<BoundToken> Directory::boundToken()
{
    // Once built, the token is kept until disconnect(), so a change of group membership does not
    // show before then. Failures are not kept.
    if (boundToken_)
        return *boundToken_;
    DirectoryResult<BoundIdentity> identity = boundIdentity();
    if (!identity)
        return identity.status;
    DirectoryResult<QList<QByteArray>> groups = tokenGroups(identity.value.distinguishedName);
    if (!groups)
        return groups.status;
    boundToken_ = BoundToken{identity.value, groups.value};
    return *boundToken_;
}

DirectoryResult<QString> Directory::netbiosNameOfDomain(const QString& domainDn)
{
    const QString key = domainDn.toLower();
    if (auto it = netbiosNames_.constFind(key); it != netbiosNames_.constEnd())
        return it.value();
    DirectoryResult<RootDse> root = rootDse();
    if (!root)
        return root.status;
    DirectorySearch request;
    // The configuration partition holds one crossRef object per naming context under
    // CN=Partitions. The one whose nCName is the domain's DN carries the NetBIOS name.
    request.basePath = AdsPath::ldap(QStringLiteral("CN=Partitions,") + root.value.configurationNamingContext).toString();
    request.scope = SearchScope::OneLevel;
    request.filter = QStringLiteral("(&(objectClass=crossRef)(nCName=%1))").arg(escapeFilterValue(domainDn));
    request.attributes = {QStringLiteral("nETBIOSName")};
    DirectoryResult<QList<DirectoryEntry>> found = search(request);
    if (!found)
        return found.status;
    if (found.value.isEmpty() || !found.value.first().has(QStringLiteral("nETBIOSName")))
        return DirectoryStatus::failure(dircode::NoSuchObject, QStringLiteral("no NetBIOS name for ") + domainDn);
    const QString name = found.value.first().firstString(QStringLiteral("nETBIOSName"));
    netbiosNames_.insert(key, name);
    return name;
}

// Builds the "DOMAIN\name" form in two lookups: the account by its SID, then the NetBIOS name of
// the domain its DN lies in. The second is cached per domain, so naming many accounts of one
// domain costs one search each after the first.
DirectoryResult<QString> Directory::nt4AccountName(const QByteArray& sid)
{
    if (!Sid::fromBytes(sid))
        return DirectoryStatus::failure(dircode::InvalidArg, QStringLiteral("not a SID"));
    DirectoryResult<RootDse> root = rootDse();
    if (!root)
        return root.status;
    DirectorySearch request;
    request.basePath = AdsPath::ldap(root.value.defaultNamingContext).toString();
    // The SID is binary, so its bytes are escaped one by one for the filter instead of being sent
    // as "S-1-..." text.
    request.filter = QStringLiteral("(objectSid=%1)").arg(escapeFilterBytes(sid));
    request.attributes = {QStringLiteral("sAMAccountName")};
    DirectoryResult<QList<DirectoryEntry>> found = search(request);
    if (!found)
        return found.status;
    if (found.value.isEmpty())
        return DirectoryStatus::failure(dircode::NoSuchObject, QStringLiteral("no account has that SID"));
    const DirectoryEntry& entry = found.value.first();
    QString domain;
    if (isBuiltinSid(sid)) {
        // Built-in groups are stored inside the domain, so the lookup below would name them after
        // it. S-1-5-32-544 must come out under BUILTIN instead.
        domain = QStringLiteral("BUILTIN");
    } else {
        DirectoryResult<QString> netbios = netbiosNameOfDomain(domainDnOf(entry.distinguishedName()));
        if (!netbios)
            return netbios.status;
        domain = netbios.value;
    }
    return domain + QLatin1Char('\\') + entry.firstString(QStringLiteral("sAMAccountName"));
}

namespace {
// Not owned: whoever sets it must keep the object alive, and set nullptr before destroying it.
Directory* g_override = nullptr;
} // namespace

Directory& directory()
{
    if (g_override)
        return *g_override;
    // Created on the first call that finds no override, and the settings are loaded only then.
    // Later changes to the stored settings do not reach this instance.
    static Directory instance(loadDirectorySettings());
    return instance;
}

void setDirectory(Directory* directory)
{
    // Affects later calls of directory() only; a reference obtained earlier still points to the
    // previous object.
    g_override = directory;
}

} // namespace platform
