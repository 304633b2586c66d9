// The Active Directory listing over search results the test makes.
#include "tests/unit/qel/QelTestSupport.h"

#include "server/adqueries/ADSI.h"
#include "server/qel/mdlQel.h"
#include "windows/picker/results/PickerResults.h"

using qeltest::ListingTest;

namespace {

// Runs getNonSubscribersAD over search results made from Person records and checks the table rows,
// the log and the result. The fixture replaces the directory search with a function that reads
// people and failSearch when it is called, so a test can change them between two listings. rowOf()
// turns each record into a row in the column order of the real search. The listing then skips
// people who have a location or lack both names, cuts the server name out of the home server path,
// and stores the rest.
struct Person {
    QVariant nick, display, given, sn, phone, location, guid, legacyDn, homeServer;
};

// Different first and last bytes make the byte order visible in the stored hex text: n = 1 gives
// 01, fourteen zero bytes, then ab. n has to fit into one byte.
QByteArray guidBytes(int n)
{
    QByteArray b(16, '\0');
    b[0] = char(n);
    b[15] = char(0xAB);
    return b;
}

// Values meet their column names by position alone, so this order must match mvx::adUserColumns().
// The fields that Person lacks are NULL or a fixed text.
QVariantList rowOf(const Person& p)
{
    // AdsPath, displayName, mailNickname, givenName, sn, telephoneNumber, brantelDweloDtmfId,
    // brantelDweloObjectType, brantelDweloUMLocationObjectId, objectGUID, legacyExchangeDn, homeMDB,
    // msExchHomeServerName
    return {QStringLiteral("LDAP://CN=") + p.nick.toString() + QStringLiteral(",DC=corp,DC=example"),
            p.display, p.nick, p.given, p.sn, p.phone, QVariant(), QVariant(), p.location, p.guid, p.legacyDn,
            QStringLiteral("CN=Store,CN=Servers"), p.homeServer};
}

// A complete user whom the listing keeps; tests then blank single fields. n goes into both the
// GUID and the server name, so n = 1 ends in MAILSRV1. The location is NULL, without which the
// user would be skipped.
Person mailUser(const QString& nick, int n)
{
    return {nick,
            nick + QStringLiteral(" Display"),
            QStringLiteral("Given"),
            QStringLiteral("Surname"),
            QStringLiteral("+1 555 0100"),
            QVariant(),
            guidBytes(n),
            QStringLiteral("/o=Org/cn=Recipients/cn=") + nick,
            QStringLiteral("/o=Org/ou=Site/cn=Configuration/cn=Servers/cn=MAILSRV") + QString::number(n)};
}

class ListingAD : public ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        mvx::strNodeTag = QStringLiteral("LDAP://OU=Head Office,DC=corp,DC=example");
        mvx::setADUserSearch([this](const QString& path) {
            searched << path;
            // A Recordset without columns stands for a failed search. One with columns but no rows
            // means that nobody was found, and the listing answers the two differently.
            if (failSearch)
                return platform::Recordset();
            QList<QVariantList> rows;
            for (const Person& p : people)
                rows << rowOf(p);
            return platform::Recordset(mvx::adUserColumns(), rows);
        });
    }
    void TearDown() override
    {
        // The search function holds a pointer to this fixture, so it must be taken out before the
        // fixture is destroyed.
        mvx::setADUserSearch({});
        mvx::strNodeTag.clear();
        ListingTest::TearDown();
    }
    QStringList errors() { return errorTexts(QStringLiteral("[mdlQel]getNonSubscribersAD")); }
    QStringList tableLog() { return textsOf(QStringLiteral("getNonSubscribersAD")); }

    QList<Person> people;
    QStringList searched;
    bool failSearch = false;
};

} // namespace

