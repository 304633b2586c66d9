#pragma once
// The checks of one CSV alias pair and the checked grid row it becomes: the subscriber alias must be
// exactly one subscriber of the server database, the mail alias no subscriber and exactly one person
// with that mail nickname under the mail-user source's container whose account no subscriber is bound
// to, and every value the batch migration
// needs must be there on both sides. Database values travel as bound parameters; directory values are
// escaped before they reach a filter.
#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryEntry.h"
#include "platform/directory/DirectoryStatus.h"
#include "server/subdata/classSubData.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace mvx {

class CsvDatabase;
class CsvGridModel;

// What the row checks ask of the directory.
class CsvDirectory {
public:
    virtual ~CsvDirectory() = default;
    virtual platform::DirectoryResult<QList<platform::DirectoryEntry>> search(const platform::DirectorySearch& request) = 0;
    // Binds the object by its path, loads the attributes into its cache and gives its GUID text.
    virtual platform::DirectoryResult<QString> boundGuid(const QString& adsPath, const QStringList& attributes) = 0;
};

// The directory of the run (platform::directory()).
std::shared_ptr<CsvDirectory> runDirectoryForCsv();

// The grid columns of a verified pair, by number.
namespace csvcol {
constexpr int SubscriberTypeImage = 0;
constexpr int OndrelDirectoryID = 1;
constexpr int OndrelSubscriberObjectID = 2;
constexpr int OndrelDisplayName = 3;
constexpr int OndrelAlias = 4;
constexpr int OndrelFirstName = 5;
constexpr int OndrelLastName = 6;
constexpr int OndrelExtension = 7;
constexpr int OndrelCallHandlerObjectID = 8;
constexpr int OndrelSubscriberType = 9;
constexpr int OndrelMailboxDN = 10;
constexpr int OndrelHomeServer = 11;
constexpr int Check = 12;
constexpr int MailDirectoryID = 13;
constexpr int MailDisplayName = 14;
constexpr int MailAlias = 15;
constexpr int MailFirstName = 16;
constexpr int MailLastName = 17;
constexpr int MailExtension = 18;
constexpr int MailMailboxDN = 19;
constexpr int MailHomeServer = 20;
constexpr int Count = 21;
} // namespace csvcol

// The built-in account of the server, which is never migrated.
inline const QString kBuiltInSubscriberAlias = QStringLiteral("EAdmin");

class CsvRowVerifier {
public:
    // Failure numbers of the checks' own.
    static constexpr qint32 kNoCurrentRecord = 3021;  // the query or search gave no record or entry
    static constexpr qint32 kInvalidUseOfNull = 94;   // a value the row needs is NULL or missing

    // gConn and the run's directory; the container and scope are read at each call (strNodeTag,
    // strADSearchScope).
    CsvRowVerifier();
    CsvRowVerifier(std::shared_ptr<CsvDatabase> database, std::shared_ptr<CsvDirectory> directory);

    // True when exactly one row of the global subscriber list has the record's alias. A failed query
    // raises AppError.
    bool IsSubscriber(const classSubData& record);
    // True when the record's alias belongs to no subscriber at all and exactly one person under the
    // container has it as mail nickname. Logs why not; never raises.
    bool IsADAccount(const classSubData& record);
    // Checks the pair (objSub.strAlias, objNonSub.strAlias) and appends its checked row to the grid.
    // False, with the grid as it was, when a check fails or a value is missing; never raises.
    bool AddToGrid(const classSubData& objSub, const classSubData& objNonSub, CsvGridModel& grid);

    // The search of the mail alias with the attributes asked, as the checks make it (tests).
    static platform::DirectorySearch mailUserSearch(const QString& basePath, const QString& mailAlias,
                                                    const QStringList& attributes, const QString& scopeOption);
    // Its text in the directory provider's query dialect, as the log shows it.
    static QString mailUserCommandText(const QString& basePath, const QString& mailAlias, const QStringList& attributes);
    static QString subscriberCountQuery();
    static QString subscriberLookupQuery();

private:
    qint64 countSubscribers(const classSubData& record);
    // True when a Subscriber row is bound to the directory id, in any letter case. Raises AppError.
    bool isHeldBySubscriber(const QString& directoryId);
    QList<platform::DirectoryEntry> searchMailUser(const QString& mailAlias, const QStringList& attributes);

    std::shared_ptr<CsvDatabase> database_;
    std::shared_ptr<CsvDirectory> directory_;
};

} // namespace mvx
