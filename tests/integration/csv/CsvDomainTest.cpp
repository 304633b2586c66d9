// Loading real CSV files against a sample server database on SQLite, reached through the registry
// store and the shared connection, and the test domain, reached as the program reaches a directory.
#include "platform/database/DataSource.h"
#include "platform/directory/AdsPath.h"
#include "platform/directory/Directory.h"
#include "platform/security/Guid.h"
#include "server/database/mdlOndrelDatabase.h"
#include "servercomponents/serverdb/SampleData.h"
#include "tests/integration/common/TestDomainEnv.h"
#include "tests/integration/testdatabase/SqliteDrivers.h"
#include "tests/unit/csv/CsvTestSupport.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

namespace {

using mvxtest::TestDomainEnv;
namespace col = mvx::csvcol;

const QString kDataSource = QStringLiteral("CSVSRV");

// The directory id of a seeded mail user: its fixed objectGUID in the directory layer's text form.
QString userId(int n)
{
    // The number fills the last group as twelve hex digits: userId(0xc) stands for
    // 4d565801-0000-4000-8000-00000000000c. A non-negative int fits that width, so the text parses
    // and the result can be dereferenced unchecked.
    const QString text = QStringLiteral("4d565801-0000-4000-8000-%1").arg(n, 12, 16, QLatin1Char('0'));
    return platform::guidToByteOrderHex(*platform::Guid::fromString(text));
}

// Binds as the domain's administrator. StartTls begins on the plain LDAP port and upgrades there,
// so the plain ports are taken and not the LDAPS pair.
platform::DirectorySettings domainSettings()
{
    const TestDomainEnv& d = TestDomainEnv::get();
    platform::DirectorySettings s;
    s.server = d.address;
    s.port = d.ldapPort;
    s.gcPort = d.gcPort;
    s.tls = platform::DirectoryTls::StartTls;
    s.caCertFile = d.caCert;
    s.bindMode = platform::DirectoryBindMode::Simple;
    s.bindUser = d.adminUpn;
    s.passwordFile = d.adminPasswordFile;
    s.timeoutSeconds = 20;
    return s;
}

// Gives each test a new database file and the process-wide state the load depends on: the current
// directory, the shared connection, the search base in strNodeTag and the search scope. Tests set
// strNodeTag themselves before they load; TearDown() puts the shared state back so that nothing
// carries over to the next test.
class CsvDomainTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // A fatal failure here skips the test body, but TearDown() still runs, so it has to cope
        // with a logic and a directory that were not created yet.
        ASSERT_TRUE(TestDomainEnv::get().loaded()) << "no test domain: " << TestDomainEnv::get().error.toStdString();
        directory = std::make_unique<platform::Directory>(domainSettings());
        // Only a raw pointer is handed over; the fixture stays the owner and has to withdraw it
        // before the directory is destroyed.
        platform::setDirectory(directory.get());

