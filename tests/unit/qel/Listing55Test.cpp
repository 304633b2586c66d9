// The Exchange 5.5 listing over a connector whose users and failures the test sets.
#include "tests/unit/qel/QelTestSupport.h"

#include "platform/com/ComError.h"
#include "server/qel/mdlQel.h"
#include "windows/picker/results/PickerResults.h"

using platform::ComError;
using platform::ComValue;
using qeltest::ListingTest;
namespace qeltag = mvx::qeltag;

namespace {

using Props = QHash<qint32, ComValue>;

// Runs getNonSubscribers55 against a connector held in memory and checks the table rows, the log
// lines and the result. The fixture puts a FakeQel into the global mvx::objQel() and sets the
// global server texts. The listing asks it for a list, writes the server name, walks the list with
// First and Next, and reads each user through Get by property tag. Flags on the fakes make a
// chosen step raise a ComError, which shows what is logged, what is counted and which rows remain.
constexpr qint32 kServerDown = qint32(0x8007203Au);

// One user as a map from property tag to value. A tag in failing raises failCode; a tag that is
// merely absent from props gives an empty ComValue without an error, which the listing stores as
// NULL.
struct FakeUser : mvx::IQelUser {
    Props props;
    QSet<qint32> failing;
    qint32 failCode = platform::comcode::Fail;
    ComValue Get(qint32 tag) override
    {
        if (failing.contains(tag))
            throw ComError(failCode, QStringLiteral("property unreadable"));
        return props.value(tag);
    }
};

// Has to be held by a shared_ptr, as SetUp does, because shared_from_this() throws otherwise. The
// lists it hands out read users live, so a change made between two listings shows in the second.
struct FakeQel : mvx::IQel, std::enable_shared_from_this<FakeQel> {
    QList<std::shared_ptr<FakeUser>> users;
    bool failList = false, failFirst = false;
    // The count starts at 1, so -1 matches no call.
    int failNextAt = -1;  // Next number n (1-based) raises
    QString serverName, domainName;
    QString serverAtFirst;

    // A cursor over the owner's users. It holds the connector by shared_ptr, so the connector
    // outlives the list even when the global is reset.
    struct List : mvx::IQelUsers {
        std::shared_ptr<FakeQel> owner;
        int next = 0, nexts = 0;
        std::shared_ptr<mvx::IQelUser> First() override
        {
            // Kept at the moment the walk begins, so a test can tell whether the server was
            // written before it.
            owner->serverAtFirst = owner->serverName;
            if (owner->failFirst)
                throw ComError(kServerDown, QStringLiteral("The server is not operational."));
            next = 0;
            return at(next++);
        }
        std::shared_ptr<mvx::IQelUser> Next() override
        {
            // The count goes up before the test, but next stays where it was when this raises.
            // With failNextAt = 2, First gives user 1, the first Next gives user 2 and the second
            // raises.
            if (++nexts == owner->failNextAt)
                throw ComError(kServerDown, QStringLiteral("The server is not operational."));
            return at(next++);
        }
        // Null past the last user marks the end of the walk; with no users at all, First gives it
        // at once.
        std::shared_ptr<mvx::IQelUser> at(int i) { return i < owner->users.size() ? owner->users.at(i) : nullptr; }
    };

    std::shared_ptr<mvx::IQelUsers> GetNonImportedUsers() override
    {
        if (failList)
            throw ComError(platform::comcode::Fail, QStringLiteral("no list"));
        auto list = std::make_shared<List>();
        list->owner = shared_from_this();
        return list;
    }
    QString ServerName() const override { return serverName; }
    void setServerName(const QString& name) override { serverName = name; }
    QString DomainName() const override { return domainName; }
    void setDomainName(const QString& name) override { domainName = name; }
    ComValue EnumerateExistingServers() override { return ComValue::array({}); }

    // Returns the stored user, so a test can set failing on it afterwards.
    std::shared_ptr<FakeUser> add(Props props)
    {
        auto u = std::make_shared<FakeUser>();
        u->props = std::move(props);
        users.append(u);
        return u;
    }
};

// The names come as ComValue so that a caller can pass an absent one, ComValue(), as well as an
// empty text, ComValue("").
Props person(const QString& alias, const ComValue& given, const ComValue& surname)
{
    return {{qeltag::Alias, alias},
            {qeltag::DisplayName, alias + QStringLiteral(" display")},
            {qeltag::GivenName, given},
            {qeltag::Surname, surname},
            {qeltag::Telephone, QStringLiteral("+1 555 0100")},
            {qeltag::DirectoryId, alias + QStringLiteral("-id")},
            {qeltag::MailboxDN, QStringLiteral("/o=Org/cn=") + alias}};
}

class Listing55 : public ListingTest {
protected:
    void SetUp() override
    {
        ListingTest::SetUp();
        qel = std::make_shared<FakeQel>();
        // A global, so TearDown has to reset it, or the fake would stay behind after the test.
        mvx::objQel() = qel;
        mvx::strServer = QStringLiteral("MAILSRV1");
        // Differs from strServer on purpose: strServer goes to the connector, this text into the
        // home server column, and a mix-up would show.
        mvx::strComboServerText = QStringLiteral("MAILSRV1 (shown)");
    }
    void TearDown() override
    {
        mvx::objQel().reset();
        ListingTest::TearDown();
    }
    // Errors and the log table are written under different tags, which is how these two helpers
    // separate them.
    QStringList errors() { return errorTexts(QStringLiteral("[mdlQel]getNonSubscribers55")); }
    QStringList tableLog() { return textsOf(QStringLiteral("getNonSubscribers55")); }

