// Both listings fill "#NonSubscribers" from the test domain.
#include "ListingsDomain.h"

#include "platform/com/ComponentRegistry.h"
#include "servercomponents/connectors/DirectoryQel.h"
#include "server/state/ServerState.h"
#include "tests/integration/common/TemporaryNames.h"
#include "windows/picker/results/PickerResults.h"

using listingtest::ListingsDomain;
using listingtest::setOf;
using listingtest::userId;

namespace {

using Listings = ListingsDomain;

// Head Office, one level: the mail users without a voice-mail location that have a name. Long Names
// is refused by the table (its given name is longer than the column).
const QStringList kHeadOfficeRows = {"cmendes",  "dvolkov",   "enowak",      "farid",       "ipetrov",
                                     "jgross",   "KMixed.Case", "star*nick", "starXYZnick", "paren(nick)",
                                     "back\\slash", "dup.alias", "pobrien"};

} // namespace

// The listing takes no arguments: the container and the search depth come from mvx::strNodeTag and
// mvx::strADSearchScope, so both must be set before the call. ASSERT_EQ stops the test on any
// other result, since every later check reads the table that the call fills.
TEST_F(Listings, MailUsersOfAContainerWithTheirRows)
{
    mvx::strADSearchScope = QStringLiteral("onelevel");
    mvx::strNodeTag = gc(QStringLiteral("OU=Head Office"));
    ASSERT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);

    EXPECT_EQ(setOf(column(1)), setOf(kHeadOfficeRows));
    // The set comparison above ignores order and repeats; comparing the row count with the 13
    // expected names also catches a user listed twice.
    EXPECT_EQ(column(1).size(), kHeadOfficeRows.size());
    for (const QVariantList& row : tableRows()) {
        EXPECT_EQ(row[0].toInt(), 0);
        if (row[1].toString() == QStringLiteral("cmendes")) {
            // Fixes the layout of a whole row: after the leading 0 come alias, display name, given
            // name, surname, telephone number, directory id, home server and legacy Exchange DN.
            // The server appears by its short name. The other rows are checked only where they
            // differ in kind.
            const QVariantList expected = {0,
                                           QStringLiteral("cmendes"),
                                           QStringLiteral("Carla Mendes"),
                                           QStringLiteral("Carla"),
                                           QStringLiteral("Mendes"),
                                           QStringLiteral("+1 555 0103"),
                                           userId(3),
                                           QStringLiteral("MAILSRV1"),
                                           QStringLiteral("/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=cmendes")};
            EXPECT_EQ(row, expected);
        }
        if (row[1].toString() == QStringLiteral("jgross")) {
            EXPECT_EQ(row[2].toString(), QString::fromUtf8("Jürgen Groß"));
            EXPECT_EQ(row[7].toString(), QStringLiteral("MAILSRV1"));
        }
        if (row[1].toString() == QStringLiteral("enowak")) {
            // toString() gives an empty text for a missing value and for an empty one alike, so
            // isValid() is what shows that the cell holds no value at all.
            EXPECT_FALSE(row[3].isValid()) << "no given name";
        }
        if (row[1].toString() == QStringLiteral("ipetrov")) {
            EXPECT_FALSE(row[7].isValid()) << "no home server";
        }
        if (row[1].toString() == QStringLiteral("dvolkov")) {
            // A second server name shows that the column follows each user rather than one value
            // for the whole listing.
            EXPECT_EQ(row[7].toString(), QStringLiteral("MAILSRV2"));
        }
    }

    // The log table has a line per row; the missing home server and the refused row are errors.
    EXPECT_EQ(logLinesWith({QStringLiteral("getNonSubscribersAD) "), QStringLiteral("Carla Mendes")}).size(), 1);
    // A refused row leaves no line of the kind that Carla Mendes gets above; it shows up only
    // among the errors counted next.
    EXPECT_EQ(logLinesWith({QStringLiteral("getNonSubscribersAD) "), QStringLiteral("Long Names")}).size(), 0);
    const QStringList errors = logLinesWith({QStringLiteral("[mdlQel]getNonSubscribersAD"), QStringLiteral("ERROR")});
    EXPECT_EQ(errors.size(), 2) << errors.join(u'\n').toStdString();
    EXPECT_EQ(logLinesWith({QStringLiteral("Err.Number = 94 Line: ")}).size(), 1);
}