        const QString dbFile = path(QStringLiteral("server.db"));
        sample = mvx::createServerDatabase(dbFile, mvx::SchemaGeneration::New, mvx::SampleOptions{});
        // The settings must be stored under the data source name first, because the open below is
        // given nothing but that name.
        mvxtest::writeDataSourceSettings(kDataSource, mvxtest::sqliteFileSettings(dbDriver(), dbFile));
        ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));

        logic = std::make_unique<mvx::CsvMigrateLogic>(grid, controls, mvx::CsvRowVerifier(), &status);
        logic->Form_Load();
        // The default for tests that set no scope of their own.
        mvx::strADSearchScope = QStringLiteral("subtree");
    }
    void TearDown() override
    {
        // The logic goes first, while the connection and the directory it was working with still
        // exist.
        logic.reset();
        mvx::gConn().close();
        // The global pointer is cleared before the object behind it is deleted, so it does not
        // dangle in between.
        platform::setDirectory(nullptr);
        directory.reset();
        mvx::strNodeTag.clear();
        mvx::strADSearchScope = QStringLiteral("subtree");
        ServerTest::TearDown();
    }

    // Asked from SetUp() and not from a constructor, so an override in a derived fixture already
    // takes effect when the database is opened.
    virtual mvxtest::DbDriver dbDriver() const { return mvxtest::DbDriver::Sqlite; }
    static QString domainDn() { return TestDomainEnv::get().baseDn; }
    // The names are relative to the domain: OU=Head Office under a base of DC=a,DC=b becomes
    // OU=Head Office,DC=a,DC=b.
    static QString ldap(const QString& rdns) { return platform::AdsPath::ldap(rdns + u',' + domainDn()).toString(); }
    QString subscriber(int i) const { return sample.listedAliases.at(i); }

    // Writes the lines as an ANSI file with CRLF breaks and loads it; the messages it showed.
    QStringList load(const QStringList& lines)
    {
        // join() puts breaks between the lines only, so the last line gets its own.
        return loadBytes(platform::toAnsi(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    }
    // Takes the bytes untouched, for tests in which line ends or a byte-order mark matter. Returns
    // the texts of the prompts shown during this load, in order.
    QStringList loadBytes(const QByteArray& bytes)
    {
        QFile file(path(QStringLiteral("pairs.csv")));
        // Loads within one test reuse the same file name, so the earlier content has to go.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        controls.path = file.fileName();
        // Drops the prompts of earlier loads, which would otherwise be returned again with the new
        // ones.
        answers.clear();
        // The click reports success even when pairs are refused; refusals show up as prompts and
        // as missing grid rows.
        EXPECT_TRUE(logic->cmdLoad_Click());
        QStringList texts;
        for (const mvx::PromptRequest& r : answers.asked())
            texts << r.text;
        return texts;
    }
    QStringList column(int c)
    {
        QStringList texts;
        // Row 0 is the heading, so a grid without pairs has rows() == 1 and gives an empty list.
        for (int r = 1; r < grid.rows(); ++r)
            texts << grid.textMatrix(r, c);
        return texts;
    }
    // Takes the subscriber's alias first and the mail alias second, whatever the column order in
    // the file. The double space after "Unable" belongs to the expected text.
    static QString rejected(const QString& s, const QString& m)
    {
        return QStringLiteral("ERROR: Unable  to verify ONDREL_ALIAS [") + s + QStringLiteral("] with MAIL_ALIAS [") + m +
               QStringLiteral("].");
    }
    QString subscriberValue(const char* column, const QString& alias)
    {
        // A column name cannot be bound as a parameter, so it is joined into the statement;
        // callers pass literals prefixed S. or C. to pick the table. The alias is bound.
        platform::Recordset rs = mvx::gConn().query(
            QStringLiteral("SELECT ") + QLatin1String(column) +
                QStringLiteral(" FROM Subscriber S JOIN CallHandler C ON S.CallHandlerObjectID = C.CallHandlerObjectID "
                               "WHERE S.Alias = ?"),
            {alias});
        rs.moveFirst();
        return rs.value(0).toString();
    }

    std::unique_ptr<platform::Directory> directory;
    mvx::SampleSummary sample;
    mvx::CsvGridModel grid;
    csvtest::FakeControls controls;
    mvx::FakeStatusWindow status;
    // Declared last and so destroyed first, before the grid, controls and status window it was
    // built with.
    std::unique_ptr<mvx::CsvMigrateLogic> logic;
};

TEST_F(CsvDomainTest, PairsOfAFileAreCheckedAgainstTheDatabaseAndTheDomain)
{
    mvx::strNodeTag = platform::AdsPath::globalCatalog(domainDn()).toString();
    // The headings are found by name despite their order, letter case, blanks and an extra Note
    // column. Of the twelve pairs seven are accepted and five refused, and the empty line at the
    // end counts as neither. subscriber(3) is first refused with star* and then accepted with
    // paren(nick), so a refused pair does not use up its subscriber.
    const QStringList messages = load({
        QStringLiteral("Mail_Alias, ONDREL_ALIAS ,Note"),
        QStringLiteral("cmendes,") + subscriber(0) + QStringLiteral(",first"),
        QStringLiteral("kmixed.case , ") + subscriber(1),
        QStringLiteral("star*nick,") + subscriber(2),
        QStringLiteral("star*,") + subscriber(3),
        QStringLiteral("paren(nick),") + subscriber(3),
        QStringLiteral("back\\slash,") + subscriber(4),
        QStringLiteral("pobrien,") + subscriber(5),
        QStringLiteral("jgross,") + subscriber(6),
        QStringLiteral("dup.alias,") + subscriber(7),
        QStringLiteral("enowak,") + subscriber(7),
        subscriber(8) + u',' + subscriber(7),
        QStringLiteral("cmendes,nobody"),
        QString(),
    });
    // One prompt for each refused pair, in file order. star* is among them although star*nick
    // exists, which shows that the star is matched as a character and not as a wildcard.
    EXPECT_EQ(messages, (QStringList{rejected(subscriber(3), QStringLiteral("star*")),
                                     rejected(subscriber(7), QStringLiteral("dup.alias")),
                                     rejected(subscriber(7), QStringLiteral("enowak")),
                                     rejected(subscriber(7), subscriber(8)),
                                     rejected(QStringLiteral("nobody"), QStringLiteral("cmendes"))}));

    EXPECT_EQ(column(col::OndrelAlias), (QStringList{subscriber(0), subscriber(1), subscriber(2), subscriber(3),
                                                     subscriber(4), subscriber(5), subscriber(6)}));
    // The file says kmixed.case, but the grid shows the directory's own spelling.
    EXPECT_EQ(column(col::MailAlias), (QStringList{QStringLiteral("cmendes"), QStringLiteral("KMixed.Case"),
                                                   QStringLiteral("star*nick"), QStringLiteral("paren(nick)"),
                                                   QStringLiteral("back\\slash"), QStringLiteral("pobrien"),
                                                   QStringLiteral("jgross")}));
    // Pins each pair to one directory entry by its id, so a name found on the wrong entry would
    // not pass.
    EXPECT_EQ(column(col::MailDirectoryID),
              (QStringList{userId(3), userId(0xc), userId(0xd), userId(0xf), userId(0x10), userId(0x23), userId(0xb)}));
    // Index 5 is pobrien: the quotes, apostrophe and comma in the name must come through whole.
    EXPECT_EQ(column(col::MailDisplayName).at(5), QStringLiteral("Pat \"The Cat\" O'Brien, Jr."));
    EXPECT_EQ(column(col::MailDisplayName).at(6), QStringLiteral("Jürgen Groß"));
    // Column 0 numbers the accepted rows without gaps: jgross is the eighth pair of the file but
    // row 7, as star* was refused before it.
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", "4", "5", "6", "7"}));

    // The first row in full.
    const QString s = subscriber(0);
    // The subscriber's expected values are read from the database by a separate query, so the
    // checks do not depend on what the sample data happens to hold.
    EXPECT_EQ(grid.textMatrix(1, col::OndrelDirectoryID), subscriberValue("S.DirectoryID", s));
    EXPECT_EQ(grid.textMatrix(1, col::OndrelSubscriberObjectID), subscriberValue("S.SubscriberObjectID", s));
    EXPECT_EQ(grid.textMatrix(1, col::OndrelDisplayName), subscriberValue("S.DisplayName", s));
    EXPECT_EQ(grid.textMatrix(1, col::OndrelExtension), subscriberValue("C.DTMFAccessID", s));
    EXPECT_EQ(grid.textMatrix(1, col::OndrelCallHandlerObjectID), subscriberValue("S.CallHandlerObjectID", s));
    EXPECT_EQ(grid.textMatrix(1, col::OndrelSubscriberType), subscriberValue("S.SubscriberType", s));
    EXPECT_EQ(grid.textMatrix(1, col::OndrelMailboxDN), subscriberValue("S.MailboxDN", s));
    EXPECT_EQ(grid.textMatrix(1, col::OndrelHomeServer), subscriberValue("S.HomeServer", s));
    EXPECT_EQ(grid.textMatrix(1, col::MailFirstName), QStringLiteral("Carla"));
    EXPECT_EQ(grid.textMatrix(1, col::MailLastName), QStringLiteral("Mendes"));
    EXPECT_EQ(grid.textMatrix(1, col::MailExtension), QString());
    EXPECT_EQ(grid.textMatrix(1, col::MailMailboxDN),
              QStringLiteral("/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=cmendes"));
    EXPECT_EQ(grid.textMatrix(1, col::MailHomeServer), QStringLiteral("MAILSRV1"));
    // Accepted pairs start out checked.
    for (int r = 1; r < grid.rows(); ++r)
        EXPECT_EQ(grid.cellChecked(r, col::Check), mvx::CsvGridModel::Checked) << r;
    EXPECT_TRUE(controls.migrateEnabled && controls.selectAllEnabled && controls.clearAllEnabled);

    // The prompts word every refusal alike; the log is where the reasons differ, so they are
    // checked there.
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: [3021] Alias = [star*] does not exist under the [") + mvx::strNodeTag))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: MAIL_ALIAS [dup.alias] is shared by 2 entries")));
    EXPECT_TRUE(log.contains(QStringLiteral("ERROR: [94] Problem attempting to add ONDREL_ALIAS [") + subscriber(7) +
                             QStringLiteral("] with MAIL_ALIAS [enowak].")));
}

