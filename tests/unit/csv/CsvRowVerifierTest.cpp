// The checks of one alias pair against a sample server database and a fake directory, and the row a
// verified pair becomes.
#include "tests/unit/csv/CsvTestSupport.h"
#include "windows/csv/CsvGridModel.h"

namespace {

using csvtest::FakeDirectory;
using csvtest::SampleDatabase;
using mvx::csvcol::Check;

// The path expected for the first mail user. An entry made without a parent argument lies directly
// below Head Office.
const QString kMailUserPath = QStringLiteral("LDAP://CN=Carla Mendes,OU=Head Office,DC=corp,DC=example");

// Fixture that calls the row verifier directly, without a file, buttons or prompts. A test sees
// the result of one pair in the return value, the grid, the log and the searches and binds
// recorded by the fake directory.
class CsvRowVerifierTest : public csvtest::CsvTest {
protected:
    void SetUp() override
    {
        CsvTest::SetUp();
        db = std::make_unique<SampleDatabase>(path(QStringLiteral("server.db")));
        directory = std::make_shared<FakeDirectory>();
        // The second user lies in the Branch unit, one level further down than the first. Only a
        // search through the whole subtree finds him, which the scope test depends on.
        directory->entries = {csvtest::mailUser(QStringLiteral("Carla Mendes"), QStringLiteral("cmendes")),
                              csvtest::mailUser(QStringLiteral("Dmitri Volkov"), QStringLiteral("dvolkov"),
                                                QStringLiteral("LDAP://OU=Branch,OU=Head Office,DC=corp,DC=example"))};
        verifier = std::make_unique<mvx::CsvRowVerifier>(db->database(), directory);
        // No form is loaded here, so the test sets the number of columns itself. row() reads as
        // many cells as the grid has columns.
        grid.setCols(mvx::csvcol::Count);
        subscriber = db->listedAliases().first();
    }
    void TearDown() override
    {
        // The verifier was built on the database and has to go first.
        verifier.reset();
        db.reset();
        CsvTest::TearDown();
    }

    // Only the two aliases are filled in, so everything else in a row comes from the database and
    // the directory. New objects for each call keep values of an earlier pair out of the next.
    bool add(const QString& s, const QString& m)
    {
        mvx::classSubData objSub;
        mvx::classSubData objNonSub;
        objSub.strAlias = s;
        objNonSub.strAlias = m;
        return verifier->AddToGrid(objSub, objNonSub, grid);
    }
    QStringList row(int r)
    {
        QStringList cells;
        for (int c = 0; c < grid.cols(); ++c)
            cells << grid.textMatrix(r, c);
        return cells;
    }
    // Expected values are read from the sample database instead of being written out, so they
    // follow its content. The column name is put into the text because SQL cannot bind names, and
    // it needs the prefix S or C of its table. The alias is bound.
    QString subscriberValue(const char* column, const QString& alias)
    {
        return db->scalar(QStringLiteral("SELECT ") + QLatin1String(column) +
                              QStringLiteral(" FROM Subscriber S JOIN CallHandler C ON S.CallHandlerObjectID = "
                                             "C.CallHandlerObjectID WHERE S.Alias = ?"),
                          {alias});
    }
    // The lines the checks wrote without a trace tag, all at level Info.
    QStringList checkLines()
    {
        // Lines with a tag are entry, exit and other trace lines. Leaving them out lets the tests
        // compare the remaining lines by position.
        QStringList texts;
        for (const csvtest::LogLine& line : logLines()) {
            if (!line.tag.isEmpty())
                continue;
            EXPECT_EQ(line.level, QStringLiteral("Info")) << line.text.toStdString();
            texts << line.text;
        }
        return texts;
    }
    // The verifier writes its errors at level Info as well, so they are recognised by the text
    // they begin with and not by their level.
    QStringList errorLines()
    {
        QStringList errors;
        for (const QString& text : checkLines())
            if (text.startsWith(QStringLiteral("ERROR:")))
                errors << text;
        return errors;
    }

