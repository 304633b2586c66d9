#include "server/qel/mdlQel.h"

#include "platform/com/ComponentRegistry.h"
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryObject.h"
#include "platform/security/Guid.h"
#include "server/adqueries/ADSI.h"
#include "server/database/mdlOndrelDatabase.h"
#include "server/qel/NonSubscribersTable.h"
#include "server/state/ServerState.h"
#include "support/common/AppError.h"
#include "support/localize/modLocalize.h"
#include "support/log/ErrorLimit.h"
#include "support/log/Log.h"
#include "support/process/Utilities.h"
#include "support/status/frmStatus.h"
#include "windows/picker/results/PickerResults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

namespace mvx {

namespace {

const QString kModule = QStringLiteral("mdlQel");

QString procTag(const char* name)
{
    return u'[' + kModule + u']' + QLatin1String(name);
}

// "Retrieving list of mailusers that are not Ondrel subscribers..."
constexpr int kRetrievingText = 1040;

constexpr qint32 kUnexpected = qint32(0x8000FFFFu);
// A call on a connector that was never created.
constexpr qint32 kObjectNotSet = 91;
const QString kObjectNotSetText = QStringLiteral("Object variable or With block variable not set");
constexpr qint32 kInvalidUseOfNull = 94;
const QString kInvalidUseOfNullText = QStringLiteral("Invalid use of Null");

std::shared_ptr<IQel> g_objQel;
StatusWindow* g_statusWindow = nullptr;
std::function<platform::Recordset(const QString&)> g_adUserSearch;

// The errors of one listing call under its limit (see ErrorLimit). An error within the limit is
// logged with its line, except the ones not worth a line.
class ListingErrors {
public:
    ListingErrors(ProcScope& scope, int limit, bool countUnexpected) : limit_(scope, limit), countUnexpected_(countUnexpected)
    {
    }

    // False when the limit was passed: the listing ends at once.
    bool add(qint32 number, const QString& description, int line)
    {
        if (number == kUnexpected && !countUnexpected_)
            return true;
        // The missing table of the first rebuild and unexpected failures are not worth a line.
        const bool quiet = number == platform::DbError::NoSuchTable || number == kUnexpected;
        return limit_.addWithLine(number, description,
                                  quiet ? QString()
                                        : QStringLiteral("Err.Number = ") + QString::number(number) +
                                              QStringLiteral(" Line: ") + QString::number(line) +
                                              QStringLiteral(" Err.Description = ") + description);
    }
    bool add(const platform::ComError& e, int line) { return add(e.code(), e.description(), line); }
    bool add(const platform::DbError& e, int line) { return add(e.number(), e.description(), line); }
    bool add(const AppError& e, int line) { return add(e.number(), e.description(), line); }

    bool exceeded() const { return limit_.exceeded(); }

private:
    ErrorLimit limit_;
    bool countUnexpected_;
};

StatusWindow& statusWindow()
{
    return g_statusWindow ? *g_statusWindow : frmStatus();
}

// The status window with its text, the first clip and the hourglass.
void beginStatus()
{
    StatusWindow& w = statusWindow();
    w.setStatus(myLoadResString(kRetrievingText));
    w.displayStatus(statusFileCopy);
    if (auto* widget = dynamic_cast<QWidget*>(&w))
        widget->setCursor(Qt::WaitCursor);
}

void endStatus()
{
    StatusWindow& w = statusWindow();
    if (auto* widget = dynamic_cast<QWidget*>(&w))
        widget->unsetCursor();
    w.hideStatus();
}

// What both listings share: the trace of the call, the status window, the error count under the
// listing's limit, and "#NonSubscribers" with the log table written beside it.
class NonSubscriberListing {
public:
    NonSubscriberListing(const char* name, int errorLimit, bool countUnexpected)
        : bare_(QLatin1String(name)), scope_(procTag(name)), errors_(scope_, errorLimit, countUnexpected),
          table_(gConn())
    {
        beginStatus();
        log(QStringLiteral("Getting non-subscribers..."));
    }
    // The status window goes before the exit line is written.
    ~NonSubscriberListing() { endStatus(); }
    NonSubscriberListing(const NonSubscriberListing&) = delete;
    NonSubscriberListing& operator=(const NonSubscriberListing&) = delete;

    ProcScope& scope() { return scope_; }
    ListingErrors& errors() { return errors_; }
    qint32 rows() const { return rows_; }

    // What a listing that ran to its end came to: its rows, else whether the table let it down.
    ListingResult result() const
    {
        if (rows_ >= 1)
            return ListingResult::Listed;
        return tableFailed_ ? ListingResult::DatabaseFailed : ListingResult::NoneFound;
    }