TEST_F(CsvDomainTest, AFileWrittenOnLinuxLoadsAsOneWrittenOnWindows)
{
    mvx::strNodeTag = platform::AdsPath::globalCatalog(domainDn()).toString();
    // The first pair has no blanks and the second has them around the comma; both must give clean
    // aliases.
    const QByteArray a = subscriber(0).toLatin1() + ",cmendes";
    const QByteArray b = subscriber(1).toLatin1() + " , kmixed.case";
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The content is the same in each case and only the line ends and the leading bytes differ. A
    // byte-order mark left in place would become part of the first heading, and ondrel_alias would
    // not be found. These go through loadBytes(), since load() would write CRLF for all of them.
    const Case cases[] = {
        {"CR LF", "ondrel_alias,mail_alias\r\n" + a + "\r\n" + b + "\r\n"},
        {"LF", "ondrel_alias,mail_alias\n" + a + "\n" + b + "\n"},
        {"mixed, no final line end", "ondrel_alias,mail_alias\r\n" + a + "\n" + b},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFondrel_alias,mail_alias\n" + a + "\n" + b + "\n"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(loadBytes(c.bytes).isEmpty()) << c.name;
        // Exactly two rows each time: a load replaces the rows of the one before and does not add
        // to them.
        EXPECT_EQ(column(col::OndrelAlias), (QStringList{subscriber(0), subscriber(1)})) << c.name;
        EXPECT_EQ(column(col::MailAlias), (QStringList{QStringLiteral("cmendes"), QStringLiteral("KMixed.Case")})) << c.name;
        EXPECT_EQ(column(col::MailDirectoryID), (QStringList{userId(3), userId(0xc)})) << c.name;
    }
}

