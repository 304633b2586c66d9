// The sample server databases of both generations, read with the program's own statements.
#include "tests/integration/database/DbFixture.h"

#include "servercomponents/serverdb/ServerDbWriter.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSet>

using dbtest::Driver;
using dbtest::ServerDb;
using platform::DbError;
using platform::Recordset;
using Gen = mvx::SchemaGeneration;

namespace {

using Param = std::tuple<Driver, Gen>;

// Joins the parts with an underscore because GoogleTest accepts only letters, digits and
// underscores in a parameter's name.
std::string paramName(const ::testing::TestParamInfo<Param>& info)
{
    return mvxtest::dbDriverName(std::get<0>(info.param)) + "_" +
           mvx::schemaGenerationName(std::get<1>(info.param)).toStdString();
}

// Turns a call's outcome into a number to compare: 0 when it went through, otherwise the DbError's
// number. Other exceptions pass on to the test.
qint32 errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const DbError& e) {
        return e.number();
    }
    return 0;
}

// Each test runs four times, for two drivers and two generations, on a database of its own, so
// changes to its rows need no undoing for the next test. views() picks the form of the statements:
// the newer generation is read through views, the older one from the plain tables.
class ServerDatabase : public ::testing::TestWithParam<Param> {
protected:
    Gen generation() const { return std::get<1>(GetParam()); }
    bool views() const { return generation() == Gen::New; }
    platform::DbConnection& c() { return db_.connection(); }

    // A subscriber that the list shows, in the generation's form.
    void addListed(const QString& alias)
    {
        mvx::ServerDbWriter writer(c(), generation());
        mvx::SubscriberRow s;
        // Both ids are built from the alias, so several added subscribers do not collide as long
        // as their aliases differ.
        s.objectId = QStringLiteral("{extra-") + alias + u'}';
        s.callHandlerId = QStringLiteral("{extra-ch-") + alias + u'}';
        s.alias = alias;
        // The list's WHERE clause asks for one of five types and an extension that is not null;
        // type 1 and the extension below meet both.
        s.subscriberType = 1;
        s.extension = QStringLiteral("4242");
        writer.addSubscriber(s);
    }

    QStringList listedAliases()
    {
        // Keeps the order the statement returns, so comparing the result also checks its ORDER BY.
        Recordset rs = c().query(dbtest::subscriberQuery(views()));
        QStringList aliases;
        for (; !rs.eof(); rs.moveNext())
            aliases << rs.value(1).toString();
        return aliases;
    }

    ServerDb db_{std::get<0>(GetParam()), std::get<1>(GetParam())};
};

} // namespace

