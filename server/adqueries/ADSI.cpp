/*
 * Searches Active Directory for domains, mailbox users and containers, and gives the results as a
 * domain list or as recordsets. Each query builds an ADCommand, which carries an SQL-like text for
 * the log and an LDAP filter for the search itself, and execute runs it. The connection is a
 * shared open flag: openADConnection must succeed first, or execute throws. The queries catch that
 * AppError, log it and return an empty result instead of passing it on.
 */
#include "server/adqueries/ADSI.h"

#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryRecordset.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/log/ErrorLimit.h"
#include "support/log/Log.h"

namespace mvx {

namespace {

QString procTag(const char* name)
{
    return QStringLiteral("[ADSI]") + QLatin1String(name);
}

// The provider's "operation is not allowed when the object is closed".
constexpr qint32 kObjectClosed = 3704;
const QString kObjectClosedText = QStringLiteral("Operation is not allowed when the object is closed.");
// The scripting dictionary's answer to a key it holds already.
constexpr qint32 kKeyExists = 457;
const QString kKeyExistsText = QStringLiteral("This key is already associated with an element of this collection");
// A Null where a text was needed.
constexpr qint32 kInvalidUseOfNull = 94;
const QString kInvalidUseOfNullText = QStringLiteral("Invalid use of Null");

const QString kProvider = QStringLiteral("ADsDSOObject");
const QString kConnectionString = QStringLiteral("Active Directory Provider");

// Stands for a connection without holding one: the real directory connections belong to
// platform::directory(), and open only decides whether execute may use them.
struct ADConnection {
    bool open = false;
    QString provider;
};

ADConnection& cnAD()
{
    static ADConnection connection;
    return connection;
}

// True when the path names one object below which to search: never an empty path, the root entry,
// or a path without a DN ("GC://" alone is the whole forest, "LDAP://host" a whole domain).
bool namesAnObject(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const std::optional<platform::AdsPath> parsed = platform::AdsPath::parse(path);
    if (!parsed)
        return true;  // the directory layer reports the bad path itself
    // A path bound by GUID names one object even when its DN is empty, so it is let through.
    return !parsed->isRootDse() && (!parsed->dn().isEmpty() || parsed->isGuidBinding());
}

platform::Recordset execute(const ADCommand& command)
{
    if (!cnAD().open)
        throw AppError(kObjectClosed, kObjectClosedText);
    if (!namesAnObject(command.basePath))
        throw AppError(platform::dircode::BadPathname,
                       QStringLiteral("The search path names no container (\"") + command.basePath +
                           QStringLiteral("\"); the whole directory is not searched."));
    platform::DirectorySearch search;
    search.basePath = command.basePath;
    search.filter = command.ldapFilter;
    search.attributes = command.attributes;
    // With no scope in the command, the default of DirectorySearch stays in force.
    if (command.searchScope)
        search.scope = platform::SearchScope(*command.searchScope);
    // Page sizes arrive as the text "10" or as a qint16 of 20; toInt turns both into plain
    // integers.
    search.pageSize = command.pageSize.toInt();
    auto found = platform::directory().search(search);
    if (!found)
        throw AppError(found.code(), found.status.message());
    return platform::toRecordset(found.value, command.attributes);
}

// Reduces a value to one text: the first element of a multi-valued attribute, or an empty string
// for an empty list.
QString textOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QString() : list.first().toString();
    }
    return value.toString();
}

} // namespace

// Keeps keys_ and items_ the same length, as item and pairs match them by index. A key already
// held keeps its first item and gives false; keys differing only in case count as different.
bool DomainList::add(const QString& key, const QString& item)
{
    if (keys_.contains(key))
        return false;
    keys_ << key;
    items_ << item;
    return true;
}

// An unknown key gives an empty string, the same as a key stored with an empty item.
QString DomainList::item(const QString& key) const
{
    const qsizetype i = keys_.indexOf(key);
    return i < 0 ? QString() : items_.at(i);
}

