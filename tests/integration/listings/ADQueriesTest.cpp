// Domains, containers and mail users as the directory provider's searches find them.
#include "ListingsDomain.h"

#include "platform/directory/Directory.h"
#include "platform/directory/DirectoryText.h"
#include "server/state/ServerState.h"
#include "tests/integration/common/TemporaryNames.h"
#include "tests/integration/common/TestDomainEnv.h"
#include "tests/integration/common/TestDomainSettings.h"

using listingtest::ListingsDomain;
using listingtest::setOf;
using listingtest::strings;

namespace {

using ADQueries = ListingsDomain;

// The names of the objects of a container search, as the directory names them (organizational
// units carry no cn): the value of each path's first RDN.
QStringList names(const platform::Recordset& rs)
{
    // Each path must parse, since the result is dereferenced unchecked. A path whose DN starts
    // with "OU=Head Office," yields "Head Office". The order of the rows is kept, so an index here
    // also fits a list of another field.
    QStringList out;
    for (const QString& p : listingtest::strings(rs, QStringLiteral("AdsPath")))
        out << platform::rdnValue(platform::firstRdn(platform::AdsPath::parse(p)->dn()));
    return out;
}

// Nicknames of the mail users directly in Head Office, 17 in all. "dup.alias" also stands in the
// list below it, so the two together hold 22 rows but 21 different names.
const QStringList kHeadOfficeOneLevel = {"alindqvist", "bcastell", "cmendes", "dvolkov", "enowak", "farid",
                                         "confroom1", "ipetrov", "jgross", "KMixed.Case", "star*nick", "starXYZnick",
                                         "paren(nick)", "back\\slash", "longnames", "dup.alias", "pobrien"};
const QStringList kBelowHeadOffice = {"mres", "dup.alias", "nberg", "oivanova", "pkoch"};

} // namespace