TEST_P(ServerDatabase, SubscriberQueryListsTheMigratableSubscribersByAliasIgnoringCase)
{
    Recordset rs = c().query(dbtest::subscriberQuery(views()));
    ASSERT_EQ(rs.fieldCount(), 12);
    EXPECT_EQ(rs.fieldName(5), QStringLiteral("DTMFAccessID"));
    EXPECT_EQ(rs.fieldName(11), QStringLiteral("MailboxDN"));
    QSet<int> types;
    for (; !rs.eof(); rs.moveNext()) {
        types.insert(rs.value(0).toInt());
        // SubscriberType is selected twice, so positions 0 and 6 must agree in every row.
        EXPECT_EQ(rs.value(0), rs.value(6));
        EXPECT_FALSE(rs.value(5).toString().isEmpty());
    }
    // Equality works both ways: each of the five types occurs in the sample and no other gets
    // through the filter.
    EXPECT_EQ(types, (QSet<int>{1, 2, 5, 7, 8}));

    // Mixed case sorts among the others, and the built-in account is left out in any case.
    addListed(QStringLiteral("Bob.Upper"));
    // The statement excludes 'EAdmin', so this lower-case spelling stays out only if the
    // comparison ignores case. It is not added to the expected list below.
    addListed(QStringLiteral("eadmin"));
    QStringList expected = db_.summary().listedAliases;
    expected << QStringLiteral("Bob.Upper");
    // By character code "Bob.Upper" would come before every lower-case alias; ignoring case it
    // belongs among the names with b.
    std::sort(expected.begin(), expected.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QStringList listed = listedAliases();
    EXPECT_EQ(listed, expected);
    for (const QString& alias : db_.summary().unlistedAliases)
        EXPECT_FALSE(listed.contains(alias, Qt::CaseInsensitive)) << alias.toStdString();
}

TEST_P(ServerDatabase, SchemaProbeFindsTheGenerationByTheExtensionColumn)
{
    // The statement itself is the probe: the older generation has this column in GlobalSubscriber
    // and answers, while the newer one lacks it and reports an error in the command rather than a
    // missing table.
    const qint32 error = errorOf([&] { c().query(QStringLiteral("SELECT DtmfAccessId FROM GlobalSubscriber")); });
    EXPECT_EQ(error, views() ? DbError::ErrorsInCommand : 0);
}

TEST_P(ServerDatabase, GlobalSubscriberCountOnTheViewOnlyInTheNewerGeneration)
{
    const QString count = QStringLiteral("SELECT COUNT(*) AS Count FROM vw_Subscriber_Global WHERE Alias = ?");
    if (!views()) {
        // The older generation has no such view, so the error is that of a missing table and the
        // counts below do not apply.
        EXPECT_EQ(errorOf([&] { c().query(count, {QStringLiteral("x")}); }), DbError::NoSuchTable);
        return;
    }
    // Reads the single row of COUNT(*) by its column name, Count; an unknown alias gives 0, not an
    // empty result.
    auto countOf = [&](const QString& alias) { return c().query(count, {alias}).value(QStringLiteral("Count")).toInt(); };
    const QString listed = db_.summary().listedAliases.first();
    EXPECT_EQ(countOf(listed), 1);
    // The alias comparison on the view ignores case, so the upper-case spelling finds the same one
    // row.
    EXPECT_EQ(countOf(listed.toUpper()), 1);
    EXPECT_EQ(countOf(QStringLiteral("RemoteSubscriber")), 1);
    // An alias can stand in the global list more than once; this one gives 2, so a caller must not
    // expect only 0 or 1.
    EXPECT_EQ(countOf(QString::fromLatin1(mvx::kTwinRemoteAlias)), 2);
    // The view does hold the built-in account, which the subscriber list leaves out.
    EXPECT_EQ(countOf(QString::fromLatin1(mvx::kBuiltInAlias)), 1);
    EXPECT_EQ(countOf(QString::fromLatin1(mvx::kNotSubscriberAlias)), 0);
    EXPECT_EQ(countOf(QStringLiteral("nobody.here")), 0);

    // A moved subscriber is known to the global list by its new alias only.
    c().updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias")}, {QStringLiteral("new.owner")},
                   QStringLiteral("Alias"), listed);
    // Only the Subscriber table was named in the update, yet the view has to follow: the old alias
    // drops from 1 to 0 and the new one counts 1.
    EXPECT_EQ(countOf(listed), 0);
    EXPECT_EQ(countOf(QStringLiteral("new.owner")), 1);
}

TEST_P(ServerDatabase, StoreListHoldsEachUsedStoreOnce)
{
    // The join gives one row per subscriber, so a store used by many would repeat without
    // DISTINCT. A store that no subscriber uses finds no partner and drops out.
    Recordset rs = c().query(
        QStringLiteral("SELECT DISTINCT(MailboxStore.MailboxStoreObjectId), MailboxStore.Alias, MailboxStore.DirectoryId, "
                       "MailboxStore.MailDatabase ") +
        QStringLiteral("FROM MailboxStore, Subscriber WHERE MailboxStore.MailboxStoreObjectId = "
                       "Subscriber.MailboxStoreObjectId"));
    QStringList ids;
    for (; !rs.eof(); rs.moveNext())
        ids << rs.value(QStringLiteral("DirectoryId")).toString();
    // The statement has no ORDER BY, so both sides are sorted first. They stay lists rather than
    // sets, so a store returned twice would still fail the comparison.
    std::sort(ids.begin(), ids.end());
    QStringList expected = db_.summary().usedStoreDirectoryIds;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
}