QList<QPair<QVariant, QVariant>> DomainList::pairs() const
{
    QList<QPair<QVariant, QVariant>> out;
    for (qsizetype i = 0; i < keys_.size(); ++i)
        out.append({keys_.at(i), items_.at(i)});
    return out;
}

// Builds the text for the log; execute does not read it and searches by ldapFilter. Quotes in the
// path are doubled, so a base of OU=Men's appears after FROM as 'OU=Men''s'.
QString ADCommand::commandText() const
{
    QString base = basePath;
    base.replace(u'\'', QStringLiteral("''"));
    QString text = QStringLiteral("SELECT ") + attributes.join(QStringLiteral(", ")) + QStringLiteral(" FROM '") + base +
                   u'\'';
    if (!condition.isEmpty())
        text += QStringLiteral(" WHERE ") + condition;
    return text;
}

const QStringList& adUserColumns()
{
    static const QStringList columns = {
        QStringLiteral("AdsPath"),
        QStringLiteral("displayName"),
        QStringLiteral("mailNickname"),
        QStringLiteral("givenName"),
        QStringLiteral("sn"),
        QStringLiteral("telephoneNumber"),
        QStringLiteral("brantelDweloDtmfId"),
        QStringLiteral("brantelDweloObjectType"),
        QStringLiteral("brantelDweloUMLocationObjectId"),
        QStringLiteral("objectGUID"),
        QStringLiteral("legacyExchangeDn"),
        QStringLiteral("homeMDB"),
        QStringLiteral("msExchHomeServerName"),
    };
    return columns;
}

// The numbers become a platform::SearchScope in execute. Matching is exact, so "OneLevel" or an
// empty option gives no value and leaves the scope to the search's default.
std::optional<int> searchScopeForOption(const QString& option)
{
    if (option == QLatin1String("onelevel"))
        return 1;
    if (option == QLatin1String("subtree"))
        return 2;
    return std::nullopt;
}

ADCommand adUsersCommand(const QString& strContainerPath, const QString& strScopeOption)
{
    ADCommand command;
    command.basePath = strContainerPath;
    command.attributes = adUserColumns();
    // condition and ldapFilter state the same test twice, once for the log and once for the
    // search; change both together, or the log will describe a different query.
    command.condition = QStringLiteral("mailNickname='*' AND objectCategory='person' AND homeMDB='*'");
    command.ldapFilter = QStringLiteral("(&(mailNickname=*)(objectCategory=person)(homeMDB=*))");
    command.pageSize = QStringLiteral("10");
    command.searchScope = searchScopeForOption(strScopeOption);
    return command;
}

ADCommand adContainersCommand(const QString& strContextPath)
{
    ADCommand command;
    command.basePath = strContextPath;
    command.attributes = {QStringLiteral("AdsPath"), QStringLiteral("cn")};
    command.condition = QStringLiteral("objectCategory='organizationalUnit' OR objectCategory='container'");
    command.ldapFilter = QStringLiteral("(|(objectCategory=organizationalUnit)(objectCategory=container))");
    command.pageSize = QStringLiteral("10");
    // Direct children of the context only; containers nested deeper need a call with their own
    // parent's path.
    command.searchScope = 1;
    return command;
}

void openADConnection()
{
    ADConnection& cn = cnAD();
    // Closing first also drops the old directory connections, so opening twice reconnects.
    if (cn.open)
        closeADConnection();
    cn.provider = kProvider;
    // Opening reaches no server; it fails only on settings that no search could use.
    const platform::DirectorySettings& settings = platform::directory().settings();
    const platform::DirectoryStatus usable = settings.validate();
    // open is still false here, so after unusable settings searches keep failing until a later
    // open succeeds.
    if (!usable)
        throw AppError(usable.code, settings.explain(usable));
    cn.open = true;
}

bool isADConnectionOpen()
{
    return cnAD().open;
}