TEST_F(ListingAD, MailUsersWithoutLocationAndWithAName)
{
    people << mailUser(QStringLiteral("plain"), 1);
    Person located = mailUser(QStringLiteral("located"), 2);
    located.location = QStringLiteral("4d565820-0000-4000-8000-000000000001");
    Person emptyLocation = mailUser(QStringLiteral("emptylocation"), 3);
    // An empty text still counts as a location, and only NULL lets a user through.
    emptyLocation.location = QStringLiteral("");
    Person surnameOnly = mailUser(QStringLiteral("surnameonly"), 4);
    surnameOnly.given = QVariant();
    Person nameless = mailUser(QStringLiteral("nameless"), 5);
    nameless.given = QVariant();
    // One name is NULL and the other empty; together they count as no name. A surname alone, as
    // above, is enough.
    nameless.sn = QStringLiteral("");
    Person sparse = mailUser(QStringLiteral("sparse"), 6);
    sparse.phone = QVariant();
    sparse.display = QVariant();
    people << located << emptyLocation << surnameOnly << nameless << sparse;

    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    // One search per listing, on the container held in strNodeTag.
    EXPECT_EQ(searched, QStringList{mvx::strNodeTag});

    const QList<QVariantList> rows = tableRows();
    EXPECT_EQ(column(1), (QStringList{"plain", "surnameonly", "sparse"}));
    ASSERT_EQ(rows.size(), 3);
    // The GUID is stored as 32 lower-case hex digits in byte order, and the home server as the
    // text after the last "cn=" of its path.
    const QVariantList expected = {0,
                                   QStringLiteral("plain"),
                                   QStringLiteral("plain Display"),
                                   QStringLiteral("Given"),
                                   QStringLiteral("Surname"),
                                   QStringLiteral("+1 555 0100"),
                                   QStringLiteral("010000000000000000000000000000ab"),
                                   QStringLiteral("MAILSRV1"),
                                   QStringLiteral("/o=Org/cn=Recipients/cn=plain")};
    EXPECT_EQ(rows[0], expected);
    EXPECT_FALSE(rows[1][3].isValid());
    EXPECT_FALSE(rows[2][2].isValid());
    EXPECT_FALSE(rows[2][5].isValid());

    EXPECT_EQ(tableLog(), (QStringList{QStringLiteral("Getting non-subscribers..."), mvx::logTableHeader(),
                                       mvx::logTableRule(),
                                       mvx::logTableLine(QStringLiteral("plain"), QStringLiteral("plain Display")),
                                       mvx::logTableLine(QStringLiteral("surnameonly"), QStringLiteral("surnameonly Display")),
                                       mvx::logTableLine(QStringLiteral("sparse"), QString())}));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(status.calls, shownOnce());
}

TEST_F(ListingAD, AMissingHomeServerIsLoggedAndLeavesOnlyThatColumnEmpty)
{
    Person noServer = mailUser(QStringLiteral("noserver"), 1);
    noServer.homeServer = QVariant();
    people << noServer;
    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    const QList<QVariantList> rows = tableRows();
    ASSERT_EQ(rows.size(), 1);
    // The NULL home server costs the row only this column; the GUID and the row itself are kept.
    EXPECT_FALSE(rows[0][7].isValid());
    EXPECT_EQ(rows[0][6].toString(), QStringLiteral("010000000000000000000000000000ab"));
    ASSERT_EQ(errors().size(), 1);
    // 94 is Visual Basic's number for an invalid use of Null.
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("Err.Number = 94 Line: ")));
    EXPECT_TRUE(errors()[0].endsWith(QStringLiteral(" Err.Description = Invalid use of Null")));
}

TEST_F(ListingAD, ASearchThatFindsNobodyOrFailsLeavesTheTableAlone)
{
    seedTable(QStringLiteral("earlier"));
    // people is empty here, so the search succeeds without rows. The table is rebuilt only once a
    // search has found someone, unlike in the 5.5 listing, which empties it first.
    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::NoneFound);
    EXPECT_EQ(column(1), QStringList{"earlier"});
    // No header and no rule either: the listing ends before it begins its log table.
    EXPECT_EQ(tableLog(), QStringList{QStringLiteral("Getting non-subscribers...")});

    failSearch = true;
    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::DirectoryFailed);
    EXPECT_EQ(column(1), QStringList{"earlier"});
    EXPECT_EQ(status.calls, shownOnce() + shownOnce());
}

TEST_F(ListingAD, AContainerOfSubscribersOnlyGivesAnEmptyTable)
{
    // This row must go: the search does find a person, so the table is rebuilt, and then the only
    // person is skipped. The result is the same NoneFound as for an empty search, but the table is
    // now empty.
    seedTable(QStringLiteral("earlier"));
    Person located = mailUser(QStringLiteral("located"), 1);
    located.location = QStringLiteral("loc");
    people << located;
    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::NoneFound);
    bool exists = false;
    EXPECT_TRUE(tableRows(&exists).isEmpty());
    EXPECT_TRUE(exists);
    EXPECT_EQ(tableLog(), (QStringList{QStringLiteral("Getting non-subscribers..."), mvx::logTableHeader(),
                                       mvx::logTableRule()}));
}

