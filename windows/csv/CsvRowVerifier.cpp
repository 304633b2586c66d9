/*
 * Decides whether a pair of aliases may become a grid row, and builds that row. The Ondrel alias
 * must belong to exactly one subscriber, the mail alias to no subscriber but to a directory entry,
 * and the GUID of that entry must not be a subscriber's already. After these checks AddToGrid
 * gathers the values from both sides and adds the row in one go, so a failed check leaves the grid
 * untouched. Database and directory failures travel as AppError, which IsADAccount and AddToGrid
 * log and answer with false. The directory search takes its base and scope from strNodeTag and
 * strADSearchScope.
 */
#include "windows/csv/CsvRowVerifier.h"

#include "platform/database/DbError.h"
#include "platform/directory/AdsPath.h"
#include "platform/directory/DirectoryObject.h"
#include "platform/directory/DirectoryText.h"
#include "server/adqueries/ADSI.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/log/Log.h"
#include "support/process/Utilities.h"
#include "windows/csv/CsvDatabase.h"
#include "windows/csv/CsvGridModel.h"
#include "windows/picker/results/PickerResults.h"

namespace mvx {

namespace {

const QString kNoCurrentRecordText = QStringLiteral(
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current record.");
const QString kInvalidUseOfNullText = QStringLiteral("Invalid use of Null");

QString tag(const char* procedure)
{
    return QStringLiteral("[frmCSVMigrate]") + QLatin1String(procedure);
}

// The lines of the checks go to the log as information under no trace tag, "ERROR:" lines included.
void note(const QString& line)
{
    gLog().log(line, lvlInfo, QString());
}

void noteAlreadySubscriber(const QString& mailAlias)
{
    note(QStringLiteral("ERROR: MAIL_ALIAS [") + mailAlias +
         QStringLiteral("] is already a Ondrel Subscriber.  Cannot migrate to this account"));
}

void noteUnverifiedMailAlias(const QString& mailAlias)
{
    note(QStringLiteral("ERROR: Unable to verify MAIL_ALIAS [") + mailAlias + QStringLiteral("] exists in Active Directory."));
}

// A text literal of a query as the log shows it: in single quotes, a quote doubled.
QString quoted(const QString& value)
{
    QString text = value;
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

// The query with the bound value written where its placeholder stands.
QString withValue(const QString& query, const QString& value)
{
    QString text = query;
    // The text is for the log: the database gets the query with its placeholder and the value
    // bound to it. The position is found before the value goes in, so a question mark inside the
    // value stays as it is.
    const qsizetype p = text.indexOf(u'?');
    if (p >= 0)
        text.replace(p, 1, quoted(value));
    return text;
}

// True when the path names one object below which to search: an empty or malformed path, the root
// entry, or a path without a DN would otherwise search a whole directory or fail obscurely.
bool namesAContainer(const QString& path)
{
    if (path.trimmed().isEmpty())
        return false;
    const std::optional<platform::AdsPath> parsed = platform::AdsPath::parse(path);
    // A GUID path has no DN and still names a single object, so it passes; a path with just a
    // server name has neither and is refused.
    return parsed && !parsed->isRootDse() && (!parsed->dn().isEmpty() || parsed->isGuidBinding());
}

class RunDirectory final : public CsvDirectory {
public:
    platform::DirectoryResult<QList<platform::DirectoryEntry>> search(const platform::DirectorySearch& request) override
    {
        return platform::directory().search(request);
    }
    platform::DirectoryResult<QString> boundGuid(const QString& adsPath, const QStringList& attributes) override
    {
        auto bound = platform::DirectoryObject::bind(platform::directory(), adsPath);
        if (!bound)
            return bound.status;
        const platform::DirectoryStatus loaded = bound.value.getInfoEx(attributes);
        if (!loaded)
            return loaded;
        const QString guid = bound.value.guid();
        // An empty GUID counts as a failure, so a successful result has text in it; AddToGrid
        // compares that text with the stored ids and puts it in the grid.
        if (guid.isEmpty())
            return platform::DirectoryStatus::failure(platform::dircode::PropertyNotFound);
        return guid;
    }
};

// A database value as the row's text; NULL is a failure.
QString dbText(const platform::Recordset& rs, const char* field)
{
    const QVariant value = rs.value(QLatin1String(field));
    // The throw reaches AddToGrid's catch, so a subscriber with NULL in one of the fields read
    // gives no row at all, not a row with a gap.
    if (!value.isValid() || value.isNull())
        throw AppError(CsvRowVerifier::kInvalidUseOfNull, kInvalidUseOfNullText);
    return value.toString();
}

// A directory value as text; an attribute the entry lacks is a failure.
QString directoryText(const platform::DirectoryEntry& entry, const char* attribute)
{
    // One absent attribute, givenName for instance, keeps the whole pair out of the grid.
    if (!entry.has(QLatin1String(attribute)))
        throw AppError(CsvRowVerifier::kInvalidUseOfNull, kInvalidUseOfNullText);
    return entry.firstString(QLatin1String(attribute));
}

} // namespace

std::shared_ptr<CsvDirectory> runDirectoryForCsv()
{
    return std::make_shared<RunDirectory>();
}

CsvRowVerifier::CsvRowVerifier() : database_(runDatabaseForCsv()), directory_(runDirectoryForCsv()) {}

CsvRowVerifier::CsvRowVerifier(std::shared_ptr<CsvDatabase> database, std::shared_ptr<CsvDirectory> directory)
    : database_(std::move(database)), directory_(std::move(directory))
{
}

QString CsvRowVerifier::subscriberCountQuery()
{
    return QStringLiteral("SELECT COUNT(*) AS Count FROM vw_Subscriber_Global WHERE Alias = ?");
}

QString CsvRowVerifier::subscriberLookupQuery()
{
    // The list serves both SELECT and GROUP BY, which must name the same columns as nothing is
    // aggregated; the grouping folds equal rows into one. A subscriber with two DTMFAccessID
    // values still gives two rows, of which AddToGrid reads the first.
    const QString columns = QStringLiteral(
        "S.SubscriberType, S.Alias, S.DisplayName, S.FirstName, S.LastName, C.DTMFAccessID, S.SubscriberType, "
        "S.DirectoryID, S.SubscriberObjectID, S.CallHandlerObjectID, S.HomeServer, S.MailboxDN");
    return QStringLiteral("SELECT ") + columns +
           QStringLiteral(" FROM vw_Subscriber AS S JOIN vw_CallHandler AS C ON (S.CallHandlerObjectID = "
                          "C.CallHandlerObjectID) Where S.IsSubscriber = 1 AND (S.SubscriberType = 1 OR "
                          "S.SubscriberType = 2 OR S.SubscriberType = 5 OR S.SubscriberType = 7 OR "
                          "S.SubscriberType = 8) AND S.Alias = ? AND S.Alias <> '") +
           kBuiltInSubscriberAlias + QStringLiteral("' AND C.DTMFAccessID IS NOT NULL GROUP BY ") + columns +
           QStringLiteral(" ORDER BY S.Alias");
}

platform::DirectorySearch CsvRowVerifier::mailUserSearch(const QString& basePath, const QString& mailAlias,
                                                         const QStringList& attributes, const QString& scopeOption)
{
    platform::DirectorySearch search;
    search.basePath = basePath;
    // Escaping makes a * or a parenthesis in the alias plain text; left as it is, a*b would be a
    // wildcard that finds other users as well.
    search.filter = QStringLiteral("(&(mailNickname=") + platform::escapeFilterValue(mailAlias) +
                    QStringLiteral(")(objectCategory=person))");
    search.attributes = attributes;
    // No scope set: the provider's default, the whole subtree.
    search.scope = platform::SearchScope(searchScopeForOption(scopeOption).value_or(2));
    search.pageSize = 10;
    return search;
}

QString CsvRowVerifier::mailUserCommandText(const QString& basePath, const QString& mailAlias,
                                            const QStringList& attributes)
{
    // This is the SQL-style form of the search in mailUserSearch. searchMailUser logs this text
    // and runs the other, so a new condition has to go into both for the log to stay true.
    ADCommand command;
    command.basePath = basePath;
    command.attributes = attributes;
    command.condition = QStringLiteral("mailNickname=") + quoted(platform::escapeFilterValue(mailAlias)) +
                        QStringLiteral(" AND objectCategory='person'");
    return command.commandText();
}

qint64 CsvRowVerifier::countSubscribers(const classSubData& record)
{
    ProcScope scope(tag("IsSubscriber"));
    const QString query = subscriberCountQuery();
    note(QStringLiteral("SQL Search String: ") + withValue(query, record.strAlias));
    platform::Recordset rs;
    try {
        rs = database_->query(query, {record.strAlias});
    } catch (const platform::DbError& e) {
        // Leaves without its exit line; the caller's handling reports it.
        scope.dismiss();
        throw AppError(e.number(), e.description());
    }
    rs.moveFirst();
    // COUNT(*) yields one row even for an unknown alias, with the value 0, so no row here is an
    // error and not an answer of none.
    if (rs.eof()) {
        scope.dismiss();
        throw AppError(kNoCurrentRecord, kNoCurrentRecordText);
    }
    const qint64 count = rs.value(QStringLiteral("Count")).toLongLong();
    rs.close();
    return count;
}

bool CsvRowVerifier::isHeldBySubscriber(const QString& directoryId)
{
    try {
        // One row is enough, whatever alias the holder has.
        return !database_->query(subscribersHoldingDirectoryIdQuery(database_->dialect()), {directoryId}).eof();
    } catch (const platform::DbError& e) {
        throw AppError(e.number(), e.description());
    }
}

bool CsvRowVerifier::IsSubscriber(const classSubData& record)
{
    // No subscriber and several are both refused: counts 0 and 2 give false. IsADAccount uses the
    // same count the other way round and refuses from 1 on.
    return countSubscribers(record) == 1;
}

QList<platform::DirectoryEntry> CsvRowVerifier::searchMailUser(const QString& mailAlias, const QStringList& attributes)
{
    // One copy of the base serves the log line, the check and the search. The line is logged ahead
    // of the check, so a refused base shows in the log too.
    const QString base = strNodeTag;
    note(QStringLiteral("AD Search String: ") + mailUserCommandText(base, mailAlias, attributes));
    if (!namesAContainer(base))
        throw AppError(platform::dircode::BadPathname, platform::directoryCodeText(platform::dircode::BadPathname));
    auto found = directory_->search(mailUserSearch(base, mailAlias, attributes, strADSearchScope));
    if (!found)
        throw AppError(found.code(), found.status.message());
    // An empty result is thrown, not returned, so callers may take first() without asking.
    if (found.value.isEmpty())
        throw AppError(kNoCurrentRecord, kNoCurrentRecordText);
    return found.value;
}

bool CsvRowVerifier::IsADAccount(const classSubData& record)
{
    ProcScope scope(tag("IsADAccount"));
    const QString& a = record.strAlias;
    try {
        // A mail alias that any subscriber has already is no free mail user, even when several have it.
        if (countSubscribers(record) >= 1) {
            noteAlreadySubscriber(a);
            return false;
        }
        const QList<platform::DirectoryEntry> entries = searchMailUser(a, {QStringLiteral("mailNickname")});
        qsizetype matching = 0;
        // The comparison ignores case, so entries abc and ABC both count for the alias abc and
        // make it ambiguous.
        for (const platform::DirectoryEntry& entry : entries)
            if (entry.firstString(QStringLiteral("mailNickname")).compare(a, Qt::CaseInsensitive) == 0)
                ++matching;
        // Two entries with one nickname: which one would take the subscriber over is not decided.
        if (matching > 1) {
            note(QStringLiteral("ERROR: MAIL_ALIAS [") + a + QStringLiteral("] is shared by ") +
                 QString::number(matching) + QStringLiteral(" entries under the [") + strNodeTag +
                 QStringLiteral("] tree.  Cannot migrate to this account"));
            return false;
        }
        // AddToGrid later takes the first entry of a search with the same filter, so the first one
        // has to carry the alias, not just some entry in the list.
        return entries.first().firstString(QStringLiteral("mailNickname")).compare(a, Qt::CaseInsensitive) == 0;
    } catch (const AppError& e) {
        // searchMailUser reports an alias without an entry as kNoCurrentRecord, which gets its own
        // wording; other failures, a DbError from the count included, are logged as a problem.
        if (e.number() == kNoCurrentRecord)
            note(QStringLiteral("ERROR: [") + QString::number(e.number()) + QStringLiteral("] Alias = [") + a +
                 QStringLiteral("] does not exist under the [") + strNodeTag + QStringLiteral("] tree."));
        else
            note(QStringLiteral("ERROR: [") + QString::number(e.number()) +
                 QStringLiteral("] Problem attempting to locate Alias = [") + a + QStringLiteral("] in the [") +
                 strNodeTag + QStringLiteral("] tree."));
    }
    return false;
}

bool CsvRowVerifier::AddToGrid(const classSubData& objSub, const classSubData& objNonSub, CsvGridModel& grid)
{
    ProcScope scope(tag("AddToGrid"));
    const QString& s = objSub.strAlias;
    const QString& m = objNonSub.strAlias;
    try {
        // AppError does not leave this method: the catch below logs it and ValidateCSV gets false,
        // on which it asks the user whether to go on.
        if (!IsSubscriber(objSub)) {
            note(QStringLiteral("ERROR: Unable to verify ONDREL_ALIAS [") + s +
                 QStringLiteral("] exists in the local database."));
            return false;
        }
        if (!IsADAccount(objNonSub)) {
            noteUnverifiedMailAlias(m);
            return false;
        }

        const QString query = subscriberLookupQuery();
        note(QStringLiteral("SQL Search String: ") + withValue(query, s));
        platform::Recordset rs;
        try {
            rs = database_->query(query, {s});
        } catch (const platform::DbError& e) {
            throw AppError(e.number(), e.description());
        }
        rs.moveFirst();
        // An alias that passed the count can still have no row here: the count reads
        // vw_Subscriber_Global, while this lookup reads vw_Subscriber and wants one of five types
        // and a DTMFAccessID.
        if (rs.eof())
            throw AppError(kNoCurrentRecord, kNoCurrentRecordText);

        // The search is run a second time because the one in IsADAccount asked for mailNickname
        // alone.
        const platform::DirectoryEntry user = searchMailUser(m, adUserColumns()).first();
        note(QStringLiteral("AD user AdsPath: ") + user.adsPath());
        // The GUID read from the bound object is what is compared with the subscribers' ids and
        // what goes into MailDirectoryID.
        auto guid = directory_->boundGuid(user.adsPath(), {QStringLiteral("mailNickname")});
        if (!guid)
            throw AppError(guid.code(), guid.status.message());
        // The account itself may be a subscriber's under another alias: one account, one subscriber.
        if (isHeldBySubscriber(guid.value)) {
            noteAlreadySubscriber(m);
            noteUnverifiedMailAlias(m);
            return false;
        }

        // One empty text per column, so that values can be set by column number; columns that get
        // none below, such as Mail Extension, stay empty.
        QStringList values(csvcol::Count);
        auto take = [&](int col, const QString& label, const QString& value) {
            // Each value is logged as it is taken, so after a failure the log shows how far the
            // row had come.
            values[col] = value;
            note(label + value);
        };
        take(csvcol::OndrelDirectoryID, QStringLiteral("Ondrel Subscriber DirectoryId: "), dbText(rs, "DirectoryID"));
        take(csvcol::OndrelSubscriberObjectID, QStringLiteral("Ondrel Subscriber SubscriberObjectId: "),
             dbText(rs, "SubscriberObjectID"));
        take(csvcol::OndrelDisplayName, QStringLiteral("Ondrel Subscriber DisplayName: "), dbText(rs, "DisplayName"));
        take(csvcol::OndrelAlias, QStringLiteral("Ondrel Subscriber Alias: "), dbText(rs, "Alias"));
        take(csvcol::OndrelFirstName, QStringLiteral("Ondrel Subscriber FirstName: "), dbText(rs, "FirstName"));
        take(csvcol::OndrelLastName, QStringLiteral("Ondrel Subscriber LastName: "), dbText(rs, "LastName"));
        take(csvcol::OndrelExtension, QStringLiteral("Ondrel Subscriber DTMFAccessID: "), dbText(rs, "DTMFAccessID"));
        take(csvcol::OndrelCallHandlerObjectID, QStringLiteral("Ondrel Subscriber CallHandlerObjectID: "),
             dbText(rs, "CallHandlerObjectID"));
        const QString type = dbText(rs, "SubscriberType");
        bool numeric = false;
        // A number is written in its plain form, 05 as 5; other text is kept as it is.
        const qint64 typeNumber = type.toLongLong(&numeric);
        take(csvcol::OndrelSubscriberType, QStringLiteral("Ondrel Subscriber SubscriberType: "),
             numeric ? QString::number(typeNumber) : type);
        take(csvcol::OndrelMailboxDN, QStringLiteral("Ondrel Subscriber MailboxDN: "), dbText(rs, "MailboxDN"));
        take(csvcol::OndrelHomeServer, QStringLiteral("Ondrel Subscriber HomeServer: "), dbText(rs, "HomeServer"));

        take(csvcol::MailDirectoryID, QStringLiteral("AD User DirectoryId: "), guid.value);
        take(csvcol::MailDisplayName, QStringLiteral("AD User displayName: "), directoryText(user, "displayName"));
        take(csvcol::MailAlias, QStringLiteral("AD User mailNickname: "), directoryText(user, "mailNickname"));
        take(csvcol::MailFirstName, QStringLiteral("AD User givenName: "), directoryText(user, "givenName"));
        take(csvcol::MailLastName, QStringLiteral("AD User sn: "), directoryText(user, "sn"));
        take(csvcol::MailMailboxDN, QStringLiteral("AD User legacyExchangeDn: "), directoryText(user, "legacyExchangeDn"));
        // msExchHomeServerName holds the server's legacy distinguished name, so the column and the
        // log get what parseHomeServer makes of it.
        const QString homeServerName = directoryText(user, "msExchHomeServerName");
        values[csvcol::MailHomeServer] = parseHomeServer(homeServerName);
        note(QStringLiteral("AD User HomeServer: ") + parseHomeServer(homeServerName));

        // Every value is there: only now does the grid get the row, all of it at once. The new row's
        // last written cell is the current one.
        const int row = grid.rows();
        QStringList texts = values;
        // rows() counts the header, so it is also the number of the row about to be added: in a
        // grid with the header alone it is 1, and column 0 reads 1.
        texts[0] = QString::number(row);
        grid.addFilledItem(texts, csvcol::Check);
        grid.setRow(row);
        grid.setCol(csvcol::MailHomeServer);
        return true;
    } catch (const AppError& e) {
        note(QStringLiteral("ERROR: [") + QString::number(e.number()) + QStringLiteral("] Problem attempting to add ONDREL_ALIAS [") +
             s + QStringLiteral("] with MAIL_ALIAS [") + m + QStringLiteral("]."));
    }
    return false;
}

} // namespace mvx
