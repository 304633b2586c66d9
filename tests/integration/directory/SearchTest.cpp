/*
 * Checks searches against a live domain: which entries each scope returns, how result paths are
 * formed, filter escaping, paging, size limits and the codes of failed searches. The run helper
 * turns its arguments into a DirectorySearch and sends it over the shared admin connection; tests
 * that need other fields fill in a search themselves. Tests that create entries put them in an OU
 * of their own below the process's OU, so that exact counts and name sets are not disturbed by
 * other tests. A few searches cover the whole domain or the configured bulk OU and depend on what
 * is there.
 */
#include "DomainTest.h"
#include "platform/directory/DirectoryObject.h"
#include "platform/directory/DirectoryRecordset.h"

#include <QSet>

using namespace platform;

namespace {

class DirectorySearches : public DomainTest {
protected:
    // Hands the result back unchecked, so that tests expecting a failure can use it too. The small
    // default page size makes even short listings span pages, and the size limit keeps its
    // default.
    DirectoryResult<QList<DirectoryEntry>> run(const QString& base, SearchScope scope, const QString& filter,
                                               const QStringList& attributes = {QStringLiteral("cn")}, int pageSize = 10)
    {
        DirectorySearch s;
        s.basePath = base;
        s.scope = scope;
        s.filter = filter;
        s.attributes = attributes;
        s.pageSize = pageSize;
        return admin().search(s);
    }
    // Collects the unescaped RDN values, so Child, One appears without a backslash. A set ignores
    // order, which the server does not promise, and drops duplicates, so tests that care about the
    // number of entries check the size of the list.
    static QSet<QString> names(const QList<DirectoryEntry>& entries)
    {
        QSet<QString> out;
        for (const DirectoryEntry& e : entries)
            out << rdnValue(e.name());
        return out;
    }
};

TEST_F(DirectorySearches, EachScopeFindsWhatItCovers)
{
    const QString top = addOu(testOu(), QStringLiteral("Scopes"));
    addContact(top, QStringLiteral("direct one"));
    addContact(top, QStringLiteral("direct two"));
    const QString child = addOu(top, QStringLiteral("Child"));
    addContact(child, QStringLiteral("nested"));
    const QString filter = QStringLiteral("(objectClass=contact)");

    // The contact named nested lies one OU deeper and must be left out here; the subtree search
    // below must add it.
    DirectoryResult<QList<DirectoryEntry>> r = run(ldapPath(top), SearchScope::OneLevel, filter);
    ASSERT_TRUE(r.ok()) << r.status;
    EXPECT_EQ(names(r.value), QSet<QString>({QStringLiteral("direct one"), QStringLiteral("direct two")}));

    // A subtree also covers both OUs, but the filter lets contacts through alone, so three names
    // are expected and not five.
    r = run(ldapPath(top), SearchScope::Subtree, filter);
    ASSERT_TRUE(r.ok()) << r.status;
    EXPECT_EQ(names(r.value),
              QSet<QString>({QStringLiteral("direct one"), QStringLiteral("direct two"), QStringLiteral("nested")}));

    // The filter matches any entry, so the single result shows that the scope alone keeps the
    // children out.
    r = run(ldapPath(top), SearchScope::Base, QStringLiteral("(objectClass=*)"));
    ASSERT_TRUE(r.ok()) << r.status;
    ASSERT_EQ(r.value.size(), 1);
    EXPECT_EQ(r.value.first().distinguishedName().toLower(), top.toLower());

    // One level down from the OU: only the containers directly below, as the picker's tree reads them.
    r = run(ldapPath(top), SearchScope::OneLevel,
            QStringLiteral("(|(objectCategory=organizationalUnit)(objectCategory=container))"),
            {QStringLiteral("AdsPath"), QStringLiteral("cn")});
    ASSERT_TRUE(r.ok()) << r.status;
    ASSERT_EQ(r.value.size(), 1);
    // name() is the whole RDN with its type, unlike the bare values that names() collects. The two
    // contacts at this level are dropped by the filter.
    EXPECT_EQ(r.value.first().name(), QStringLiteral("OU=Child"));
}

TEST_F(DirectorySearches, ResultsCarryThePathsOfTheSearch)
{
    const QString top = addOu(testOu(), QStringLiteral("Paths"));
    // The comma needs escaping in a DN and the slash in a path, so this one name exercises both.
    const QString dn = addContact(top, QStringLiteral("Smith/Jones, Ann"));
    const QString host = domain().address;
    // The forms a base can take: LDAP or global catalog, with or without a server, and with a
    // port. Results have to keep the form of their base.
    const QString bases[] = {
        ldapPath(top),
        AdsPath::ldap(top, host).toString(),
        AdsPath::ldap(top, host, domain().ldapPort).toString(),
        AdsPath::globalCatalog(top).toString(),
        AdsPath::globalCatalog(top, host).toString(),
    };
    for (const QString& base : bases) {
        SCOPED_TRACE(base.toStdString());
        const DirectoryResult<QList<DirectoryEntry>> r =
            run(base, SearchScope::OneLevel, QStringLiteral("(objectClass=contact)"), {QStringLiteral("AdsPath")});
        ASSERT_TRUE(r.ok()) << r.status;
        ASSERT_EQ(r.value.size(), 1);
        const AdsPath basePath = *AdsPath::parse(base);
        const QString expected = basePath.withDn(r.value.first().distinguishedName()).toString();
        EXPECT_EQ(r.value.first().adsPath(), expected);
        EXPECT_TRUE(r.value.first().adsPath().contains(QStringLiteral("Smith\\/Jones\\, Ann")));
        EXPECT_EQ(r.value.first().distinguishedName().toLower(), dn.toLower());
        // The path binds back to the same object.
        DirectoryResult<DirectoryObject> o = DirectoryObject::bind(admin(), r.value.first().adsPath());
        ASSERT_TRUE(o.ok()) << o.status;
        EXPECT_EQ(o.value.distinguishedName().toLower(), dn.toLower());
    }
}

TEST_F(DirectorySearches, FilterValuesAreEscapedAndMatchOnlyThemselves)
{
    const QString top = addOu(testOu(), QStringLiteral("Hostile"));
    // Names with characters that mean something in a filter, a DN or a path. Left unescaped, the
    // first would turn the comparison into a test for presence and match every contact with a
    // display name, and x)(cn=* would close its term and add a second condition.
    const QStringList hostile = {
        QStringLiteral("*"),
        QStringLiteral("a*b"),
        QStringLiteral("(paren)"),
        QStringLiteral("x)(cn=*"),
        QStringLiteral("back\\slash"),
        QStringLiteral("comma, name"),
        QStringLiteral("plus+sign=eq"),
        QStringLiteral("quote\"d <angle>; semi"),
        QStringLiteral("#hash"),
        QStringLiteral("slash/name"),
        QStringLiteral("Müller"),
    };
    for (const QString& name : hostile)
        addContact(top, name, {{QStringLiteral("description"), {name.toUtf8()}}});
    // A neighbour with no special characters, which a filter that had turned into a wildcard would
    // return as well, breaking the count of one.
    addContact(top, QStringLiteral("plain"), {{QStringLiteral("description"), {"plain"}}});

    for (const QString& name : hostile) {
        SCOPED_TRACE(name.toStdString());
        // The search goes by displayName, so it relies on addContact storing the name there as
        // well as in cn. In a filter a literal * is written \2a, which matches that character and
        // nothing else.
        const QString filter = QStringLiteral("(&(objectClass=contact)(displayName=%1))").arg(escapeFilterValue(name));
        const DirectoryResult<QList<DirectoryEntry>> r =
            run(ldapPath(top), SearchScope::Subtree, filter, {QStringLiteral("AdsPath"), QStringLiteral("description")});
        ASSERT_TRUE(r.ok()) << r.status;
        ASSERT_EQ(r.value.size(), 1);
        // rdnValue undoes the escaping of the DN, so the name must come back exactly as it was
        // given.
        EXPECT_EQ(rdnValue(r.value.first().name()), name);
        EXPECT_EQ(r.value.first().firstString(QStringLiteral("description")), name);
        // Its path, escapes and all, binds the same object again.
        DirectoryResult<DirectoryObject> o = DirectoryObject::bind(admin(), r.value.first().adsPath());
        ASSERT_TRUE(o.ok()) << o.status;
        EXPECT_EQ(o.value.getString(QStringLiteral("displayName")).value, name);
    }
}

TEST_F(DirectorySearches, ListingsLongerThanAPageAreReadToTheEnd)
{
    // The configured number must be the exact count of matching entries in the bulk OU, because
    // the result is compared with it for equality.
    QString base = domain().bulkOuDn;
    int expected = domain().bulkUsers;
    QString filter = QStringLiteral("(objectCategory=person)");
    if (expected <= 1000 || base.isEmpty()) {
        // The domain has no bulk users of its own: make more entries than a server page holds.
        base = addOu(testOu(), QStringLiteral("Many"));
        // At a page size of 10 these take 111 pages, the last one holding 5 entries.
        expected = 1105;
        for (int i = 0; i < expected; ++i)
            addContact(base, QStringLiteral("bulk %1").arg(i, 4, 10, QLatin1Char('0')));
        filter = QStringLiteral("(objectClass=contact)");
    }
    // With 0 the caller names no page size, and the listing must still be complete instead of
    // ending at the server's own limit.
    for (int pageSize : {10, 0}) {
        SCOPED_TRACE(pageSize);
        const DirectoryResult<QList<DirectoryEntry>> r =
            run(ldapPath(base), SearchScope::Subtree, filter, {QStringLiteral("objectGUID")}, pageSize);
        ASSERT_TRUE(r.ok()) << r.status;
        EXPECT_EQ(r.value.size(), expected);
        QSet<QString> guids;
        for (const DirectoryEntry& e : r.value)
            guids << e.guid();
        // The count alone would not show one page read twice and another skipped; distinct GUIDs
        // do.
        EXPECT_EQ(guids.size(), expected);  // no page read twice
    }
}

TEST_F(DirectorySearches, GlobalCatalogListsTheForestsDomains)
{
    DirectoryResult<RootDse> root = admin().rootDse();
    ASSERT_TRUE(root.ok()) << root.status;
    ASSERT_FALSE(root.value.rootDomainNamingContext.isEmpty());
    const QStringList columns = {QStringLiteral("canonicalName"), QStringLiteral("distinguishedName")};
    DirectorySearch s;
    // The path names no server, so the connection has to find the global catalog by itself.
    s.basePath = QStringLiteral("GC://") + root.value.rootDomainNamingContext;
    s.filter = QStringLiteral("(objectCategory=domainDNS)");
    s.attributes = columns;
    s.pageSize = 20;
    const DirectoryResult<QList<DirectoryEntry>> r = admin().search(s);
    ASSERT_TRUE(r.ok()) << r.status;
    Recordset rs = toRecordset(r.value, columns);
    // One row is right for a forest with a single domain, which is then both the forest's root and
    // the test domain.
    ASSERT_EQ(rs.recordCount(), 1);
    const QVariantList canonical = rs.value(0).toList();
    // Columns follow the order of the list above. canonicalName arrives as a list even with one
    // value, while distinguishedName in column 1 is a plain string.
    ASSERT_EQ(canonical.size(), 1);
    // The canonical name of a domain itself ends in a slash, with nothing after it.
    EXPECT_EQ(canonical.first().toString(), dnsNameOfDomainDn(domain().baseDn) + QLatin1Char('/'));
    EXPECT_EQ(rs.value(1).toString().toLower(), domain().baseDn.toLower());
}

TEST_F(DirectorySearches, EveryEntryLiesInTheScopeOfTheSearch)
{
    // The global catalog answers a one-level search of the domain with the children of the
    // configuration partition too; the server's DNs come in its own escaping and case.
    const QString top = addOu(testOu(), QStringLiteral("In;Scope"));
    // The comma here and the semicolon in the parent's name can be escaped in more than one way,
    // so scope has to be judged by comparing DNs, not their text.
    addOu(top, QStringLiteral("Child, One"));
    addContact(addOu(top, QStringLiteral("Child Two")), QStringLiteral("grandchild"));
    const QString containers = QStringLiteral("(|(objectCategory=organizationalUnit)(objectCategory=container))");
    // baseDn repeats the base without scheme and in its original case, for the scope check below;
    // the last case searches with an upper-case path and must still find the unit.
    const struct {
        const char* why;
        QString base;
        QString baseDn;
        SearchScope scope;
    } cases[] = {
        {"the domain, one level, global catalog", AdsPath::globalCatalog(domain().baseDn).toString(), domain().baseDn,
         SearchScope::OneLevel},
        {"the domain, one level", ldapPath(domain().baseDn), domain().baseDn, SearchScope::OneLevel},
        {"a unit, one level, global catalog", AdsPath::globalCatalog(top).toString(), top, SearchScope::OneLevel},
        {"a unit, subtree, global catalog", AdsPath::globalCatalog(top).toString(), top, SearchScope::Subtree},
        {"a unit, base, in other case", ldapPath(top.toUpper()), top, SearchScope::Base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const DirectoryResult<QList<DirectoryEntry>> r = run(c.base, c.scope, containers, {QStringLiteral("cn")}, 100);
        ASSERT_TRUE(r.ok()) << r.status;
        // Without this, an empty answer would pass, as the loop below would have nothing to check.
        EXPECT_FALSE(r.value.isEmpty());
        for (const DirectoryEntry& e : r.value) {
            const QString& dn = e.distinguishedName();
            // Each scope has its own test: the base itself, a direct child, or anything at or
            // below the base. The subtree search of the unit also returns the unit, which matches
            // the filter, so dnWithin must accept the base.
            const bool inScope = c.scope == SearchScope::Base       ? sameDn(dn, c.baseDn)
                                 : c.scope == SearchScope::OneLevel ? dnIsChildOf(dn, c.baseDn)
                                                                    : dnWithin(dn, c.baseDn);
            EXPECT_TRUE(inScope) << dn.toStdString();
        }
    }
    // The checks above would not notice if entries that belong in the answer were dropped too, so
    // this one compares the full set of children. The grandchild is a contact and one level too
    // deep.
    const DirectoryResult<QList<DirectoryEntry>> children =
        run(AdsPath::globalCatalog(top).toString(), SearchScope::OneLevel, containers);
    ASSERT_TRUE(children.ok()) << children.status;
    EXPECT_EQ(names(children.value), QSet<QString>({QStringLiteral("Child, One"), QStringLiteral("Child Two")}));
}

TEST_F(DirectorySearches, ASearchOfTheWholeDomainSkipsReferencesToItsOwnPartitions)
{
    // The server answers a subtree search of the domain with references to the configuration and
    // DNS partitions it also holds; those do not make the answer partial.
    const DirectoryResult<QList<DirectoryEntry>> r =
        run(ldapPath(domain().baseDn), SearchScope::Subtree, QStringLiteral("(objectCategory=domainDNS)"));
    ASSERT_TRUE(r.ok()) << r.status;
    // The domain's own head entry is the single match; nothing from the referenced partitions is
    // added.
    EXPECT_EQ(r.value.size(), 1);
}

TEST_F(DirectorySearches, ASizeLimitReachedIsAnErrorNotTheFirstEntries)
{
    const QString top = addOu(testOu(), QStringLiteral("Limited"));
    for (int i = 0; i < 6; ++i)
        addContact(top, QStringLiteral("limited %1").arg(i));
    // In pages of 2 the limit of 3 is passed within the second page, so it must count over the
    // whole search and not per page; 0 covers a search without a page size.
    for (int pageSize : {2, 0}) {
        SCOPED_TRACE(pageSize);
        DirectorySearch s;
        s.basePath = ldapPath(top);
        s.filter = QStringLiteral("(objectClass=contact)");
        s.pageSize = pageSize;
        s.sizeLimit = 3;
        const DirectoryResult<QList<DirectoryEntry>> r = admin().search(s);
        EXPECT_EQ(r.code(), dircode::SizeLimitExceeded) << r.status;
        // The entries received before the limit are discarded, so a caller cannot take them for
        // the whole list.
        EXPECT_TRUE(r.value.isEmpty());
        s.sizeLimit = 6;  // exactly enough
        // Six entries under a limit of 6 are a complete answer: the error is for more entries than
        // the limit, not for a count equal to it.
        EXPECT_EQ(admin().search(s).value.size(), 6);
    }
}

TEST_F(DirectorySearches, FailuresAreErrorsNotEmptyLists)
{
    // The first two cases have a usable path, with a missing base or a filter that lacks its
    // closing parenthesis. The last two fail on the path: a bare DN without a scheme is refused
    // just as an empty string is.
    const struct {
        const char* why;
        QString base;
        QString filter;
        qint32 code;
    } cases[] = {
        {"no such base", ldapPath(QStringLiteral("OU=nowhere,") + domain().baseDn), QStringLiteral("(objectClass=*)"),
         dircode::NoSuchObject},
        {"bad filter", ldapPath(domain().baseDn), QStringLiteral("(cn=a"), dircode::FilterUnknown},
        {"not a path", QStringLiteral("OU=x,DC=y"), QStringLiteral("(objectClass=*)"), dircode::BadPathname},
        {"empty path", QString(), QStringLiteral("(objectClass=*)"), dircode::BadPathname},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const DirectoryResult<QList<DirectoryEntry>> r = run(c.base, SearchScope::Subtree, c.filter);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(quint32(r.code()), quint32(c.code)) << r.status;
        // The list stays empty on failure, so the status is what tells a failed search from one
        // that found nothing.
        EXPECT_TRUE(r.value.isEmpty());
    }
}

} // namespace
