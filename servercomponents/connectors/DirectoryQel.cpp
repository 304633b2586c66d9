/*
 * Serves mail users and home server names from directory searches through the IQel interfaces. The
 * connector and the user lists it hands out share one State, so a server or domain name set after
 * GetNonImportedUsers still counts when the list is read. First runs the search and filters out
 * existing subscribers and, for Exchange55, users of other servers; Next then steps through the
 * stored result. Directory failures reach the caller as ComError.
 */
#include "servercomponents/connectors/DirectoryQel.h"

#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"

#include <QHash>
#include <QStringList>

namespace mvx {

using platform::ComError;
using platform::ComValue;

namespace {

// Persons with a mail nickname and a home mailbox store: the mail users.
const QString kMailUserFilter = QStringLiteral("(&(objectCategory=person)(mailNickname=*)(homeMDB=*))");
const QString kHomeServerAttribute = QStringLiteral("msExchHomeServerName");

// One table drives three things: the attributes a search asks for, the values copied into a user,
// and the tags that Get accepts as known. A property added here is covered in all three.
const struct {
    qint32 tag;
    const char* attribute;
} kTagAttributes[] = {
    {qeltag::Alias, "mailNickname"},        {qeltag::DisplayName, "displayName"},
    {qeltag::GivenName, "givenName"},       {qeltag::Surname, "sn"},
    {qeltag::Telephone, "telephoneNumber"}, {qeltag::MailboxDN, "legacyExchangeDN"},
};

QStringList userAttributes()
{
    // These two have no row in the table: the GUID supplies the directory id, and the home server
    // name is needed only for filtering.
    QStringList attributes{QStringLiteral("objectGUID"), kHomeServerAttribute};
    for (const auto& t : kTagAttributes)
        attributes << QLatin1String(t.attribute);
    return attributes;
}

[[noreturn]] void raise(const platform::DirectoryStatus& status)
{
    throw ComError(status.code, status.message());
}

// Holds copies of the values read by the search, so Get does not go back to the directory.
class User : public IQelUser {
public:
    explicit User(QHash<qint32, QString> values) : values_(std::move(values)) {}

    ComValue Get(qint32 tag) override
    {
        // DirectoryId is named separately because it is not in the table. An empty text is
        // returned as an empty value, the same as a property the user lacks.
        if (tag == qeltag::DirectoryId || values_.contains(tag))
            return values_.value(tag).isEmpty() ? ComValue() : ComValue(values_.value(tag));
        for (const auto& t : kTagAttributes) {
            if (t.tag == tag)
                return ComValue();  // a known property the user lacks
        }
        throw ComError(platform::comcode::InvalidArg,
                       QStringLiteral("Unknown property tag 0x") + QString::number(quint32(tag), 16).toUpper());
    }

private:
    QHash<qint32, QString> values_;
};

} // namespace

QString homeServerOf(const QString& homeServerName)
{
    // The name after the last "/cn=" is the server: "/o=Org/cn=Servers/cn=MAIL1" gives MAIL1. The
    // 4 skips "/cn=" itself, and a text without it is returned whole.
    const qsizetype p = homeServerName.lastIndexOf(QLatin1String("/cn="), -1, Qt::CaseInsensitive);
    return p < 0 ? homeServerName : homeServerName.mid(p + 4);
}

// Owned jointly by the connector and its lists, so a list stays usable after the connector is
// gone.
struct DirectoryQel::State {
    Kind kind;
    platform::Directory* directory;
    SubscriberIds ids;
    QString serverName;
    QString domainName;

    // A null pointer selects the platform's directory, looked up at each call.
    platform::Directory& dir() const { return directory ? *directory : platform::directory(); }
    QString domainBase() const;
};

class DirectoryQel::Users : public IQelUsers {
public:
    explicit Users(std::shared_ptr<State> owner) : owner_(std::move(owner)) {}

    std::shared_ptr<IQelUser> First() override
    {
        // Each call searches anew. If read throws, the earlier list and position stay as they
        // were.
        users_ = read();
        next_ = 0;
        // Must be set before Next is called, or the two methods would call each other without end.
        read_ = true;
        return Next();
    }