    // Info lines go under the bare procedure name.
    void log(const QString& line) const { gLog().log(line, lvlInfo, bare_); }

    // Drop (missing the first time), create, ready the insertion, then the log table's header and
    // rule. False when the error limit was passed.
    bool rebuildTable()
    {
        try {
            table_.drop();
        } catch (const platform::DbError& e) {
            if (!errors_.add(e, __LINE__))
                return false;
        }
        try {
            table_.create();
        } catch (const platform::DbError& e) {
            tableFailed_ = true;
            if (!errors_.add(e, __LINE__))
                return false;
        }
        try {
            table_.open();
        } catch (const platform::DbError& e) {
            tableFailed_ = true;
            if (!errors_.add(e, __LINE__))
                return false;
        }
        log(logTableHeader());
        log(logTableRule());
        return true;
    }

    // Inserts the row and writes its log-table line. A refused row is logged and counted as an error
    // only; false when that passed the limit.
    bool insert(const QVariantList& row)
    {
        try {
            table_.insert(row);
            log(logTableLine(row[1].toString(), row[2].toString()));
            ++rows_;
        } catch (const platform::DbError& e) {
            tableFailed_ = true;
            return errors_.add(e, __LINE__);
        }
        return true;
    }

private:
    QString bare_;
    ProcScope scope_;
    ListingErrors errors_;
    NonSubscribersTable table_;
    qint32 rows_ = 0;
    bool tableFailed_ = false;  // the table could not be built, or refused a row
};

QVariant cell(const QVariant& value)
{
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return list.isEmpty() ? QVariant() : list.first();
    }
    return value;
}

bool hasText(const QVariant& value)
{
    return value.isValid() && !value.toString().isEmpty();
}

void letEventsRun()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

std::shared_ptr<IQel>& objQel()
{
    return g_objQel;
}

void createQel()
{
    ProcScope scope(procTag("createQel"));
    const QString progId = QString::fromLatin1(fExchange2000 ? kQelADProgId : kQelEx55ProgId);
    try {
        g_objQel = platform::componentRegistry().create<IQel>(progId);
    } catch (const platform::ComError& e) {
        g_objQel.reset();
        scope.logError(e.code(), e.description() + QStringLiteral(" (") + progId + u')');
    }
}

ListingResult getNonSubscribers55()
{
    NonSubscriberListing listing("getNonSubscribers55", 10, false);
    ListingErrors& errors = listing.errors();

    const std::shared_ptr<IQel> qel = g_objQel;
    std::shared_ptr<IQelUsers> users;
    try {
        if (!qel)
            throw platform::ComError(kObjectNotSet, kObjectNotSetText);
        users = qel->GetNonImportedUsers();
    } catch (const platform::ComError& e) {
        if (!errors.add(e, __LINE__))
            return ListingResult::DirectoryFailed;
    }
    try {
        if (!qel)
            throw platform::ComError(kObjectNotSet, kObjectNotSetText);
        qel->setServerName(strServer);
    } catch (const platform::ComError& e) {
        if (!errors.add(e, __LINE__))
            return ListingResult::DirectoryFailed;
    }

    // A list that cannot be had, or walked to its end, is no answer: the listing ends without a result.
    bool walkFailed = !users;
    std::shared_ptr<IQelUser> user;
    if (users) {
        try {
            user = users->First();
        } catch (const platform::ComError& e) {
            walkFailed = true;
            if (!errors.add(e, __LINE__))
                return ListingResult::DirectoryFailed;
        }
    }

    if (!listing.rebuildTable())
        return ListingResult::DatabaseFailed;

    const QString homeServer = strComboServerText;
    while (user && !walkFailed) {
        // A property that cannot be read stays empty; the next ones are still read.
        auto read = [&](qint32 tag, QVariant& into) {
            try {
                into = user->Get(tag).toVariant();
                return true;
            } catch (const platform::ComError& e) {
                into = QVariant();
                return errors.add(e, __LINE__);
            }
        };
        QVariant given, surname;
        if (!read(qeltag::GivenName, given) || !read(qeltag::Surname, surname))
            return ListingResult::DirectoryFailed;
        if (hasText(given) || hasText(surname)) {
            QVariantList row(NonSubscribersTable::fields().size());
            row[0] = 0;
            const struct {
                int column;
                qint32 tag;
            } reads[] = {{1, qeltag::Alias},     {2, qeltag::DisplayName}, {3, qeltag::GivenName},
                         {4, qeltag::Surname},   {5, qeltag::Telephone},   {6, qeltag::DirectoryId},
                         {8, qeltag::MailboxDN}};
            for (const auto& r : reads) {
                if (!read(r.tag, row[r.column]))
                    return ListingResult::DirectoryFailed;
            }
            row[7] = homeServer;
            if (!listing.insert(row))
                return ListingResult::DatabaseFailed;
        }
        letEventsRun();
        try {
            user = users->Next();
        } catch (const platform::ComError& e) {
            walkFailed = true;
            if (!errors.add(e, __LINE__))
                return ListingResult::DirectoryFailed;
        }
    }
    if (walkFailed && users) {
        listing.scope().log(QStringLiteral("The mail-user list could not be read to its end; it is not shown."),
                            lvlError);
    }
    return walkFailed ? ListingResult::DirectoryFailed : listing.result();
}

ListingResult getNonSubscribersAD()
{
    NonSubscriberListing listing("getNonSubscribersAD", 500, true);
    ListingErrors& errors = listing.errors();

    const QString path = strNodeTag;
    platform::Recordset rsADUsers = g_adUserSearch ? g_adUserSearch(path) : getADUsers(path);
    if (!rsADUsers.isOpen()) {
        listing.scope().log(QStringLiteral("The mail-user search failed; the list is not rebuilt."), lvlError);
        return ListingResult::DirectoryFailed;
    }
    if (rsADUsers.recordCount() < 1)
        return ListingResult::NoneFound;

    if (!listing.rebuildTable())
        return ListingResult::DatabaseFailed;

    const QStringList& columns = adUserColumns();
    auto col = [&](const char* name) { return int(columns.indexOf(QLatin1String(name))); };
    const int cAdsPath = col("AdsPath"), cDisplayName = col("displayName"), cNick = col("mailNickname"),
              cGiven = col("givenName"), cSn = col("sn"), cPhone = col("telephoneNumber"),
              cLocation = col("brantelDweloUMLocationObjectId"), cGuid = col("objectGUID"),
              cLegacyDn = col("legacyExchangeDn"), cHomeServer = col("msExchHomeServerName");

    for (rsADUsers.moveFirst(); !rsADUsers.eof(); rsADUsers.moveNext()) {
        const QVariant given = cell(rsADUsers.value(cGiven));
        const QVariant surname = cell(rsADUsers.value(cSn));
        // Any voice-mail location, even an empty one, marks a subscriber.
        if (rsADUsers.value(cLocation).isValid() || !(hasText(given) || hasText(surname)))
            continue;

        QVariantList row(NonSubscribersTable::fields().size());
        row[0] = 0;
        row[1] = cell(rsADUsers.value(cNick));
        row[2] = cell(rsADUsers.value(cDisplayName));
        row[3] = given;
        row[4] = surname;
        row[5] = cell(rsADUsers.value(cPhone));

        // The object's GUID as the directory names it; the search read objectGUID already, so the
        // object is bound only when that value is missing.
        const std::optional<platform::Guid> guid =
            platform::Guid::fromBytes(cell(rsADUsers.value(cGuid)).toByteArray());
        if (guid) {
            row[6] = platform::guidToByteOrderHex(*guid);
        } else {
            const QString adsPath = cell(rsADUsers.value(cAdsPath)).toString();
            auto bound = platform::DirectoryObject::bind(platform::directory(), adsPath);
            if (bound && !bound.value.guid().isEmpty()) {
                row[6] = bound.value.guid();
            } else {
                const platform::DirectoryStatus failure =
                    bound ? platform::DirectoryStatus::failure(platform::dircode::PropertyNotFound) : bound.status;
                if (!errors.add(failure.code, failure.message() + QStringLiteral(" (") + adsPath + u')', __LINE__))
                    return ListingResult::DirectoryFailed;
            }
        }

        const QVariant homeServerName = cell(rsADUsers.value(cHomeServer));
        if (homeServerName.isValid())
            row[7] = parseHomeServer(homeServerName.toString());
        else if (!errors.add(kInvalidUseOfNull, kInvalidUseOfNullText, __LINE__))
            return ListingResult::DirectoryFailed;
        row[8] = cell(rsADUsers.value(cLegacyDn));

        if (!listing.insert(row))
            return ListingResult::DatabaseFailed;
    }
    return listing.result();
}

void setListingStatusWindow(StatusWindow* window)
{
    g_statusWindow = window;
}

void setADUserSearch(std::function<platform::Recordset(const QString&)> search)
{
    g_adUserSearch = std::move(search);
}

} // namespace mvx