    std::shared_ptr<FakeQel> qel;
};

} // namespace

TEST_F(Listing55, RowsForUsersWithAGivenNameOrASurname)
{
    qel->add(person(QStringLiteral("full"), ComValue("Ada"), ComValue("Lindqvist")));
    qel->add(person(QStringLiteral("surnameonly"), ComValue(), ComValue("Nowak")));
    // Two empty texts count as no name, just like two absent ones, so this user and "noname" give
    // no row: six users, four rows.
    qel->add(person(QStringLiteral("emptytexts"), ComValue(""), ComValue("")));
    qel->add(person(QStringLiteral("givenonly"), ComValue("Farid"), ComValue()));
    qel->add(person(QStringLiteral("noname"), ComValue(), ComValue()));
    Props sparse{{qeltag::Alias, ComValue("sparse")}, {qeltag::Surname, ComValue("Sparse")}};
    qel->add(sparse);

    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::Listed);

    // The server is written after the list was asked for and before it is walked.
    EXPECT_EQ(qel->serverAtFirst, QStringLiteral("MAILSRV1"));
    const QList<QVariantList> rows = tableRows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(column(1), (QStringList{"full", "surnameonly", "givenonly", "sparse"}));
    // The other tests rely on this column order: 1 is the alias, 5 the telephone, 6 the directory
    // id, 7 the home server and 8 the mailbox DN.
    const QVariantList expected = {0,
                                   QStringLiteral("full"),
                                   QStringLiteral("full display"),
                                   QStringLiteral("Ada"),
                                   QStringLiteral("Lindqvist"),
                                   QStringLiteral("+1 555 0100"),
                                   QStringLiteral("full-id"),
                                   QStringLiteral("MAILSRV1 (shown)"),
                                   QStringLiteral("/o=Org/cn=full")};
    EXPECT_EQ(rows[0], expected);
    // Properties the user lacks are NULL; the home server is the picker's text for every row.
    EXPECT_FALSE(rows[3][2].isValid());
    EXPECT_FALSE(rows[3][6].isValid());
    EXPECT_EQ(rows[3][7].toString(), QStringLiteral("MAILSRV1 (shown)"));

    EXPECT_EQ(tableLog(), (QStringList{QStringLiteral("Getting non-subscribers..."), mvx::logTableHeader(),
                                       mvx::logTableRule(),
                                       mvx::logTableLine(QStringLiteral("full"), QStringLiteral("full display")),
                                       mvx::logTableLine(QStringLiteral("surnameonly"), QStringLiteral("surnameonly display")),
                                       mvx::logTableLine(QStringLiteral("givenonly"), QStringLiteral("givenonly display")),
                                       mvx::logTableLine(QStringLiteral("sparse"), QString())}));
    // The table was missing at this first listing: that is not an error worth a line.
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(status.calls, shownOnce());
}

TEST_F(Listing55, LogTableCutsAndPadsToTwentyFiveCharacters)
{
    EXPECT_EQ(mvx::logTableHeader(), QStringLiteral("Alias                    ") + QStringLiteral("   ") +
                                         QStringLiteral("Display_Name             ") + QStringLiteral("    "));
    EXPECT_EQ(mvx::logTableRule(), QString(25, u'-') + QStringLiteral("   ") + QString(25, u'-') + QStringLiteral("    "));
    // The alias has 27 characters, so "z0" is cut off and 25 remain; "x" is filled up to 25 with
    // 24 spaces.
    EXPECT_EQ(mvx::logTableLine(QStringLiteral("abcdefghijklmnopqrstuvwxyz0"), QStringLiteral("x")),
              QStringLiteral("abcdefghijklmnopqrstuvwxy   x                        ") + QStringLiteral("    "));
}