    std::shared_ptr<IQelUser> Next() override
    {
        // A caller that starts with Next gets the first user, as if it had called First.
        if (!read_)
            return First();
        if (next_ >= users_.size())
            return nullptr;
        return users_.at(next_++);
    }

private:
    QList<std::shared_ptr<IQelUser>> read()
    {
        const bool byServer = owner_->kind == Kind::Exchange55;
        const QString server = owner_->serverName;
        if (byServer && server.trimmed().isEmpty())
            return {};  // no server chosen: no users

        platform::DirectorySearch search;
        search.basePath = platform::AdsPath::ldap(owner_->domainBase()).toString();
        search.filter = kMailUserFilter;
        search.attributes = userAttributes();
        auto found = owner_->dir().search(search);
        if (!found)
            raise(found.status);

        // Fetched once per reading, after the search has succeeded. The ids must be in upper case,
        // because the GUIDs are converted to upper case before the lookup.
        const QSet<QString> subscribers = owner_->ids();
        QList<std::shared_ptr<IQelUser>> users;
        for (const platform::DirectoryEntry& entry : found.value) {
            const QString guid = entry.guid().toUpper();
            // An entry without a GUID could not be identified later, so it is left out along with
            // the subscribers.
            if (guid.isEmpty() || subscribers.contains(guid))
                continue;
            if (byServer &&
                homeServerOf(entry.firstString(kHomeServerAttribute)).compare(server, Qt::CaseInsensitive) != 0)
                continue;
            QHash<qint32, QString> values;
            values.insert(qeltag::DirectoryId, entry.guid());
            for (const auto& t : kTagAttributes) {
                // An absent attribute gets no entry, which Get later reports as an empty value.
                if (entry.has(QLatin1String(t.attribute)))
                    values.insert(t.tag, entry.firstString(QLatin1String(t.attribute)));
            }
            users.append(std::make_shared<User>(std::move(values)));
        }
        return users;
    }

    std::shared_ptr<State> owner_;
    QList<std::shared_ptr<IQelUser>> users_;
    qsizetype next_ = 0;
    bool read_ = false;
};

// An empty ids function is replaced by the lookup in the server database.
DirectoryQel::DirectoryQel(Kind kind, platform::Directory* directory, SubscriberIds ids)
    : state_(std::make_shared<State>(
          State{kind, directory, ids ? std::move(ids) : serverDatabaseSubscriberIds(), QString(), QString()}))
{
}

DirectoryQel::Kind DirectoryQel::kind() const { return state_->kind; }
QString DirectoryQel::ServerName() const { return state_->serverName; }
void DirectoryQel::setServerName(const QString& name) { state_->serverName = name; }
QString DirectoryQel::DomainName() const { return state_->domainName; }
void DirectoryQel::setDomainName(const QString& name) { state_->domainName = name; }

QString DirectoryQel::State::domainBase() const
{
    // A set domain name is turned into a DN label by label: "corp.example.com" gives
    // "DC=corp,DC=example,DC=com". A blank one falls back to the directory's default naming
    // context. An empty label, as in "corp..com" or after a trailing dot, raises InvalidArg.
    const QString domain = domainName.trimmed();
    if (domain.isEmpty()) {
        auto root = dir().rootDse();
        if (!root)
            raise(root.status);
        if (root.value.defaultNamingContext.isEmpty())
            throw ComError(platform::comcode::Fail, QStringLiteral("The directory names no default naming context"));
        return root.value.defaultNamingContext;
    }
    QStringList rdns;
    for (const QString& label : domain.split(u'.')) {
        if (label.isEmpty())
            throw ComError(platform::comcode::InvalidArg, QStringLiteral("Not a domain name: ") + domain);
        rdns << QStringLiteral("DC=") + platform::escapeDnValue(label);
    }
    return rdns.join(u',');
}

std::shared_ptr<IQelUsers> DirectoryQel::GetNonImportedUsers()
{
    // The list reads ServerName when it is walked.
    return std::make_shared<Users>(state_);
}

ComValue DirectoryQel::EnumerateExistingServers()
{
    platform::DirectorySearch search;
    search.basePath = platform::AdsPath::ldap(state_->domainBase()).toString();
    // Requiring the home server attribute here spares fetching users that could not contribute a
    // server.
    search.filter = QStringLiteral("(&(objectCategory=person)(mailNickname=*)(homeMDB=*)(msExchHomeServerName=*))");
    search.attributes = {kHomeServerAttribute};
    auto found = state_->dir().search(search);
    if (!found)
        raise(found.status);
    QStringList servers;
    QSet<QString> seen;
    for (const platform::DirectoryEntry& entry : found.value) {
        const QString server = homeServerOf(entry.firstString(kHomeServerAttribute)).trimmed();
        // Names that differ only in letter case count as one server, and the spelling met first is
        // kept: MAIL1 followed by mail1 lists MAIL1.
        if (server.isEmpty() || seen.contains(server.toUpper()))
            continue;
        seen.insert(server.toUpper());
        servers << server;
    }
    servers.sort(Qt::CaseInsensitive);
    return ComValue::textArray(servers);
}

void registerDirectoryConnectors(platform::ComponentRegistry& registry)
{
    // The two classes differ only in the Kind they pass, and each creation yields a connector with
    // its own State.
    registry.registerClass(QString::fromLatin1(kQelADProgId), QString(), [] {
        return std::make_shared<DirectoryQel>(DirectoryQel::Kind::ActiveDirectory);
    });
    registry.registerClass(QString::fromLatin1(kQelEx55ProgId), QString(), [] {
        return std::make_shared<DirectoryQel>(DirectoryQel::Kind::Exchange55);
    });
}

} // namespace mvx