TEST_F(ListingAD, TheFiveHundredAndFirstErrorEndsTheListing)
{
    seedTable(QStringLiteral("earlier"));  // the rebuild's drop then finds its table
    // More people than the limit allows, so the listing must stop before the last one. The
    // remainder keeps the GUID's number within a byte; GUIDs therefore repeat from the 201st
    // person on, and their rows are still stored.
    for (int i = 0; i < 505; ++i) {
        Person p = mailUser(QStringLiteral("u%1").arg(i), i % 200);
        p.homeServer = QVariant();
        people << p;
    }
    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::DirectoryFailed);
    const QStringList e = errors();
    // One line for each of 501 NULL home servers, then the line for the forced exit.
    ASSERT_EQ(e.size(), 502);
    EXPECT_EQ(e[500], QStringLiteral("Err.Number = 94 Err.Description = Invalid use of Null"));
    EXPECT_EQ(e[501], QStringLiteral("Error count exceeded, forcing exit from [mdlQel]getNonSubscribersAD"));
    // The 501st person passes the limit before the row is stored.
    EXPECT_EQ(tableRows().size(), 500);
    EXPECT_EQ(status.calls, shownOnce());
}

TEST_F(ListingAD, EveryKeptRowTracesTheParseOfItsHomeServer)
{
    // Three mailboxes on one server and one on another, with a skipped subscriber between them.
    QStringList nicks = {QStringLiteral("ewa"), QStringLiteral("jan"), QStringLiteral("located"),
                         QStringLiteral("ola"), QStringLiteral("piotr")};
    const QString shared = QStringLiteral("/o=Org/ou=Site/cn=Configuration/cn=Servers/cn=MAILSRV7");
    for (int i = 0; i < nicks.size(); ++i) {
        Person p = mailUser(nicks[i], i + 1);
        p.homeServer = shared;
        people << p;
    }
    // Index 2 is "located", who is skipped before the home server is parsed and so must leave no
    // trace lines.
    people[2].location = QStringLiteral("loc");
    people[4].homeServer = QStringLiteral("/o=Org/ou=Site/cn=Configuration/cn=Servers/cn=MAILSRV8");
    // Done after people is filled, because the indexes above count the skipped person too; from
    // here on nicks names only the kept rows.
    nicks.removeAt(2);

    EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    EXPECT_EQ(column(7), (QStringList{"MAILSRV7", "MAILSRV7", "MAILSRV7", "MAILSRV8"}));

    // Each row: the parse's trace, then the row's line of the log table.
    const QString parseTag = QStringLiteral("[Utilities]parseHomeServer");
    QStringList expected, seen;
    for (const QString& nick : nicks) {
        const QString server = nick == QLatin1String("piotr") ? QStringLiteral("MAILSRV8") : QStringLiteral("MAILSRV7");
        // Five lines for each row, in the order they are logged. The server is parsed anew for
        // each row, even when the row before had the same one.
        expected << parseTag + QStringLiteral(": Entering [Utilities]parseHomeServer_0")
                 << parseTag + QStringLiteral(": Raw msExchHomeServerName = /o=Org/ou=Site/cn=Configuration/cn=Servers/cn=") + server
                 << QStringLiteral(": Exchange Server = ") + server
                 << parseTag + QStringLiteral(": Exiting [Utilities]parseHomeServer_0")
                 << QStringLiteral("getNonSubscribersAD: ") + mvx::logTableLine(nick, nick + QStringLiteral(" Display"));
    }
    // Turns true at the rule under the table header, so that lines logged before the first row are
    // not compared.
    bool inTable = false;
    for (const mvxtest::LogLine& l : logLines()) {
        if (l.text == mvx::logTableRule()) {
            inTable = true;
            continue;
        }
        // Lines without a tag have to pass, because the "Exchange Server =" line of the parse
        // carries none.
        if (!inTable || !(l.tag.isEmpty() || l.tag == parseTag || l.tag == QLatin1String("getNonSubscribersAD")))
            continue;
        // Only the first two words of an "Exiting" line are compared; whatever follows them is
        // dropped.
        const QString text = l.text.startsWith(QLatin1String("Exiting ")) ? l.text.section(u' ', 0, 1) : l.text;
        seen << l.tag + QStringLiteral(": ") + text;
    }
    EXPECT_EQ(seen, expected);
}