TEST_F(Listing55, EveryListingStartsFromAnEmptyTable)
{
    qel->add(person(QStringLiteral("first"), ComValue("A"), ComValue("B")));
    ASSERT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::Listed);
    qel->users.clear();

    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::NoneFound);
    // Tells an empty table from a missing one, since both give no rows.
    bool exists = false;
    EXPECT_TRUE(tableRows(&exists).isEmpty());
    EXPECT_TRUE(exists);
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(Listing55, AListThatCannotBeWalkedToItsEndGivesNoResult)
{
    qel->add(person(QStringLiteral("one"), ComValue("A"), ComValue("B")));
    qel->add(person(QStringLiteral("two"), ComValue("C"), ComValue("D")));
    qel->add(person(QStringLiteral("three"), ComValue("E"), ComValue("F")));

    // Leaves a row as if from an earlier listing. It must be gone although First fails, so the
    // table is emptied whether or not a user can be read.
    seedTable(QStringLiteral("stale"));
    qel->failFirst = true;
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::DirectoryFailed);
    EXPECT_TRUE(tableRows().isEmpty()) << "no row of the last listing remains";
    ASSERT_EQ(errors().size(), 2);
    // 0x8007203A read as a signed 32-bit number.
    EXPECT_TRUE(errors()[0].startsWith(QStringLiteral("Err.Number = -2147016646 Line: ")));
    EXPECT_TRUE(errors()[0].endsWith(QStringLiteral(" Err.Description = The server is not operational.")));
    EXPECT_EQ(errors()[1], QStringLiteral("The mail-user list could not be read to its end; it is not shown."));

    qel->failFirst = false;
    // nexts belongs to the list and each listing asks for a new one, so the count begins again
    // here.
    qel->failNextAt = 2;
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::DirectoryFailed);
    // Each user at most once: a failed Next never repeats the user before it.
    EXPECT_EQ(column(1), (QStringList{"one", "two"}));
    EXPECT_EQ(status.calls, shownOnce() + shownOnce());
}

TEST_F(Listing55, WithoutAConnectorEachCallFailsAndTheTableIsEmpty)
{
    mvx::objQel().reset();
    seedTable(QStringLiteral("stale"));
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::DirectoryFailed);
    bool exists = false;
    EXPECT_TRUE(tableRows(&exists).isEmpty());
    EXPECT_TRUE(exists);
    const QStringList e = errors();
    ASSERT_EQ(e.size(), 2);
    // 91 is Visual Basic's number for an object variable that is not set.
    for (const QString& line : e)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Err.Number = 91 Line: "))) << line.toStdString();
}

TEST_F(Listing55, AnUnreadablePropertyLeavesItsColumnEmpty)
{
    auto u = qel->add(person(QStringLiteral("phoneless"), ComValue("A"), ComValue("B")));
    u->failing = {qeltag::Telephone};
    auto quiet = qel->add(person(QStringLiteral("unexpected"), ComValue("C"), ComValue("D")));
    quiet->failing = {qeltag::MailboxDN};
    // 0x8000FFFF is E_UNEXPECTED. The column stays empty as with the default code; the difference
    // lies in the log.
    quiet->failCode = qint32(0x8000FFFFu);

    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::Listed);
    const QList<QVariantList> rows = tableRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0][5].isValid());
    EXPECT_EQ(rows[0][8].toString(), QStringLiteral("/o=Org/cn=phoneless"));
    EXPECT_FALSE(rows[1][8].isValid());
    // Only the counted failure is logged; an unexpected failure is neither counted nor logged.
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].endsWith(QStringLiteral("Err.Description = property unreadable")));
}

TEST_F(Listing55, ARowTheDatabaseRefusesIsNeitherInTheTableNorCounted)
{
    // A given name of 33 characters is enough for the database to refuse the row.
    Props tooLong = person(QStringLiteral("toolong"), ComValue(QString(33, u'x')), ComValue("B"));
    qel->add(tooLong);
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::DatabaseFailed);
    EXPECT_TRUE(tableRows().isEmpty());
    EXPECT_EQ(errors().size(), 1);
    // Only the header and the rule: the refused row has no line in the log table.
    EXPECT_EQ(tableLog().size(), 3);

    qel->add(person(QStringLiteral("fits"), ComValue("A"), ComValue("B")));
    // The refused user is still in the list. One stored row is enough for Listed, while above,
    // with nothing stored, the result was DatabaseFailed.
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::Listed);
    EXPECT_EQ(column(1), QStringList{"fits"});
}

TEST_F(Listing55, TheEleventhErrorEndsTheListing)
{
    // Eight users with two failures each would give 16 errors, so the limit has to strike before
    // the end of the list.
    for (int i = 0; i < 8; ++i) {
        auto u = qel->add(person(QStringLiteral("u%1").arg(i), ComValue("A"), ComValue("B")));
        u->failing = {qeltag::Alias, qeltag::DisplayName};
    }
    EXPECT_EQ(mvx::getNonSubscribers55(), mvx::ListingResult::DirectoryFailed);

    // The missing table counted once; then two per user: the fifth user's second read is the 11th.
    const QStringList e = errors();
    // The missing table is counted but not logged: ten lines for the property failures and one for
    // the forced exit.
    ASSERT_EQ(e.size(), 11);
    // The error that passes the limit is logged without the "Line:" part.
    EXPECT_EQ(e[9], QStringLiteral("Err.Number = -2147467259 Err.Description = property unreadable"));
    EXPECT_EQ(e[10], QStringLiteral("Error count exceeded, forcing exit from [mdlQel]getNonSubscribers55"));
    // Four users were completed, with their alias and display name empty; the fifth was broken off
    // before its row.
    EXPECT_EQ(column(1).size(), 4);
    EXPECT_EQ(status.calls, shownOnce());
    // No exit line after the forced exit: the nesting stays open.
    EXPECT_EQ(mvx::gLog().depth(), 1);
}