    std::unique_ptr<SampleDatabase> db;
    std::shared_ptr<FakeDirectory> directory;
    std::unique_ptr<mvx::CsvRowVerifier> verifier;
    mvx::CsvGridModel grid;
    QString subscriber;
};

TEST_F(CsvRowVerifierTest, AcceptedPairBecomesACheckedRowOfBothSides)
{
    // The alias is given in capitals while the directory has it in small letters, so the match
    // must ignore letter case.
    ASSERT_TRUE(add(subscriber, QStringLiteral("CMENDES")));
    ASSERT_EQ(grid.rows(), 2);
    // The binds are copied before the test itself asks the directory for the identifier, so that
    // call cannot count among those of the verifier.
    const QStringList binds = directory->binds;
    const QString guid = directory->boundGuid(kMailUserPath, {}).value;
    // One text for each of the 21 columns, in grid order. Columns 12 and 18 stay empty. The
    // comparison with row(1) also checks the length, so a new column needs a new entry here.
    const QStringList expected = {
        QStringLiteral("1"),
        subscriberValue("S.DirectoryID", subscriber),
        subscriberValue("S.SubscriberObjectID", subscriber),
        subscriberValue("S.DisplayName", subscriber),
        subscriber,
        subscriberValue("S.FirstName", subscriber),
        subscriberValue("S.LastName", subscriber),
        subscriberValue("C.DTMFAccessID", subscriber),
        subscriberValue("S.CallHandlerObjectID", subscriber),
        subscriberValue("S.SubscriberType", subscriber),
        subscriberValue("S.MailboxDN", subscriber),
        subscriberValue("S.HomeServer", subscriber),
        QString(),
        guid,
        QStringLiteral("Carla Mendes"),
        QStringLiteral("cmendes"),  // the directory's spelling, not the file's
        QStringLiteral("Carla"),
        QStringLiteral("Mendes"),
        QString(),  // no extension for the mail user
        QStringLiteral("/o=Movarex/ou=First Administrative Group/cn=Recipients/cn=cmendes"),
        QStringLiteral("MAILSRV1"),
    };
    EXPECT_EQ(row(1), expected);
    EXPECT_EQ(grid.cellChecked(1, Check), mvx::CsvGridModel::Checked);
    // An accepted pair binds the directory object exactly once, at the path the search returned.
    EXPECT_EQ(binds, QStringList{kMailUserPath});

    const QStringList lines = checkLines();
    // This guards the indexes 0 to 5 read below.
    ASSERT_GE(lines.size(), 6);
    // The order of these lines is the order of the checks. The subscriber is looked up first, then
    // the mail alias among the subscribers, then the mail alias in the directory. Only after that
    // are the full records of both sides read.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("SQL Search String: SELECT COUNT(*) AS Count FROM vw_Subscriber_Global WHERE Alias = '") + subscriber));
    // The query shows the alias as the caller gave it, in capitals. The directory's spelling is
    // not known at this point.
    EXPECT_EQ(lines[1], QStringLiteral("SQL Search String: SELECT COUNT(*) AS Count FROM vw_Subscriber_Global WHERE Alias = 'CMENDES'"));
    EXPECT_EQ(lines[2], QStringLiteral("AD Search String: SELECT mailNickname FROM 'LDAP://OU=Head Office,DC=corp,DC=example' "
                                       "WHERE mailNickname='CMENDES' AND objectCategory='person'"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("SQL Search String: SELECT S.SubscriberType, S.Alias")));
    EXPECT_TRUE(lines[4].startsWith(QStringLiteral("AD Search String: SELECT AdsPath, displayName, mailNickname")));
    EXPECT_EQ(lines[5], QStringLiteral("AD user AdsPath: ") + kMailUserPath);
    const QStringList labels = {
        QStringLiteral("Ondrel Subscriber DirectoryId: "), QStringLiteral("Ondrel Subscriber SubscriberObjectId: "),
        QStringLiteral("Ondrel Subscriber DisplayName: "), QStringLiteral("Ondrel Subscriber Alias: "),
        QStringLiteral("Ondrel Subscriber FirstName: "), QStringLiteral("Ondrel Subscriber LastName: "),
        QStringLiteral("Ondrel Subscriber DTMFAccessID: "), QStringLiteral("Ondrel Subscriber CallHandlerObjectID: "),
        QStringLiteral("Ondrel Subscriber SubscriberType: "), QStringLiteral("Ondrel Subscriber MailboxDN: "),
        QStringLiteral("Ondrel Subscriber HomeServer: "), QStringLiteral("AD User DirectoryId: "),
        QStringLiteral("AD User displayName: "), QStringLiteral("AD User mailNickname: "),
        QStringLiteral("AD User givenName: "), QStringLiteral("AD User sn: "), QStringLiteral("AD User legacyExchangeDn: "),
        QStringLiteral("Exchange Server = "), QStringLiteral("Exchange Server = "), QStringLiteral("AD User HomeServer: "),
    };
    // Six lines of the checks and 20 lines of values make 26, with no error line among them.
    ASSERT_EQ(lines.size(), 6 + labels.size());
    // Gives for each label the column whose value follows it. Label 11, the directory identifier
    // of the mail user, belongs to column 13, because column 12 is empty and is not logged. Column
    // 18 is left out for the same reason. Column 20, the mail server, appears three times since
    // three lines report it.
    const int columnOfLine[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 19, 20, 20, 20};
    for (int i = 0; i < labels.size(); ++i)
        EXPECT_EQ(lines[6 + i], labels[i] + expected[columnOfLine[i]]);
    EXPECT_TRUE(errorLines().isEmpty());

    // Every accepted pair gets the next row number, the same pair again a second row.
    ASSERT_FALSE(add(QStringLiteral("nobody"), QStringLiteral("cmendes")));
    ASSERT_TRUE(add(subscriber, QStringLiteral("cmendes")));
    ASSERT_EQ(grid.rows(), 3);
    // The rejected pair in between used up no number: the second accepted pair is row 2.
    EXPECT_EQ(grid.textMatrix(2, 0), QStringLiteral("2"));
    // The first cell, the row number, is left out, as it is the only one that may differ.
    // Duplicate pairs are not filtered at this level.
    EXPECT_EQ(row(2).mid(1), expected.mid(1));
}

// One rejected pair with its expected traces. The number of directory searches shows how far the
// checks got: 0 means that the database alone decided, 1 that the first directory search was made
// as well.
struct Rejection {
    const char* name;
    QString subscriber;  // empty: the listed subscriber
    QString mail;
    QStringList errors;  // the ERROR lines, in order
    int searches;        // directory searches made
};

TEST_F(CsvRowVerifierTest, RejectedPairsLeaveTheGridAsItWas)
{
    const QString twin = QStringLiteral("TwinRemote");
    const QString other = db->listedAliases().at(1);
    const QString head = QStringLiteral("LDAP://OU=Head Office,DC=corp,DC=example");
    // A template: each case puts its own mail alias in place of %1. This general line comes after
    // the line that names the actual reason.
    const QString unable = QStringLiteral("ERROR: Unable to verify MAIL_ALIAS [%1] exists in Active Directory.");
    auto addFailure = [&](int number, const QString& s, const QString& m) {
        return QStringLiteral("ERROR: [%1] Problem attempting to add ONDREL_ALIAS [%2] with MAIL_ALIAS [%3].").arg(number).arg(s, m);
    };
    // The cases follow the order of the checks. A failed subscriber check gives one line and ends
    // there. A failed mail check gives the reason and then the general line. The last three pass
    // both checks and fail when the subscriber's record is read, after one search and before the
    // second search that an accepted pair makes.
    const QList<Rejection> cases = {
        {"unknown subscriber", QStringLiteral("nobody"), QStringLiteral("cmendes"),
         {QStringLiteral("ERROR: Unable to verify ONDREL_ALIAS [nobody] exists in the local database.")}, 0},
        {"subscriber alias twice in the global list", twin, QStringLiteral("cmendes"),
         {QStringLiteral("ERROR: Unable to verify ONDREL_ALIAS [") + twin + QStringLiteral("] exists in the local database.")}, 0},
        {"not a real subscriber", QStringLiteral("NotASubscriber"), QStringLiteral("cmendes"),
         {QStringLiteral("ERROR: Unable to verify ONDREL_ALIAS [NotASubscriber] exists in the local database.")}, 0},
        {"mail alias of a subscriber", QString(), other,
         {QStringLiteral("ERROR: MAIL_ALIAS [") + other + QStringLiteral("] is already a Ondrel Subscriber.  Cannot migrate to this account"),
          unable.arg(other)}, 0},
        {"mail alias of two subscribers", QString(), twin,
         {QStringLiteral("ERROR: MAIL_ALIAS [") + twin + QStringLiteral("] is already a Ondrel Subscriber.  Cannot migrate to this account"),
          unable.arg(twin)}, 0},
        {"mail alias not in the directory", QString(), QStringLiteral("ghost"),
         {QStringLiteral("ERROR: [3021] Alias = [ghost] does not exist under the [") + head + QStringLiteral("] tree."),
          unable.arg(QStringLiteral("ghost"))}, 1},
        {"built-in account", QStringLiteral("EAdmin"), QStringLiteral("cmendes"),
         {addFailure(3021, QStringLiteral("EAdmin"), QStringLiteral("cmendes"))}, 1},
        {"subscriber without extension", QStringLiteral("NoExtension"), QStringLiteral("cmendes"),
         {addFailure(3021, QStringLiteral("NoExtension"), QStringLiteral("cmendes"))}, 1},
        {"subscriber type not listed", QStringLiteral("Type6Subscriber"), QStringLiteral("cmendes"),
         {addFailure(3021, QStringLiteral("Type6Subscriber"), QStringLiteral("cmendes"))}, 1},
    };
    for (const Rejection& c : cases) {
        markLog();
        // The searches add up in the fake directory, so they are cleared to count those of this
        // case only.
        directory->searches.clear();
        const QString s = c.subscriber.isEmpty() ? subscriber : c.subscriber;
        EXPECT_FALSE(add(s, c.mail)) << c.name;
        // Only the header row may be there. A row added and then left half filled would show up as
        // a second one.
        EXPECT_EQ(grid.rows(), 1) << c.name;
        EXPECT_EQ(errorLines(), c.errors) << c.name;
        EXPECT_EQ(directory->searches.size(), c.searches) << c.name;
    }
}

TEST_F(CsvRowVerifierTest, AMailUserWhoseAccountASubscriberHoldsIsRejected)
{
    // The identifier the directory gives for the mail user. Storing it with a subscriber makes
    // that subscriber the holder of the account.
    const QString guid = directory->boundGuid(kMailUserPath, {}).value;
    struct Case {
        const char* name;
        QString holder;
        QString storedId;
    };
    // The first case stores the identifier in small letters, so the comparison must ignore letter
    // case. The second shows that the pair's own subscriber is no exception: an account already
    // held is refused whoever holds it.
    const Case cases[] = {
        {"another subscriber, in other letter case", db->listedAliases().at(1), guid.toLower()},
        {"the subscriber of the pair itself", subscriber, guid},
    };
    const QStringList errors = {
        QStringLiteral("ERROR: MAIL_ALIAS [cmendes] is already a Ondrel Subscriber.  Cannot migrate to this account"),
        QStringLiteral("ERROR: Unable to verify MAIL_ALIAS [cmendes] exists in Active Directory.")};
    for (const Case& c : cases) {
        // The old identifier is kept and written back at the end of the turn, so each case has
        // just one holder.
        const QString was = db->scalar(QStringLiteral("SELECT DirectoryID FROM Subscriber WHERE Alias = ?"), {c.holder});
        db->execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE Alias = ?"), {c.storedId, c.holder});
        markLog();
        EXPECT_FALSE(add(subscriber, QStringLiteral("cmendes"))) << c.name;
        EXPECT_EQ(grid.rows(), 1) << c.name;
        EXPECT_EQ(errorLines(), errors) << c.name;
        db->execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE Alias = ?"), {was, c.holder});
    }
    // With the old identifiers restored the same pair is accepted, so the stored identifier alone
    // caused the rejections.
    EXPECT_TRUE(add(subscriber, QStringLiteral("cmendes")));
}

TEST_F(CsvRowVerifierTest, MissingValuesAndFailedStepsAddNoRow)
{
    auto addFailure = [&](qint32 number) {
        return QStringList{QStringLiteral("ERROR: [%1] Problem attempting to add ONDREL_ALIAS [%2] with MAIL_ALIAS [cmendes].")
                               .arg(number)
                               .arg(subscriber)};
    };
    // Each step breaks one thing, expects the pair to fail and repairs it again. The functions
    // refer to the local variables of the test and must not outlive it.
    struct Step {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        QStringList errors;
    };
    // A reference into the directory's list, so that the steps change the entry the verifier will
    // find. The list must not be replaced or grown while it is in use, or the reference would no
    // longer be valid.
    platform::DirectoryEntry& user = directory->entries[0];
    const platform::DirectoryEntry saved = user;
    // A missing value on either side ends in the same error line with the number 94, while a
    // failed bind reports the directory's own code. The undo of the first step writes "x" and not
    // the old mailbox DN, since the pair only needs a value that is not NULL.
    const QList<Step> steps = {
        {"subscriber without mailbox DN",
         [&] { db->execute(QStringLiteral("UPDATE Subscriber SET MailboxDN = NULL WHERE Alias = ?"), {subscriber}); },
         [&] { db->execute(QStringLiteral("UPDATE Subscriber SET MailboxDN = 'x' WHERE Alias = ?"), {subscriber}); },
         addFailure(94)},
        {"mail user without given name", [&] { user.remove(QStringLiteral("givenName")); }, [&] { user = saved; }, addFailure(94)},
        {"mail user without home server", [&] { user.remove(QStringLiteral("msExchHomeServerName")); }, [&] { user = saved; },
         addFailure(94)},
        {"object cannot be bound", [&] { directory->bindFailure = platform::dircode::NoSuchObject; },
         [&] { directory->bindFailure = 0; }, addFailure(platform::dircode::NoSuchObject)},
    };
    for (const Step& step : steps) {
        markLog();
        // The checks use EXPECT, so a failed one does not leave the loop and the undo below still
        // runs before the next step.
        step.arrange();
        EXPECT_FALSE(add(subscriber, QStringLiteral("cmendes"))) << step.name;
        EXPECT_EQ(grid.rows(), 1) << step.name;
        EXPECT_EQ(errorLines(), step.errors) << step.name;
        step.undo();
    }
    // Accepted again after the last undo, so nothing but the arranged faults stood in the way.
    EXPECT_TRUE(add(subscriber, QStringLiteral("cmendes")));

    // A database that cannot be queried fails the subscriber check itself.
    markLog();
    // This comes last because nothing after it can query the database.
    db->close();
    EXPECT_FALSE(add(subscriber, QStringLiteral("cmendes")));
    // The size is asserted before element 0 is read. Here the failure gives a single line, without
    // the usual statement that the alias could not be verified.
    ASSERT_EQ(errorLines().size(), 1);
    EXPECT_TRUE(errorLines()[0].contains(QStringLiteral("Problem attempting to add ONDREL_ALIAS")));
    // IsSubscriber left through its failure: no exit line of its own.
    EXPECT_EQ(textsUnder(QStringLiteral("[frmCSVMigrate]IsSubscriber")).filter(QStringLiteral("Exiting")).size(), 0);
}

TEST_F(CsvRowVerifierTest, DirectoryFailuresAndUnusablePathsRejectWithoutSearchingEverything)
{
    struct Case {
        const char* name;
        QString nodeTag;
        qint32 searchFailure;
        qint32 number;
        int searches;
    };
    // The first four values are no usable starting point, so they are refused with a bad-path code
    // before any search is sent. The last has a valid path, and its one search fails with the code
    // set in the fake directory.
    const QList<Case> cases = {
        {"empty path", QString(), 0, platform::dircode::BadPathname, 0},
        {"malformed path", QStringLiteral("OU=Head Office"), 0, platform::dircode::BadPathname, 0},
        {"root entry", QStringLiteral("LDAP://rootDSE"), 0, platform::dircode::BadPathname, 0},
        {"whole forest", QStringLiteral("GC://"), 0, platform::dircode::BadPathname, 0},
        {"server down", csvtest::kHeadOffice, platform::dircode::ServerDown, platform::dircode::ServerDown, 1},
    };
    for (const Case& c : cases) {
        markLog();
        // The verifier was built in SetUp but reads this global at each call, so a new value takes
        // effect at once.
        mvx::strNodeTag = c.nodeTag;
        directory->searchFailure = c.searchFailure;
        directory->searches.clear();
        EXPECT_FALSE(add(subscriber, QStringLiteral("cmendes"))) << c.name;
        EXPECT_EQ(directory->searches.size(), c.searches) << c.name;
        // The line about the search quotes the code and the path, even an empty one. It stands
        // where "does not exist" would appear for an unknown alias, so a failed search is not
        // reported as a missing user.
        EXPECT_EQ(errorLines(),
                  (QStringList{QStringLiteral("ERROR: [%1] Problem attempting to locate Alias = [cmendes] in the [%2] tree.")
                                   .arg(c.number)
                                   .arg(c.nodeTag),
                               QStringLiteral("ERROR: Unable to verify MAIL_ALIAS [cmendes] exists in Active Directory.")}))
            << c.name;
    }
}

TEST_F(CsvRowVerifierTest, AliasesWithFilterOrQuoteCharactersMatchOnlyThemselves)
{
    // Each alias holds characters with a meaning in a directory filter or in SQL: a wildcard,
    // brackets, a quote and a backslash. The last has a letter outside ASCII.
    const QStringList aliases = {QStringLiteral("a*"), QStringLiteral("x)(mailNickname=*"), QStringLiteral("o'brien"),
                                 QStringLiteral("back\\slash"), QStringLiteral("Zoë")};
    for (const QString& alias : aliases) {
        // The decoys stand where a raw value would lead. Taken as a wildcard, "a*" would match
        // abc, and "x" equals the part of the second alias before its bracket.
        directory->entries = {csvtest::mailUser(QStringLiteral("Decoy User"), QStringLiteral("abc")),
                              csvtest::mailUser(QStringLiteral("Decoy Two"), QStringLiteral("x")),
                              csvtest::mailUser(QStringLiteral("Right One"), alias)};
        // Drops the row of the previous alias, so row 1 always belongs to the current one.
        grid.setRows(1);
        EXPECT_TRUE(add(subscriber, alias)) << alias.toStdString();
        ASSERT_EQ(grid.rows(), 2) << alias.toStdString();
        EXPECT_EQ(grid.textMatrix(1, mvx::csvcol::MailAlias), alias);
        // The display name tells which of the three entries was taken, as only one of them is
        // called "Right One".
        EXPECT_EQ(grid.textMatrix(1, mvx::csvcol::MailDisplayName), QStringLiteral("Right One"));
        // A value that reaches the filter carries no bare special character.
        const QString filter = directory->searches.last().filter;
        // Cuts off the fixed text around the value, 16 characters in front and 25 behind. If the
        // wording of the filter changes, both numbers must change too, or the brackets of the
        // filter itself end up in the value and fail the check.
        const QString value = filter.mid(16, filter.size() - 16 - 25);
        EXPECT_FALSE(value.contains(u'*') || value.contains(u'(') || value.contains(u')')) << filter.toStdString();
    }
    // The quote is doubled where the log shows the value as a literal.
    EXPECT_TRUE(logText().contains(QStringLiteral("WHERE Alias = 'o''brien'")));
    EXPECT_TRUE(logText().contains(QStringLiteral("WHERE mailNickname='o''brien' AND")));

    // A subscriber alias with a quote is looked up as a value, not as SQL.
    markLog();
    // Pasted into the query, this text would make the condition true for every row. Bound as a
    // value it is just an alias that nobody has.
    EXPECT_FALSE(add(QStringLiteral("x' OR '1'='1"), QStringLiteral("abc")));
    // The message shows the alias as given, with single quotes. They are doubled only in the
    // logged query.
    EXPECT_EQ(errorLines(),
              QStringList{QStringLiteral("ERROR: Unable to verify ONDREL_ALIAS [x' OR '1'='1] exists in the local database.")});
}

TEST_F(CsvRowVerifierTest, TwoEntriesWithTheMailAliasAreRejected)
{
    // The new alias differs from the existing one only in letter case, and the search ignores
    // case, so both entries match.
    directory->entries.append(csvtest::mailUser(QStringLiteral("Carla Mendes Two"), QStringLiteral("CMendes")));
    EXPECT_FALSE(add(subscriber, QStringLiteral("cmendes")));
    EXPECT_EQ(grid.rows(), 1);
    // The verifier does not pick one of the two matches. It reports their number and the searched
    // tree, followed by the general line.
    EXPECT_EQ(errorLines(),
              (QStringList{QStringLiteral("ERROR: MAIL_ALIAS [cmendes] is shared by 2 entries under the [") + csvtest::kHeadOffice +
                               QStringLiteral("] tree.  Cannot migrate to this account"),
                           QStringLiteral("ERROR: Unable to verify MAIL_ALIAS [cmendes] exists in Active Directory.")}));
}

TEST_F(CsvRowVerifierTest, SearchScopeFollowsTheOptionExactly)
{
    // One value of the search option, the scope the search must then have, and whether the user in
    // the Branch unit can be found with it.
    struct Case {
        const char* option;
        platform::SearchScope scope;
        bool findsBranchUser;
    };
    const Case cases[] = {
        {"subtree", platform::SearchScope::Subtree, true},
        {"onelevel", platform::SearchScope::OneLevel, false},
        {"Subtree", platform::SearchScope::Subtree, true},  // no scope set: the provider's default
        {"", platform::SearchScope::Subtree, true},
    };
    for (const Case& c : cases) {
        // Like the path, this option is a global that is read at each call, so one verifier serves
        // all the cases.
        mvx::strADSearchScope = QString::fromLatin1(c.option);
        directory->searches.clear();
        grid.setRows(1);
        // This user lies directly below the base path, so both scopes find her. It shows that a
        // miss for the other user is due to the scope.
        EXPECT_TRUE(add(subscriber, QStringLiteral("cmendes"))) << c.option;
        // With one level the search stops at Head Office and does not reach the Branch unit, so
        // the second pair is rejected.
        EXPECT_EQ(add(subscriber, QStringLiteral("dvolkov")), c.findsBranchUser) << c.option;
        // Without a recorded search the loop below would check nothing and still pass.
        ASSERT_FALSE(directory->searches.isEmpty());
        // Covers the searches of both pairs, so the existence check and the reading of the record
        // must use the same scope, page size and base path.
        for (const platform::DirectorySearch& search : directory->searches) {
            // The enum values are compared as integers so that a failure prints readable numbers.
            EXPECT_EQ(int(search.scope), int(c.scope)) << c.option;
            EXPECT_EQ(search.pageSize, 10);
            EXPECT_EQ(search.basePath, csvtest::kHeadOffice);
        }
    }
}

} // namespace
