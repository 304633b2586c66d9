// The test domain that the samba_dc fixture starts, checked with the OpenLDAP and Kerberos command
// line tools: the ways in, the schema extension, the seed and paging. Every other integration test
// relies on these.
#include "tests/integration/common/TestDomainEnv.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using mvxtest::TestDomainEnv;

// GoogleTest finds PrintTo by the namespace of its argument, so the overloads have to stand where
// Qt's own types do, also when Qt is built inside a namespace.
QT_BEGIN_NAMESPACE
// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Joins the entries into one bracketed line, so that a failed comparison of valuesOf results shows
// both lists side by side.
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}
QT_END_NAMESPACE

namespace {

// What a finished command line tool left behind. The exit code stays -1 when the tool could not be
// started or crashed, so a check for 0 fails then too.
struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the tools against the domain. Tests go through search for simple binds and call run
// directly where a tool needs its own options or environment; valuesOf then picks attribute values
// out of the LDIF text.
class TestDomainTest : public ::testing::Test {
protected:
    const TestDomainEnv& env = TestDomainEnv::get();

    // A fatal failure here keeps the test body from running, so tests can rely on the settings
    // being loaded.
    void SetUp() override { ASSERT_TRUE(env.loaded()) << env.error.toStdString(); }

    ToolRun run(const QString& program, const QStringList& args, const QStringList& extraEnv = {},
                const QByteArray& input = {}) const
    {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The OpenLDAP tools read these two. With "demand" they give up on a server certificate
        // that the test CA does not vouch for, so a successful TLS search also proves the
        // certificate.
        e.insert(QStringLiteral("LDAPTLS_CACERT"), env.caCert);
        e.insert(QStringLiteral("LDAPTLS_REQCERT"), QStringLiteral("demand"));
        // Splits at the first equals sign only, so a value may contain more of them. These come
        // last and override variables of the same name.
        for (const QString& kv : extraEnv)
            e.insert(kv.section(u'=', 0, 0), kv.section(u'=', 1));
        p.setProcessEnvironment(e);
        p.start(program, args);
        ToolRun r;
        if (!p.waitForStarted(10000))
            return r;
        p.write(input);
        // Signals end of input, without which a tool reading standard input to its end would go on
        // waiting.
        p.closeWriteChannel();
        p.waitForFinished(60000);
        r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // ldapsearch with a simple bind of the given account (administrator by default).
    ToolRun search(const QString& uri, const QStringList& query, bool startTls = false, const QString& user = {},
                   const QString& passwordFile = {}) const
    {
        // The options that matter to the callers are "ldif-wrap=no", which keeps a value on one
        // line for valuesOf, and "-y", which takes the password from a file and so keeps it off
        // the command line.
        QStringList args{QStringLiteral("-LLL"), QStringLiteral("-o"), QStringLiteral("ldif-wrap=no"),
                         QStringLiteral("-o"), QStringLiteral("nettimeout=10"), QStringLiteral("-x"),
                         QStringLiteral("-H"), uri,
                         QStringLiteral("-D"), user.isEmpty() ? env.adminUpn : user,
                         QStringLiteral("-y"), passwordFile.isEmpty() ? env.adminPasswordFile : passwordFile};
        // The doubled Z makes StartTLS mandatory; with a single one the tool would carry on
        // unencrypted when it fails.
        if (startTls)
            args << QStringLiteral("-ZZ");
        return run(QStringLiteral("ldapsearch"), args + query);
    }

    // Values of one attribute in unwrapped LDIF, base64 ones ("attr:: ...") decoded.
    static QStringList valuesOf(const QString& ldif, const QString& attribute)
    {
        QStringList found;
        // The blank after the colon keeps the two forms apart: "name:: WsO8cmljaA==" does not
        // begin with "name: ", so it goes through the Base64 branch and comes out as "Zürich". The
        // attribute name must be spelled as the server returns it.
        const QString plain = attribute + QStringLiteral(": ");
        const QString encoded = attribute + QStringLiteral(":: ");
        for (const QString& line : ldif.split(u'\n')) {
            if (line.startsWith(plain))
                found << line.mid(plain.size());
            else if (line.startsWith(encoded))
                found << QString::fromUtf8(QByteArray::fromBase64(line.mid(encoded.size()).toLatin1()));
        }
        return found;
    }

    QString uri(const char* scheme, int port) const
    {
        // The first arg call fills %1 and %2 together, so a percent sign in the address could not
        // be taken for a placeholder; the port then fills %3.
        return QStringLiteral("%1://%2:%3").arg(QLatin1String(scheme), env.address).arg(port);
    }
};

TEST_F(TestDomainTest, EnvFileDescribesTheDomainAndKeepsSecretsPrivate)
{
    EXPECT_EQ(env.realm, QStringLiteral("MOVAREX.TEST"));
    EXPECT_EQ(env.baseDn, QStringLiteral("DC=movarex,DC=test"));
    EXPECT_EQ(env.netbiosDomain, QStringLiteral("MOVAREX"));
    EXPECT_TRUE(env.address.startsWith(QStringLiteral("127."))) << env.address.toStdString();
    // A quoted value comes back without its quotes and with its backslash.
    EXPECT_EQ(env.value(QStringLiteral("ADMIN_NT4_NAME")), QStringLiteral("MOVAREX\\Administrator"));
    EXPECT_TRUE(env.value(QStringLiteral("STORE_A_DN")).startsWith(QStringLiteral("CN=Mailbox Store (MAILSRV1),")));
    for (const char* key : {"ADMIN_PASSWORD_FILE", "RIGHTS_HOLDER_PASSWORD_FILE", "RIGHTS_NONE_PASSWORD_FILE",
                            "RIGHTS_GRANTER_PASSWORD_FILE"}) {
        const QString file = env.value(QLatin1String(key));
        struct stat st {};
        // Fatal, because the mode and size below mean nothing when stat fails.
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << key;
        // The mask removes the file type bits and leaves the permissions, which must be exactly
        // read and write for the owner.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << key;
        EXPECT_GT(st.st_size, 7) << key;
    }
    EXPECT_FALSE(env.adminPassword().contains(u'\n'));
}

TEST_F(TestDomainTest, SimpleBindWorksOverTlsOnEveryPortAndIsRefusedInTheClear)
{
    // One row for each combination of port and TLS method; the name goes into the failure message.
    struct Way {
        const char* name;
        QString uri;
        bool startTls;
    };
    const Way ways[] = {
        {"ldaps", uri("ldaps", env.ldapsPort), false},
        {"StartTLS", uri("ldap", env.ldapPort), true},
        {"global catalog over TLS", uri("ldaps", env.gcsPort), false},
        {"global catalog with StartTLS", uri("ldap", env.gcPort), true},
    };
    for (const Way& w : ways) {
        // A base search of the empty name reads the server's root entry. Its defaultNamingContext
        // shows that the answer came from the expected domain and not just from some server.
        const ToolRun r = search(w.uri, {QStringLiteral("-s"), QStringLiteral("base"), QStringLiteral("-b"), QString(),
                                     QStringLiteral("defaultNamingContext")},
                             w.startTls);
        EXPECT_EQ(r.exitCode, 0) << w.name << ": " << r.err.toStdString();
        EXPECT_EQ(valuesOf(r.out, QStringLiteral("defaultNamingContext")), QStringList{env.baseDn}) << w.name;
    }

    // The seeded accounts log in with their own password files and read their own entries.
    for (const char* account : {"RIGHTS_HOLDER", "RIGHTS_NONE", "RIGHTS_GRANTER"}) {
        // The account is a key prefix: "RIGHTS_HOLDER" leads to the settings RIGHTS_HOLDER_DN,
        // RIGHTS_HOLDER_UPN and RIGHTS_HOLDER_PASSWORD_FILE. Asking for "1.1" requests no
        // attributes, so the entry comes back as its dn line alone.
        const QString key = QLatin1String(account);
        const QString dn = env.value(key + QStringLiteral("_DN"));
        const ToolRun r = search(uri("ldaps", env.ldapsPort),
                                 {QStringLiteral("-s"), QStringLiteral("base"), QStringLiteral("-b"), dn, QStringLiteral("1.1")},
                                 false, env.value(key + QStringLiteral("_UPN")),
                                 env.value(key + QStringLiteral("_PASSWORD_FILE")));
        EXPECT_EQ(r.exitCode, 0) << account << ": " << r.err.toStdString();
        EXPECT_EQ(valuesOf(r.out, QStringLiteral("dn")), QStringList{dn}) << account;
    }

    const ToolRun clear = search(uri("ldap", env.ldapPort),
                             {QStringLiteral("-s"), QStringLiteral("base"), QStringLiteral("-b"), QString(), QStringLiteral("dn")});
    // Exit code 8 is the LDAP result for stronger authentication required. Checking for it, and
    // not just for any failure, tells the refusal apart from a wrong password or an unreachable
    // server.
    EXPECT_EQ(clear.exitCode, 8) << "strong authentication required: " << clear.err.toStdString();
}

TEST_F(TestDomainTest, KerberosTicketBindsWithGssapiByAddress)
{
    // Holds the ticket cache, so the caller's own Kerberos tickets are neither used nor replaced,
    // and the ticket disappears with the directory.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Both tools get the same three settings: kinit writes the cache that ldapsearch reads.
    // LDAPSASL_NOCANON, like "-N" below, stops the host name from being looked up backwards, so
    // the service ticket is asked for under the address in the URI.
    const QStringList krb{QStringLiteral("KRB5_CONFIG=") + env.krb5Config,
                          QStringLiteral("KRB5CCNAME=FILE:") + dir.filePath(QStringLiteral("ccache")),
                          QStringLiteral("LDAPSASL_NOCANON=1")};
    // kinit takes the password from standard input, where the line break ends it. Without a ticket
    // the search could not bind, hence the fatal check after it.
    const ToolRun kinit = run(QStringLiteral("kinit"), {env.adminPrincipal}, krb, env.adminPassword().toUtf8() + '\n');
    ASSERT_EQ(kinit.exitCode, 0) << kinit.err.toStdString();
    // Uses run, not search, because search always adds the options of a simple bind. The URI is
    // plain ldap without StartTLS, where the password bind of the previous test is refused.
    const ToolRun r = run(QStringLiteral("ldapsearch"),
                      {QStringLiteral("-LLL"), QStringLiteral("-N"), QStringLiteral("-Y"), QStringLiteral("GSSAPI"),
                       QStringLiteral("-H"), uri("ldap", env.gcPort), QStringLiteral("-b"), env.baseDn,
                       QStringLiteral("(mailNickname=cmendes)"), QStringLiteral("dn")},
                      krb);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Compares the whole list, so a second entry with the same nickname would fail the test as
    // well.
    EXPECT_EQ(valuesOf(r.out, QStringLiteral("dn")),
              QStringList{QStringLiteral("CN=Carla Mendes,OU=Head Office,") + env.baseDn});
}

TEST_F(TestDomainTest, SchemaHoldsTheMailAndSubscriberAttributesInTheGlobalCatalog)
{
    const QString attributes[] = {QStringLiteral("mailNickname"), QStringLiteral("homeMDB"),
                                  QStringLiteral("msExchHomeServerName"), QStringLiteral("legacyExchangeDN"),
                                  QStringLiteral("brantelDweloDtmfId"), QStringLiteral("brantelDweloObjectType"),
                                  QStringLiteral("brantelDweloUMLocationObjectId"),
                                  QStringLiteral("brantelDweloObjectId")};
    // The attribute definition is looked up by its LDAP name. One that is missing from the schema
    // gives an empty list, which differs from the single TRUE and fails in the same way as one
    // that is not replicated to the global catalog.
    for (const QString& a : attributes) {
        const ToolRun r = search(uri("ldaps", env.ldapsPort),
                             {QStringLiteral("-b"), env.schemaDn, QStringLiteral("(lDAPDisplayName=%1)").arg(a),
                              QStringLiteral("isMemberOfPartialAttributeSet")});
        EXPECT_EQ(r.exitCode, 0) << a.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(valuesOf(r.out, QStringLiteral("isMemberOfPartialAttributeSet")), QStringList{QStringLiteral("TRUE")})
            << a.toStdString();
    }

    // Stores are mailbox stores by class; the extended rights carry their well-known GUIDs.
    const ToolRun store = search(uri("ldaps", env.ldapsPort),
                             {QStringLiteral("-s"), QStringLiteral("base"), QStringLiteral("-b"),
                              env.value(QStringLiteral("STORE_D_DN")), QStringLiteral("objectClass")});
    // objectClass lists the whole chain of classes an entry belongs to, so the test looks for one
    // among them.
    EXPECT_TRUE(valuesOf(store.out, QStringLiteral("objectClass")).contains(QStringLiteral("msExchMDB")))
        << store.out.toStdString() << store.err.toStdString();
    const struct {
        const char* right;
        const char* guid;
    } rights[] = {{"Send-As", "ab721a54-1e2f-11d0-9819-00aa0040529b"},
                  {"Receive-As", "ab721a56-1e2f-11d0-9819-00aa0040529b"}};
    // The rights are found by their names below Extended-Rights, and the GUID is compared as text,
    // so its lower case spelling counts.
    for (const auto& right : rights) {
        const ToolRun r = search(uri("ldaps", env.ldapsPort),
                             {QStringLiteral("-s"), QStringLiteral("base"), QStringLiteral("-b"),
                              QStringLiteral("CN=%1,CN=Extended-Rights,%2").arg(QLatin1String(right.right), env.configDn),
                              QStringLiteral("rightsGuid")});
        EXPECT_EQ(valuesOf(r.out, QStringLiteral("rightsGuid")), QStringList{QLatin1String(right.guid)}) << right.right;
    }
}

TEST_F(TestDomainTest, GlobalCatalogListsTheSeededMailUsersWithTheirMailboxes)
{
    // All three conditions must hold: a nickname, the person category and a mailbox store. The
    // search goes to the global catalog's TLS port, so the attributes asked for must be replicated
    // there.
    const ToolRun r = search(uri("ldaps", env.gcsPort),
                         {QStringLiteral("-b"), env.baseDn,
                          QStringLiteral("(&(mailNickname=*)(objectCategory=person)(homeMDB=*))"),
                          QStringLiteral("mailNickname"), QStringLiteral("homeMDB"), QStringLiteral("brantelDweloDtmfId")});
    // Fatal, because after a failed search the list would be empty and the checks for absent
    // nicknames would pass for the wrong reason.
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList nicknames = valuesOf(r.out, QStringLiteral("mailNickname"));
    // Listed: plain mail users, subscribers, awkward nicknames, users deep in the tree.
    for (const char* nick : {"cmendes", "alindqvist", "enowak", "star*nick", "paren(nick)", "back\\slash", "pkoch",
                             "zhash", "yoneill"})
        EXPECT_TRUE(nicknames.contains(QLatin1String(nick))) << nick;
    // Not listed: no nickname, no mailbox, a computer, a group, a contact.
    for (const char* nick : {"hsato", "mailkiosk", "allstaff", "twebb", "ext.partner"})
        EXPECT_FALSE(nicknames.contains(QLatin1String(nick))) << nick;
    // Two accounts share this nickname, and both must be listed: a nickname does not identify a
    // user.
    EXPECT_EQ(nicknames.count(QStringLiteral("dup.alias")), 2);
    EXPECT_TRUE(valuesOf(r.out, QStringLiteral("homeMDB")).contains(env.value(QStringLiteral("STORE_C_DN"))));
    EXPECT_TRUE(valuesOf(r.out, QStringLiteral("brantelDweloDtmfId")).contains(QStringLiteral("2001")));
}

TEST_F(TestDomainTest, AwkwardlyNamedContainersAreReachableByTheirDistinguishedNames)
{
    // The dn is written with the escapes of a distinguished name on top of those of C++:
    // "Back\\5CSlash" is the text Back\5CSlash, in which \5C stands for one backslash. Letters
    // outside ASCII are given as their UTF-8 bytes, so \C3\BC is ü. Characters special to filters
    // alone, such as the star and the parentheses, need no escape here.
    const struct {
        const char* dn; // relative to OU=Special Names
        const char* name;
    } units[] = {
        {"OU=Star*Ops", "Star*Ops"},           {"OU=Paren (Team)", "Paren (Team)"},
        {"OU=Back\\5CSlash", "Back\\Slash"},   {"OU=\\\"Quoted\\\"", "\"Quoted\""},
        {"OU=Slash/Unit", "Slash/Unit"},       {"OU=Comma\\, Inc.", "Comma, Inc."},
        {"OU=O'Neill Team", "O'Neill Team"},   {"OU=\\#Hash\\+Plus\\;Semi\\<Lt\\>", "#Hash+Plus;Semi<Lt>"},
        {"OU=Z\\C3\\BCrich \\C3\\86r\\C3\\B8", "Zürich Ærø"},
    };
    for (const auto& u : units) {
        const QString dn = QString::fromUtf8(u.dn) + QStringLiteral(",OU=Special Names,") + env.baseDn;
        const ToolRun r = search(uri("ldaps", env.ldapsPort),
                             {QStringLiteral("-s"), QStringLiteral("base"), QStringLiteral("-b"), dn, QStringLiteral("name")});
        EXPECT_EQ(r.exitCode, 0) << u.dn << ": " << r.err.toStdString();
        // The server's own name for the unit must match the unescaped text, which shows that the
        // escapes led to the intended entry. Names outside ASCII arrive in Base64 and are decoded
        // by valuesOf.
        EXPECT_EQ(valuesOf(r.out, QStringLiteral("name")), QStringList{QString::fromUtf8(u.name)}) << u.dn;
    }
    // Seeded objects keep fixed GUIDs.
    const ToolRun carla = search(uri("ldaps", env.ldapsPort),
                             {QStringLiteral("-b"), env.baseDn,
                              QStringLiteral("(objectGUID=\\01\\58\\56\\4d\\00\\00\\00\\40\\80\\00\\00\\00\\00\\00\\00\\03)"),
                              QStringLiteral("mailNickname")});
    // The filter gives the GUID as its 16 stored bytes, where the first group is low byte first:
    // \01\58\56\4d is written 4d565801. The search covers the whole domain, so exactly one entry
    // may carry it.
    EXPECT_EQ(valuesOf(carla.out, QStringLiteral("mailNickname")), QStringList{QStringLiteral("cmendes")})
        << carla.err.toStdString();
}

TEST_F(TestDomainTest, PagedSearchWithPagesAboveOneThousandReturnsEveryEntry)
{
    // The schema partition holds well over a thousand attributes.
    auto count = [&](int pageSize) {
        // With "noprompt" the tool fetches page after page without waiting for a key, so its
        // output holds the entries of all pages. Each entry shows up as one dn line, which is what
        // gets counted.
        const ToolRun r = search(uri("ldaps", env.ldapsPort),
                             {QStringLiteral("-E"), QStringLiteral("pr=%1/noprompt").arg(pageSize), QStringLiteral("-b"),
                              env.schemaDn, QStringLiteral("(objectClass=attributeSchema)"), QStringLiteral("1.1")});
        EXPECT_EQ(r.exitCode, 0) << pageSize << ": " << r.err.toStdString();
        return valuesOf(r.out, QStringLiteral("dn")).size();
    };
    // Asks for pages larger than a thousand entries and expects more than a thousand back, so a
    // result cut off at that number fails.
    const qsizetype large = count(2000);
    EXPECT_GT(large, 1000);
    // Smaller pages must add up to the same total. With 1500 entries, for example, 300 to a page
    // takes five pages, and an entry lost or repeated between them would change the count.
    EXPECT_EQ(count(300), large);
}

} // namespace