TEST_P(ServerDatabase, PrimaryLocationIsTheUndeletableOne)
{
    Recordset rs = c().query(QStringLiteral("SELECT LocationObjectId FROM Location WHERE Undeletable = 1"));
    // Stops the test unless there is exactly one such location, as the next line reads the first
    // row without looking for the end.
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.value(0).toString(), db_.summary().primaryLocationId);
}

TEST_P(ServerDatabase, ColumnWidthsAreEnforcedInCharacters)
{
    const QString alias = db_.summary().listedAliases.first();
    // A call handler's alias is its subscriber's alias with "ch_" in front.
    const QString handler = QStringLiteral("ch_") + alias;
    // key and keyValue find the row to change; width is the column's limit in characters.
    struct Case {
        const char* table;
        const char* column;
        int width;
        const char* key;
        QString keyValue;
    } cases[] = {
        {"Subscriber", "Alias", 64, "Alias", alias},
        {"Subscriber", "DisplayName", 128, "Alias", alias},
        {"Subscriber", "FirstName", 32, "Alias", alias},
        {"Subscriber", "LastName", 32, "Alias", alias},
        {"Subscriber", "DirectoryID", 256, "Alias", alias},
        {"Subscriber", "RemoteAddress", 256, "Alias", alias},
        {"Subscriber", "HomeServer", 256, "Alias", alias},
        {"Subscriber", "MailboxDN", 256, "Alias", alias},
        {"CallHandler", "Alias", 64, "Alias", handler},
        {"CallHandler", "DTMFAccessID", 32, "Alias", handler},
        {"MailboxStore", "DirectoryId", 256, "ServerName", QStringLiteral("MAIL03")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.table) + "." + k.column);
        const QString table = QString::fromLatin1(k.table);
        const QString column = QString::fromLatin1(k.column);
        const QString key = QString::fromLatin1(k.key);
        // Two bytes each in UTF-8: 128 of these fill DisplayName with 256 bytes, which a limit
        // counted in bytes would refuse.
        const QString fits(k.width, u'é');
        // The value that is one too long goes first. Being refused, it leaves the row as it was,
        // so the fitting update can still find it by the same key.
        EXPECT_EQ(errorOf([&] { c().updateRows(table, {column}, {QString(k.width + 1, u'x')}, key, k.keyValue); }),
                  DbError::DataOverflow);
        // Exactly one row must change. This also shows that the key matches a row, so the refusal
        // above was not about a row that does not exist.
        ASSERT_EQ(c().updateRows(table, {column}, {fits}, key, k.keyValue), 1);
        // The key may have been the column itself.
        if (column == key)
            c().updateRows(table, {column}, {k.keyValue}, key, fits);
    }
}