// The expected names are 13 plus 4, but dup.alias stands in both lists, so the set holds 16. Two
// accounts in different containers share that alias and both must be listed, which only the
// separate count can show.
TEST_F(Listings, SubtreeAddsTheUsersOfTheContainersBelow)
{
    mvx::strNodeTag = gc(QStringLiteral("OU=Head Office"));
    mvx::strADSearchScope = QStringLiteral("subtree");
    ASSERT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    // Olga Ivanova below carries a location.
    EXPECT_EQ(setOf(column(1)), setOf(kHeadOfficeRows + QStringList{"mres", "dup.alias", "nberg", "pkoch"}));
    EXPECT_EQ(column(1).count(QStringLiteral("dup.alias")), 2);

    // A domain node reads the whole domain.
    mvx::strNodeTag = QStringLiteral("GC://") + domainDn();
    // The scope is still "subtree" from the first listing, so the search goes down from the
    // domain's root.
    ASSERT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::Listed);
    const QSet<QString> all = setOf(column(1));
    // Only a selection of names is looked for, because the domain may also hold users that other
    // tests added; an exact set would break on them.
    for (const char* nick : {"qroy", "rdiaz", "sdefault", "stella.ops", "oaerlig", "zhash", "cmendes"})
        EXPECT_TRUE(all.contains(QLatin1String(nick))) << nick;
    EXPECT_FALSE(all.contains(QStringLiteral("alindqvist")));
}

// The seeded row is a marker: if a listing that finds nobody cleared or refilled the table,
// "earlier" would be gone. It is seeded once, before the loop, so it has to survive both
// containers. This differs from the Exchange 5.5 listing, which empties the table in the same
// case.
TEST_F(Listings, AContainerWithoutMailUsersLeavesTheTableAlone)
{
    seedTable(QStringLiteral("earlier"));
    for (const char* rdns : {"OU=Contacts", "OU=Empty Unit"}) {
        mvx::strNodeTag = gc(QLatin1String(rdns));
        EXPECT_EQ(mvx::getNonSubscribersAD(), mvx::ListingResult::NoneFound) << rdns;
        EXPECT_EQ(column(1), QStringList{"earlier"});
    }
    // Finding nobody is an ordinary outcome, reported by the result alone and not logged as an
    // error.
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

// The order of the setup matters: the connectors must be registered and fExchange2000 cleared
// before createQel runs, because that call makes the object the listing then works through.
TEST_F(Listings, TheExchange55ListingOverTheConnectorStandIn)
{
    mvx::registerDirectoryConnectors();
    // The id is stored in upper case, so matching it with the directory's id has to ignore case;
    // pkoch is accordingly missing from the three names expected below.
    addSubscribers({userId(0x16).toUpper()});  // Pia Koch is a subscriber already
    mvx::fExchange2000 = false;
    mvx::createQel();
    ASSERT_TRUE(mvx::objQel());

    mvx::strServer = QStringLiteral("MAILSRV2");
    mvx::strComboServerText = QStringLiteral("MAILSRV2");
    ASSERT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::Listed);
    // The listing covers the whole domain: judged on the seeded users, as other tests add their own.
    QStringList seeded;
    for (const QVariantList& row : tableRows())
        if (mvxtest::isSeededDirectoryId(row[6].toString()))
            seeded << row[1].toString();
    EXPECT_EQ(setOf(seeded), setOf({"dvolkov", "rdiaz", "oaerlig"}));
    // Unlike the aliases, the server column is checked on every row, since users added by other
    // tests must also belong to the chosen server to be listed.
    EXPECT_EQ(setOf(column(7)), setOf({"MAILSRV2"}));
    for (const QVariantList& row : tableRows()) {
        // The checks inside run only if the row exists; the set comparison above reports a missing
        // one.
        if (row[1].toString() == QStringLiteral("oaerlig")) {
            EXPECT_EQ(row[2].toString(), QString::fromUtf8("Øyvind Ærlig"));
            EXPECT_EQ(row[6].toString(), userId(0x20));
            EXPECT_EQ(row[8].toString(), QStringLiteral("/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=oaerlig"));
        }
    }
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());

    // A server without mail users: the table is rebuilt empty.
    mvx::strServer = QStringLiteral("NOSUCHSERVER");
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::NoneFound);
    EXPECT_TRUE(tableRows().isEmpty());
}

// With fExchange2000 false, createQel asks for the Exchange 5.5 connector. When it is marked as
// not installed, the failure ends up in the log and objQel stays empty.
TEST_F(Listings, AConnectorThatIsNotInstalledIsLoggedAndListsNothing)
{
    mvx::registerDirectoryConnectors();
    platform::componentRegistry().setInstalled(QString::fromLatin1(mvx::kQelEx55ProgId), false);
    mvx::fExchange2000 = false;
    mvx::createQel();
    // The component registry is shared, so the mark is put back before any check. This does not
    // bring the object back: objQel stays empty after the failed createQel.
    platform::componentRegistry().setInstalled(QString::fromLatin1(mvx::kQelEx55ProgId), true);
    EXPECT_FALSE(mvx::objQel());
    EXPECT_EQ(logLinesWith({QStringLiteral("[mdlQel]createQel"), QStringLiteral("Class not registered")}).size(), 1);

    mvx::strServer = QStringLiteral("MAILSRV1");
    // DirectoryFailed keeps a missing connector apart from NoneFound, which stands for a server
    // that was asked and has no mail users to offer.
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::DirectoryFailed);
    EXPECT_TRUE(tableRows().isEmpty());
}