TEST_F(CsvDomainTest, ContainerAndScopeBoundTheSearch)
{
    struct Case {
        const char* name;
        QString base;
        const char* scope;
        QString mail;
        bool accepted;
    };
    // These bases are LDAP paths to single units, whereas the other tests search from the domain's
    // root in the global catalog.
    const QString head = ldap(QStringLiteral("OU=Head Office"));
    // Each case pairs the same subscriber with another mail alias, so base and scope decide the
    // outcome. dup.alias, refused as shared by two entries when the whole domain is searched, is
    // accepted here because one level under Head Office holds one of them. nberg is missed by one
    // level and found by the subtree of the same unit.
    const QList<Case> cases = {
        {"one level finds one of the two namesakes", head, "onelevel", QStringLiteral("dup.alias"), true},
        {"one level leaves out the units below", head, "onelevel", QStringLiteral("nberg"), false},
        {"the subtree reaches them", head, "subtree", QStringLiteral("nberg"), true},
        {"another case of the option sets no scope: the subtree", head, "Subtree", QStringLiteral("pkoch"), true},
        {"a unit with a quote in its name", ldap(QStringLiteral("OU=O'Neill Team,OU=Special Names")), "subtree",
         QStringLiteral("yoneill"), true},
        {"a unit with a star in its name", ldap(QStringLiteral("OU=Star*Ops,OU=Special Names")), "subtree",
         QStringLiteral("stella.ops"), true},
        {"the star unit holds nobody else", ldap(QStringLiteral("OU=Star*Ops,OU=Special Names")), "subtree",
         QStringLiteral("cmendes"), false},
        {"a container that does not exist", ldap(QStringLiteral("OU=Nowhere")), "subtree", QStringLiteral("cmendes"), false},
    };
    for (const Case& c : cases) {
        mvx::strNodeTag = c.base;
        mvx::strADSearchScope = QString::fromLatin1(c.scope);
        const QStringList messages = load({QStringLiteral("ondrel_alias,mail_alias"), subscriber(0) + u',' + c.mail});
        // An accepted pair makes two rows, the heading and itself; a refused one leaves the
        // heading alone.
        EXPECT_EQ(grid.rows(), c.accepted ? 2 : 1) << c.name;
        // A prompt must appear exactly when the pair is refused.
        EXPECT_EQ(messages.isEmpty(), c.accepted) << c.name;
    }
}