void closeADConnection()
{
    ADConnection& cn = cnAD();
    if (!cn.open)
        return;
    cn.open = false;
    // A reopened connection starts with fresh directory connections, as after a restart of the server.
    platform::directory().disconnect();
}

// Maps domain names to distinguished names. The root DSE gives the forest root's naming context,
// and the search based there goes to the global catalog, which knows objects of other domains in
// the forest too. A failure before the rows are read returns an empty list; a stop among the rows
// returns what was gathered so far.
DomainList getDomainList()
{
    ProcScope scope(procTag("getDomainList"));
    ErrorLimit errors(scope);
    DomainList dict;

    if (!cnAD().open) {
        errors.add(kObjectClosed, kObjectClosedText, __LINE__);
        return dict;
    }
    auto root = platform::directory().rootDse();
    if (!root) {
        errors.add(root.code(), root.status.message(), __LINE__);
        return dict;
    }
    const QString rootNc = root.value.rootDomainNamingContext;

    ADCommand command;
    command.basePath = platform::AdsPath::globalCatalog(rootNc).toString();
    command.attributes = {QStringLiteral("canonicalName"), QStringLiteral("distinguishedName")};
    command.condition = QStringLiteral("objectCategory='domainDNS'");
    command.ldapFilter = QStringLiteral("(objectCategory=domainDNS)");
    command.pageSize = qint16(20);

    platform::Recordset rs;
    try {
        rs = execute(command);
    } catch (const AppError& e) {
        errors.add(e, __LINE__);
        return dict;
    }
    addDomainRows(dict, rs, errors);
    return dict;
}

// Returns false when errors.add says to stop, leaving the rows added so far in dict.
bool addDomainRows(DomainList& dict, platform::Recordset& rs, ErrorLimit& errors)
{
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        // Columns are read by position, so this order must match the attributes getDomainList asks
        // for: canonicalName, then distinguishedName.
        const QString canonical = textOf(rs.value(0));
        const QString dn = textOf(rs.value(1));
        if (canonical.isEmpty()) {
            if (!errors.add(kInvalidUseOfNull, kInvalidUseOfNullText, __LINE__))
                return false;
            continue;
        }
        // The canonical name of a domain ends in a slash, so "example.com/" becomes the key
        // "example.com".
        const QString key = canonical.left(canonical.size() - 1);
        gLog().log(key + u'\t' + dn, lvlInfo, QStringLiteral("getDomainList"));
        if (!dict.add(key, dn)) {
            if (!errors.add(kKeyExists, kKeyExistsText, __LINE__))
                return false;
        }
    }
    return true;
}

platform::Recordset getADUsers(const QString& strContainerPath)
{
    ProcScope scope(procTag("getADUsers"));
    ErrorLimit errors(scope);

    const ADCommand command = adUsersCommand(strContainerPath, strADSearchScope);
    scope.log(command.commandText());
    scope.log(QStringLiteral("SearchScope = ") + strADSearchScope);
    try {
        return execute(command);
    } catch (const AppError& e) {
        errors.add(e, __LINE__);
    }
    return platform::Recordset();
}

platform::Recordset ADTvGetContainers(const QString& strContextPath)
{
    const QString tag = QStringLiteral("ADTvGetContainers");
    ProcScope scope(tag);
    scope.log(QStringLiteral("Context = ") + strContextPath);

    const ADCommand command = adContainersCommand(strContextPath);
    scope.log(QStringLiteral("LDAP Query = ") + command.commandText());
    platform::Recordset rs;
    try {
        rs = execute(command);
    } catch (const AppError& e) {
        scope.logError(e);
        return platform::Recordset();
    }
    // After the dump the cursor is set back to the first row, where the caller starts reading; an
    // empty result skips both steps.
    if (rs.recordCount() > 0) {
        gLog().dumpRecordsets(rs, tag);
        rs.moveFirst();
    }
    return rs;
}

} // namespace mvx