TEST_F(ADQueries, TheForestsDomainByItsCanonicalName)
{
    const mvx::DomainList domains = mvx::getDomainList();
    // The key list must equal this one name, so a second domain in the answer would fail too.
    ASSERT_EQ(domains.keys(), QStringList{QStringLiteral("movarex.test")}) << logText().toStdString();
    EXPECT_EQ(domains.item(QStringLiteral("movarex.test")), domainDn());
    // The log must hold the pair once, as the name, a tab and the DN.
    EXPECT_EQ(logLinesWith({QStringLiteral("getDomainList) "), QStringLiteral("movarex.test\t") + domainDn()}).size(), 1);
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

TEST_F(ADQueries, ContainersOneLevelBelowAPath)
{
    const platform::Recordset top = mvx::ADTvGetContainers(QStringLiteral("GC://") + domainDn());
    ASSERT_TRUE(top.isOpen());
    EXPECT_EQ(top.fieldNames(), (QStringList{"AdsPath", "cn"}));
    const QSet<QString> found = setOf(names(top));
    for (const char* expected : {"Head Office", "Mail Container", "Contacts", "Empty Unit", "Special Names", "Users"})
        EXPECT_TRUE(found.contains(QLatin1String(expected))) << expected;
    // The set of names is checked for members and not for equality, so other containers right
    // below the domain do no harm. A deeper unit must still be absent.
    EXPECT_FALSE(found.contains(QStringLiteral("Sales"))) << "one level only";
    // Containers carry their cn; organizational units have none.
    EXPECT_TRUE(strings(top, QStringLiteral("cn")).contains(QStringLiteral("Mail Container")));
    // Each path is the global catalog's path of an object right below the domain: the catalog's
    // answer also holds the configuration partition's children, which are no part of the domain.
    for (const QString& p : strings(top, QStringLiteral("AdsPath"))) {
        EXPECT_TRUE(p.startsWith(QStringLiteral("GC://"))) << p.toStdString();
        EXPECT_TRUE(platform::dnIsChildOf(platform::AdsPath::parse(p)->dn(), domainDn())) << p.toStdString();
    }
    for (const char* configuration : {"Services", "Extended-Rights", "DisplaySpecifiers"})
        EXPECT_FALSE(found.contains(QLatin1String(configuration))) << configuration;
    EXPECT_FALSE(logLinesWith({QStringLiteral("ADTvGetContainers) "), QStringLiteral("Context = GC://")}).isEmpty());

    // A container without children is a successful search: the recordset is open with no rows, and
    // nothing is logged as an error.
    const platform::Recordset empty = mvx::ADTvGetContainers(gc(QStringLiteral("OU=Empty Unit")));
    EXPECT_TRUE(empty.isOpen());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

// Uses a unit of its own, so the number of children is known exactly: none at first, then one. The
// log is never cleared in between, so the counts below add up over both searches.
TEST_F(ADQueries, TheContainerSearchLogsItsQueryAndDumpsOnlyWhatItFound)
{
    const mvxtest::TestDomainEnv& env = mvxtest::TestDomainEnv::get();
    platform::Directory admin(mvxtest::adminSettings(env));
    const QString ou = QStringLiteral("OU=") + mvxtest::temporaryName(QStringLiteral("containers")) + u',' + env.baseDn;
    // Clears whatever already stands under this name, so that the add below cannot collide with
    // it.
    mvxtest::removeTree(admin, ou);
    const QList<platform::DirectoryAttribute> unit = {{QStringLiteral("objectClass"), {"organizationalUnit"}}};
    ASSERT_TRUE(admin.addObject(platform::AdsPath::ldap(ou).toString(), unit).ok());
    // Removes the unit when the test leaves by any road, a failed ASSERT included. It is declared
    // after admin and so destroyed before it, while the connection object it refers to still
    // exists.
    struct Remove {
        platform::Directory& admin;
        QString ou;
        ~Remove() { mvxtest::removeTree(admin, ou); }
    } remove{admin, ou};
    const QString path = platform::AdsPath::globalCatalog(ou).toString();
    // Built from the same command function as the search, so the log is held to the exact query
    // text and not to a copy of it kept here.
    const QString query = QStringLiteral("LDAP Query = ") + mvx::adContainersCommand(path).commandText();

    const platform::Recordset empty = mvx::ADTvGetContainers(path);
    EXPECT_TRUE(empty.isOpen());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_EQ(logLinesWith({QStringLiteral("ADTvGetContainers) "), query}).size(), 1);
    // An empty result logs its query but no dump.
    EXPECT_TRUE(logLinesWith({QStringLiteral("Object Recordset Dump")}).isEmpty());

    // The name holds a letter outside ASCII, which has to survive the add, the search and the
    // parsing of the path. The add uses the LDAP path, while the search reads the global catalog.
    const QString inner = QStringLiteral("OU=Zieliński Team,") + ou;
    ASSERT_TRUE(admin.addObject(platform::AdsPath::ldap(inner).toString(), unit).ok());
    platform::Recordset one = mvx::ADTvGetContainers(path);
    ASSERT_EQ(one.recordCount(), 1);
    EXPECT_EQ(one.position(), 0);  // back on its first row after the dump
    // Field 0 is AdsPath, the first of the two columns.
    EXPECT_EQ(platform::rdnValue(platform::firstRdn(platform::AdsPath::parse(one.value(0).toString())->dn())),
              QStringLiteral("Zieliński Team"));
    // Two searches have logged the query by now, but only the second found a row, so the dump
    // lines checked next are expected once.
    EXPECT_EQ(logLinesWith({QStringLiteral("ADTvGetContainers) "), query}).size(), 2);
    EXPECT_EQ(logLinesWith({QStringLiteral("VerInfo:("), QStringLiteral("ADTvGetContainers) "),
                            QStringLiteral("Object Recordset Dump")})
                  .size(),
              1);
    EXPECT_EQ(logLinesWith({QStringLiteral("ADTvGetContainers) "), QStringLiteral("AdsPath  ")}).size(), 1);
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

// Takes the path of each container as the search returned it and hands it straight to the user
// search. Each container holds one user with a nickname of its own, so a path escaped wrongly
// fails or leads to the wrong nickname.
TEST_F(ADQueries, ContainerNamesThatNeedEscapingLeadToExactlyTheirUsers)
{
    // With one level, a container answers only for the users directly in it.
    mvx::strADSearchScope = QStringLiteral("onelevel");
    const platform::Recordset special = mvx::ADTvGetContainers(gc(QStringLiteral("OU=Special Names")));
    // The names hold characters with a meaning in search filters, in DNs or in directory paths,
    // such as the star, the comma and the slash, as well as letters outside ASCII.
    const struct {
        const char* cn;
        const char* nick;
    } cases[] = {{"Star*Ops", "stella.ops"},   {"Paren (Team)", "tparen"}, {"Back\\Slash", "uback"},
                 {"\"Quoted\"", "vquote"},     {"Slash/Unit", "wslash"},   {"Comma, Inc.", "xcomma"},
                 {"Zürich Ærø", "oaerlig"},    {"O'Neill Team", "yoneill"}, {"#Hash+Plus;Semi<Lt>", "zhash"}};
    // Both lists come from the same recordset in row order, so the index of a name is also the
    // index of its path.
    const QStringList cns = names(special);
    const QStringList paths = strings(special, QStringLiteral("AdsPath"));
    // Equal sizes, with each case found below, mean that the unit holds these nine containers and
    // no others.
    ASSERT_EQ(cns.size(), int(std::size(cases)));
    for (const auto& c : cases) {
        const QString cn = QString::fromUtf8(c.cn);
        SCOPED_TRACE(c.cn);
        const qsizetype i = cns.indexOf(cn);
        ASSERT_GE(i, 0);
        // The whole list is compared, so a second user in the answer fails as well as a missing
        // one.
        EXPECT_EQ(strings(mvx::getADUsers(paths[i]), QStringLiteral("mailNickname")), QStringList{QString::fromUtf8(c.nick)});
    }
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

TEST_F(ADQueries, MailUsersOneLevelOrTheWholeSubtree)
{
    const QString headOffice = gc(QStringLiteral("OU=Head Office"));
    mvx::strADSearchScope = QStringLiteral("onelevel");
    platform::Recordset rs = mvx::getADUsers(headOffice);
    ASSERT_TRUE(rs.isOpen());
    EXPECT_EQ(rs.fieldNames(), mvx::adUserColumns());
    // The set comparison ignores order but also hides repeats; the row count after it catches a
    // user listed twice.
    EXPECT_EQ(setOf(strings(rs, QStringLiteral("mailNickname"))), setOf(kHeadOfficeOneLevel));
    EXPECT_EQ(rs.recordCount(), kHeadOfficeOneLevel.size());

    // "Subtree" in another case leaves the scope to the provider, whose default is the subtree.
    for (const char* option : {"subtree", "Subtree"}) {
        mvx::strADSearchScope = QLatin1String(option);
        // "dup.alias" occurs at both levels, so the sets hold 21 names while the count below
        // expects 17 + 5 = 22 rows.
        EXPECT_EQ(setOf(strings(mvx::getADUsers(headOffice), QStringLiteral("mailNickname"))),
                  setOf(kHeadOfficeOneLevel + kBelowHeadOffice))
            << option;
        EXPECT_EQ(mvx::getADUsers(headOffice).recordCount(), kHeadOfficeOneLevel.size() + kBelowHeadOffice.size());
    }
    // The scope is logged as the option was written, capital letter included.
    EXPECT_FALSE(logLinesWith({QStringLiteral("SearchScope = Subtree")}).isEmpty());
}

TEST_F(ADQueries, AUsersThirteenColumns)
{
    mvx::strADSearchScope = QStringLiteral("onelevel");
    platform::Recordset rs = mvx::getADUsers(gc(QStringLiteral("OU=Head Office")));
    // The server's row order is not relied on: the walk stops at the wanted nickname or at the
    // end. eof() is tested before the value is read, and the ASSERT below tells the two outcomes
    // apart.
    for (rs.moveFirst(); !rs.eof() && rs.value(QStringLiteral("mailNickname")).toString() != QStringLiteral("alindqvist");)
        rs.moveNext();
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value(QStringLiteral("AdsPath")).toString(), gc(QStringLiteral("CN=Ada Lindqvist,OU=Head Office")));
    EXPECT_EQ(rs.value(QStringLiteral("displayName")).toString(), QStringLiteral("Ada Lindqvist"));
    EXPECT_EQ(rs.value(QStringLiteral("givenName")).toString(), QStringLiteral("Ada"));
    EXPECT_EQ(rs.value(QStringLiteral("sn")).toString(), QStringLiteral("Lindqvist"));
    EXPECT_EQ(rs.value(QStringLiteral("telephoneNumber")).toString(), QStringLiteral("+1 555 0101"));
    EXPECT_EQ(rs.value(QStringLiteral("brantelDweloDtmfId")).toString(), QStringLiteral("2001"));
    EXPECT_EQ(rs.value(QStringLiteral("brantelDweloUMLocationObjectId")).toString(),
              QStringLiteral("4d565820-0000-4000-8000-000000000001"));
    // The raw bytes are turned into a Guid and written by the same function that userId() uses.
    // For user 1 that is the GUID 4d565801-0000-4000-8000-000000000001, since the number is padded
    // to twelve hex digits.
    EXPECT_EQ(platform::guidToByteOrderHex(*platform::Guid::fromBytes(rs.value(QStringLiteral("objectGUID")).toByteArray())),
              listingtest::userId(1));
    EXPECT_EQ(rs.value(QStringLiteral("legacyExchangeDn")).toString(),
              QStringLiteral("/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=alindqvist"));
    // Only the store's own RDN and, on the next line, the server at the end of the name are
    // checked; the rest of either value is left open.
    EXPECT_TRUE(rs.value(QStringLiteral("homeMDB")).toString().startsWith(QStringLiteral("CN=Mailbox Store (MAILSRV1)")));
    EXPECT_TRUE(rs.value(QStringLiteral("msExchHomeServerName")).toString().endsWith(QStringLiteral("/cn=MAILSRV1")));
}