// The same checks through either database driver.
class CsvDomainDriverTest : public CsvDomainTest, public ::testing::WithParamInterface<mvxtest::DbDriver> {
protected:
    // SetUp() calls this to write the data source, so each test body runs on the driver of its
    // parameter.
    mvxtest::DbDriver dbDriver() const override { return GetParam(); }
};

TEST_P(CsvDomainDriverTest, AMailUserWhoseAccountASubscriberHoldsIsRejected)
{
    mvx::strNodeTag = platform::AdsPath::globalCatalog(domainDn()).toString();
    const QStringList pair = {QStringLiteral("ondrel_alias,mail_alias"), subscriber(0) + QStringLiteral(",cmendes")};
    const QString already =
        QStringLiteral("ERROR: MAIL_ALIAS [cmendes] is already a Ondrel Subscriber.  Cannot migrate to this account");
    struct Case {
        const char* name;
        QString holder;
        QString storedId;
    };
    // cmendes's account, bound under another alias, its id stored in either letter case.
    const Case cases[] = {
        {"another subscriber, upper case", subscriber(1), userId(3).toUpper()},
        {"another subscriber, lower case", subscriber(1), userId(3).toLower()},
        {"the subscriber of the pair itself", subscriber(0), userId(3).toLower()},
    };
    // Gives the holder cmendes's directory id, loads the pair and expects a refusal. The third
    // case shows that it makes no difference when the holder is the very subscriber named in the
    // pair.
    for (const Case& c : cases) {
        // Kept so that the row can be restored at the end of the round; the cases share one
        // database and must not see each other's change.
        const QString was = subscriberValue("S.DirectoryID", c.holder);
        mvx::gConn().execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE Alias = ?"), {c.storedId, c.holder});
        // The log keeps growing through the test, so one more occurrence is expected and not a
        // fixed count.
        const qsizetype refusals = logText().count(already);
        EXPECT_EQ(load(pair), QStringList{rejected(subscriber(0), QStringLiteral("cmendes"))}) << c.name;
        EXPECT_EQ(grid.rows(), 1) << c.name;
        EXPECT_EQ(logText().count(already), refusals + 1) << c.name;
        mvx::gConn().execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE Alias = ?"), {was, c.holder});
    }
    // With the old ids back the same pair loads, which ties the refusals above to the stored id
    // and to nothing else in the pair.
    EXPECT_TRUE(load(pair).isEmpty());
    EXPECT_EQ(grid.rows(), 2);
}

