#pragma once
// The listings against the test domain: the program's own road to the directory (the settings of the
// domain, simple bind over StartTLS), the shared connection on a server database with a few
// subscribers bound to seeded mail users, and readers of what the listings leave behind.
#include "platform/directory/AdsPath.h"
#include "platform/security/Guid.h"
#include "server/adqueries/ADSI.h"
#include "server/qel/mdlQel.h"
#include "support/status/FakeStatusWindow.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

#include <QSet>
#include <QStringList>
#include <memory>

namespace platform {
class Directory;
}

namespace listingtest {

// The directory id of a seeded object: its fixed objectGUID as the directory layer writes it.
inline QString seededId(const char* kind, int n)
{
    const QString text = QStringLiteral("%1-0000-4000-8000-%2").arg(QLatin1String(kind)).arg(n, 12, 16, QLatin1Char('0'));
    return platform::guidToByteOrderHex(*platform::Guid::fromString(text));
}
inline QString userId(int n) { return seededId("4d565801", n); }

// Data source name of the server database in the registry store, for the connectors' own connection.
inline const QString kDataSource = QStringLiteral("LISTINGSRV");

inline QSet<QString> setOf(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}

// One field of every row of a recordset.
QStringList strings(platform::Recordset rs, const QString& field);

class ListingsDomain : public servertest::ServerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The domain of the env file; false (and a failure) when it is not there.
    static bool domainLoaded();
    static QString domainDn();
    static QString gc(const QString& rdns) { return platform::AdsPath::globalCatalog(rdns + u',' + domainDn()).toString(); }

    // Subscriber rows bound to these directory ids (the text as given).
    void addSubscribers(const QStringList& directoryIds);
    // Rows of "#NonSubscribers", and one column of them.
    QList<QVariantList> tableRows();
    QStringList column(int index);
    void seedTable(const QString& alias);
    // Closes the shared connection and removes the database file.
    void dropDatabase();

    mvx::FakeStatusWindow status;
    QString dbFile;

private:
    void setUpDirectory();
    void tearDownDirectory();
    void setUpDatabase();
    void tearDownDatabase();

    std::shared_ptr<platform::Directory> directory_;
};

} // namespace listingtest