TEST_P(ServerDatabase, AFailedSecondStepUndoesTheFirstInOneTransaction)
{
    // A 62-character alias fits the subscriber but "ch_" and it does not fit the call handler.
    const QString alias = db_.summary().listedAliases.first();
    // The prefix makes it 62 + 3 = 65 characters, one over the call handler's 64, while the
    // subscriber's own limit of 64 still holds it.
    const QString tooLongForHandler(62, u'a');
    qint32 error = 0;
    try {
        // Declared inside the try block so that an exception destroys it before commit() is
        // reached, and that undoes the first update.
        platform::DbTransaction t(c());
        // Succeeds on its own; without the transaction the subscriber would keep the new alias
        // while its call handler kept the old one.
        c().updateRows(QStringLiteral("Subscriber"), {QStringLiteral("Alias"), QStringLiteral("SubscriberType")},
                       {tooLongForHandler, 1}, QStringLiteral("Alias"), alias);
        c().updateRows(QStringLiteral("CallHandler"), {QStringLiteral("Alias")},
                       {QStringLiteral("ch_") + tooLongForHandler}, QStringLiteral("Alias"), QStringLiteral("ch_") + alias);
        t.commit();
    } catch (const DbError& e) {
        error = e.number();
    }
    EXPECT_EQ(error, DbError::DataOverflow);
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE Alias = ?"), {alias}).toInt(), 1);
    // The test never names GlobalSubscriber in an update, but the alias has to be unchanged there
    // as well.
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM GlobalSubscriber WHERE Alias = ?"), {alias}).toInt(), 1);
    EXPECT_EQ(db_.scalar(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE Alias = ?"), {tooLongForHandler}).toInt(), 0);
}

// Two drivers times two generations give the four runs of each test.
INSTANTIATE_TEST_SUITE_P(All, ServerDatabase,
                         ::testing::Combine(::testing::Values(Driver::Sqlite, Driver::Odbc),
                                            ::testing::Values(Gen::Old, Gen::New)),
                         paramName);

TEST(SampleData, IsTheSameForTheSameOptionsAndScales)
{
    // Two separate files made with the same options, so whatever is equal below comes from the
    // generator and not from shared data.
    ServerDb a(Driver::Sqlite, Gen::New, 2000);
    ServerDb b(Driver::Sqlite, Gen::New, 2000);
    EXPECT_EQ(a.summary().listedAliases, b.summary().listedAliases);
    // A set drops repeats, so a size of 2000 means that all the aliases differ.
    EXPECT_EQ(QSet<QString>(a.summary().listedAliases.begin(), a.summary().listedAliases.end()).size(), 2000);
    const QString ids = QStringLiteral("SELECT SubscriberObjectID, DirectoryID FROM Subscriber ORDER BY SubscriberObjectID");
    // Compares whole rows in a fixed order, so the generated ids have to match too, not just the
    // aliases.
    EXPECT_EQ(a.connection().query(ids).rows(), b.connection().query(ids).rows());
    EXPECT_EQ(a.connection().query(dbtest::subscriberQuery(true)).recordCount(), 2000);
}

TEST(SampleData, CreationRefusesAnExistingFileAndLeavesNothingWhenItFails)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.db"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A marker that is no database: finding it unchanged after the refusal shows that the file was
    // neither overwritten nor removed.
    f.write("keep");
    f.close();
    EXPECT_THROW(mvx::createServerDatabase(file, Gen::Old, {}), DbError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep"));

    const QString inMissingFolder = dir.filePath(QStringLiteral("no/such/folder/x.db"));
    // The folder does not exist, so the file cannot be made, and the failure has to reach the
    // caller as a DbError.
    EXPECT_THROW(mvx::createServerDatabase(inMissingFolder, Gen::Old, {}), DbError);
    EXPECT_FALSE(QFile::exists(inMissingFolder));
}

TEST(ServerDbTool, CreatesADatabaseOfTheAskedGeneration)
{
    QTemporaryDir dir;
    // The tool is expected in the same folder as the test program.
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/mvx-serverdb");
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        // A crash becomes -1, which cannot be mistaken for the exit codes 0, 1 and 2 checked
        // below.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString file = dir.filePath(QStringLiteral("demo.db"));
    ASSERT_EQ(run({QStringLiteral("create"), file, QStringLiteral("--generation"), QStringLiteral("old"),
                   QStringLiteral("--subscribers"), QStringLiteral("12")}),
              0);
    {
        // Lives in its own block so that it is gone before the tool is run on the same file again.
        platform::DbConnection c;
        c.open(mvxtest::sqliteFileSettings(Driver::Sqlite, file), QString());
        // --subscribers counts the listed ones: 12 asked for, 12 returned by the list's statement.
        EXPECT_EQ(c.query(dbtest::subscriberQuery(false)).recordCount(), 12);
        EXPECT_NO_THROW(c.query(QStringLiteral("SELECT DtmfAccessId FROM GlobalSubscriber")));
    }
    // An existing file is kept; bad arguments make nothing.
    EXPECT_EQ(run({QStringLiteral("create"), file, QStringLiteral("--generation"), QStringLiteral("new")}), 1);
    const QString other = dir.filePath(QStringLiteral("other.db"));
    // Exit code 2 stands for arguments the tool does not accept, as against 1 for the existing
    // file above.
    EXPECT_EQ(run({QStringLiteral("create"), other, QStringLiteral("--generation"), QStringLiteral("newest")}), 2);
    EXPECT_EQ(run({QStringLiteral("create"), other, QStringLiteral("--subscribers"), QStringLiteral("-1")}), 2);
    EXPECT_FALSE(QFile::exists(other));
}

TEST(ServerDbTool, BindsListedSubscribersOfATypeToGivenDirectoryIds)
{
    QTemporaryDir dir;
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/mvx-serverdb");
    auto run = [&](const QString& file, const QStringList& binds) {
        QStringList args{QStringLiteral("create"), file, QStringLiteral("--generation"), QStringLiteral("new")};
        // Each binding is passed with a --bind of its own, written as the type, an equals sign and
        // ids separated by commas.
        for (const QString& b : binds)
            args << QStringLiteral("--bind") << b;
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    const QString a = QStringLiteral("0158564D000000408000000000000001");
    const QString b = QStringLiteral("0158564D000000408000000000000002");
    const QString c = QStringLiteral("0258564D000000408000000000000004");
    const QString file = dir.filePath(QStringLiteral("bound.db"));
    ASSERT_EQ(run(file, {QStringLiteral("1=") + a + u',' + b, QStringLiteral("8=") + c}), 0);
    platform::DbConnection conn;
    conn.open(mvxtest::sqliteFileSettings(Driver::Sqlite, file), QString());
    auto ids = [&](int type) {
        QStringList list;
        // The listed subscribers, in the order they were made (their extensions count up from 10000).
        const QString select = QStringLiteral(
            "SELECT S.DirectoryID FROM Subscriber S JOIN CallHandler C ON C.CallHandlerObjectID = S.CallHandlerObjectID "
            "WHERE S.SubscriberType = ? AND C.DTMFAccessID LIKE '1____' ORDER BY C.DTMFAccessID");
        // The pattern takes five-character extensions that begin with 1, so 10000 matches and 4242
        // does not. With equal lengths, sorting them as text gives the same order as sorting by
        // number.
        const platform::Recordset rs = conn.query(select, {type});
        for (const QVariantList& row : rs.rows())
            list << row.value(0).toString();
        return list;
    };
    const QStringList exchange = ids(1);
    // Two ids are bound to type 1, and a third subscriber is needed to show where the binding
    // stops.
    ASSERT_GT(exchange.size(), 2);
    EXPECT_EQ(exchange.mid(0, 2), (QStringList{a, b}));
    // The ids go to the first subscribers of the type in order; the third keeps an id of its own.
    EXPECT_NE(exchange.at(2), a);
    EXPECT_EQ(ids(8).value(0), c);
    // A binding for type 1 must not reach subscribers of another type.
    EXPECT_NE(ids(2).value(0), a);
    // An id that is not 32 hex digits, or a bind without a type, makes nothing.
    const QString bad = dir.filePath(QStringLiteral("bad.db"));
    EXPECT_EQ(run(bad, {QStringLiteral("1=xyz")}), 2);
    // The id itself is well formed, but without a type and an equals sign it is refused like a
    // malformed one.
    EXPECT_EQ(run(bad, {a}), 2);
    EXPECT_FALSE(QFile::exists(bad));
}