// The row checks bind the pair's aliases as Unicode and read the subscriber's names whole; on the ODBC
// road unixODBC's trace shows each value bound as UTF-16 (SQL_C_WCHAR) typed nvarchar (SQL_WVARCHAR).
TEST_P(CsvDomainDriverTest, TheRowChecksBindUnicodeAndReadNamesWhole)
{
    const QString trace = path(QStringLiteral("odbc-trace.log"));
    if (dbDriver() == mvxtest::DbDriver::Odbc) {
        // SetUp() has already opened the connection without tracing, and the trace options count
        // when a connection is opened. So it is closed, the settings are rewritten under the same
        // name, and it is opened again.
        mvx::gConn().close();
        platform::DataSourceSettings traced = mvxtest::sqliteFileSettings(dbDriver(), path(QStringLiteral("server.db")));
        traced.options = mvxtest::odbcTraceOptions(trace);
        mvxtest::writeDataSourceSettings(kDataSource, traced);
        ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    }
    // Both names hold characters outside Latin-1, so a narrow conversion on the way in or out
    // would change them.
    const QString name = QString::fromUtf8("Zieli\u0144ski \u65B0");
    // One letter and twenty emoji make 1 + 20 * 2 = 41 UTF-16 units. The leading letter shifts the
    // surrogate pairs to odd offsets, so a cut at an even length would split one.
    const QString longName = u'a' + QString::fromUtf8("\U0001F600").repeated(20);
    mvx::gConn().execute(QStringLiteral("UPDATE Subscriber SET DisplayName = ?, FirstName = ? WHERE Alias = ?"),
                         {name, longName, subscriber(0)});
    mvx::strNodeTag = platform::AdsPath::globalCatalog(domainDn()).toString();

    EXPECT_TRUE(load({QStringLiteral("ondrel_alias,mail_alias"), subscriber(0) + QStringLiteral(",cmendes")}).isEmpty());
    ASSERT_EQ(grid.rows(), 2);
    EXPECT_EQ(grid.textMatrix(1, col::OndrelDisplayName), name);
    EXPECT_EQ(grid.textMatrix(1, col::OndrelFirstName), longName);
    // The remaining checks read the ODBC trace, which the SQLite driver does not write.
    if (dbDriver() != mvxtest::DbDriver::Odbc)
        return;

    // Collects each traced SELECT as its first three words and the column size of its parameter.
    // The UPDATE above is traced as well: its types are checked in the loop, but it stays out of
    // the list.
    QStringList checked;
    for (const mvxtest::OdbcTracedParameter& p : mvxtest::odbcTracedParameters(trace)) {
        SCOPED_TRACE(p.statement.toStdString());
        EXPECT_EQ(p.cType, QStringLiteral("SQL_C_WCHAR"));
        EXPECT_EQ(p.sqlType, QStringLiteral("SQL_WVARCHAR"));
        if (p.statement.startsWith(QLatin1String("SELECT")))
            checked << p.statement.section(u' ', 0, 2) + u' ' + QString::number(p.columnSize);
    }
    // The two counts (the subscriber's alias, then the mail alias), the subscriber's lookup and the
    // check that no subscriber holds the mail user's directory id.
    const QString alias = QString::number(subscriber(0).size());
    // The column size follows the length of the bound text: 7 for cmendes, 32 for a directory id
    // of 16 bytes in hex. The order of the list also fixes the order of the checks.
    EXPECT_EQ(checked, QStringList({QStringLiteral("SELECT COUNT(*) AS ") + alias, QStringLiteral("SELECT COUNT(*) AS 7"),
                                    QStringLiteral("SELECT S.SubscriberType, S.Alias, ") + alias,
                                    QStringLiteral("SELECT SubscriberObjectID, Alias 32")}));
}

// Runs each TEST_P above once per driver. The TEST_F tests belong to the base fixture and run on
// its SQLite driver.
INSTANTIATE_TEST_SUITE_P(Drivers, CsvDomainDriverTest,
                         ::testing::Values(mvxtest::DbDriver::Sqlite, mvxtest::DbDriver::Odbc),
                         [](const ::testing::TestParamInfo<mvxtest::DbDriver>& info) { return mvxtest::dbDriverName(info.param); });

} // namespace
