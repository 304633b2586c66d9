// The subscriber move on real server databases: its exact effect, its refusals and its all-or-nothing write.
#include "tests/integration/server/ServerDbFixture.h"

#include "server/database/MoveDatabase.h"

namespace servertest {
namespace {

// A real connection whose driver reports a wrong count for every UPDATE, as SQL Server does with an
// AFTER UPDATE trigger that lacks SET NOCOUNT ON or with NOCOUNT set in its user options; and a
// place to act just before the move's first write, once its checks have run.
class MisreportingDatabase : public mvx::ConnectionMoveDatabase {
public:
    MisreportingDatabase(platform::DbConnection& connection, qint64 reported)
        : ConnectionMoveDatabase(connection), reported_(reported)
    {
    }
    std::function<void()> beforeFirstWrite;

    qint64 updateRows(const QString& table, const QStringList& fields, const QVariantList& values,
                      const QString& keyField, const QVariant& keyValue) override
    {
        if (beforeFirstWrite)
            std::exchange(beforeFirstWrite, nullptr)();
        ConnectionMoveDatabase::updateRows(table, fields, values, keyField, keyValue);
        return reported_;
    }

private:
    qint64 reported_;
};

const QStringList kMovedColumns = {
    QStringLiteral("DirectoryID"), QStringLiteral("Alias"),           QStringLiteral("FirstName"),
    QStringLiteral("LastName"),    QStringLiteral("DisplayName"),     QStringLiteral("LocationObjectId"),
    QStringLiteral("RemoteAddress"), QStringLiteral("SubscriberType"),
};

class MoveTest : public ServerDbTest {
protected:
    struct Snapshot {
        Table subscribers, handlers, locations, stores;
        bool operator==(const Snapshot&) const = default;
    };
    Snapshot snapshot()
    {
        return {table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID")),
                table(QStringLiteral("CallHandler"), QStringLiteral("CallHandlerObjectID")),
                table(QStringLiteral("Location"), QStringLiteral("LocationObjectId")),
                table(QStringLiteral("MailboxStore"), QStringLiteral("MailboxStoreObjectId"))};
    }
};

TEST_P(MoveTest, RewritesTheEightColumnsAndTheCallHandlerAliasOnly)
{
    for (int type : {1, 2, 5, 7, 8}) {
        const Row before = subscriberOfType(type);
        const mvx::classSubData objSub = source(before);
        const mvx::classSubData objNonSub = target(QStringLiteral("new.user") + QString::number(type));
        const Snapshot was = snapshot();

        ASSERT_TRUE(mvx::moveSubscriberData(objSub, objNonSub)) << "type " << type;

        Snapshot expected = was;
        Row& s = expected.subscribers[objSub.strObjectId];
        s[QStringLiteral("DirectoryID")] = objNonSub.strDirectoryID;
        s[QStringLiteral("Alias")] = objNonSub.strAlias;
        s[QStringLiteral("FirstName")] = objNonSub.strFirstName;
        s[QStringLiteral("LastName")] = objNonSub.strLastName;
        s[QStringLiteral("DisplayName")] = objNonSub.strDisplayName;
        s[QStringLiteral("LocationObjectId")] = sample.primaryLocationId;
        s[QStringLiteral("RemoteAddress")] = QString();
        s[QStringLiteral("SubscriberType")] = QStringLiteral("1");
        expected.handlers[objSub.strCallHandlerObjectID][QStringLiteral("Alias")] =
            QStringLiteral("ch_") + objNonSub.strAlias;

        // An empty remote address, never a null one.
        const Snapshot now = snapshot();
        EXPECT_EQ(now.subscribers.value(objSub.strObjectId), s) << "type " << type;
        EXPECT_TRUE(now == expected) << "type " << type;
    }
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_P(MoveTest, RefusesRecordsWithoutTheirIdentityAndTouchesNothing)
{
    // Merging on: not even the ExMerge files are written.
    mvx::fMergeMessages = true;
    const Row row = subscriberOfType(2);
    const Snapshot was = snapshot();
    struct Case {
        const char* what;
        std::function<void(mvx::classSubData&, mvx::classSubData&)> blank;
    };
    const Case cases[] = {
        {"source subscriber object id", [](auto& s, auto&) { s.strObjectId.clear(); }},
        {"source call handler object id", [](auto& s, auto&) { s.strCallHandlerObjectID = QStringLiteral("  "); }},
        {"target directory id", [](auto&, auto& t) { t.strDirectoryID.clear(); }},
        {"target alias", [](auto&, auto& t) { t.strAlias.clear(); }},
    };
    for (const Case& c : cases) {
        mvx::classSubData objSub = source(row);
        mvx::classSubData objNonSub = target(QStringLiteral("new.user"));
        c.blank(objSub, objNonSub);
        EXPECT_FALSE(mvx::moveSubscriberData(objSub, objNonSub)) << c.what;
        EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]moveSubscriberData"),
                                QStringLiteral("the ") + QLatin1String(c.what) + QStringLiteral(" is empty")})
                      .size(),
                  1)
            << c.what;
    }
    EXPECT_TRUE(snapshot() == was);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MAILBOXES.TXT"))));
}

TEST_P(MoveTest, RefusesATargetDirectoryIdThatASubscriberHoldsInAnyLetterCase)
{
    const Row row = subscriberOfType(2);
    const Row other = subscriberOfType(1);
    // The other subscriber's id stored in upper case, as ids written by another tool can be.
    check().execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = UPPER(DirectoryID) WHERE SubscriberObjectID = ?"),
                    {other.value(QStringLiteral("SubscriberObjectID"))});
    const QString held = other.value(QStringLiteral("DirectoryID")).toUpper();
    const QString own = row.value(QStringLiteral("DirectoryID"));
    const Snapshot was = snapshot();
    struct Case {
        const char* name;
        QString id;
        QString logged;
    };
    const QString another = QStringLiteral("belongs to the subscriber ") + other.value(QStringLiteral("Alias"));
    const QString already = QStringLiteral("it is bound to the target directory id");
    const Case cases[] = {
        {"another's id as stored", held, another},
        {"another's id in lower case", held.toLower(), another},
        {"another's id in mixed case", held.left(8).toLower() + held.mid(8), another},
        // Nothing to move, and the old account the callers would strip is the one it stays on.
        {"the subscriber's own id", own.toUpper(), already},
    };
    // With merging on the refusal comes before ExMerge writes into the held mailbox.
    for (const bool merge : {false, true}) {
        for (const Case& c : cases) {
            mvx::fMergeMessages = merge;
            mvx::classSubData objNonSub = target(QStringLiteral("new.user"));
            objNonSub.strDirectoryID = c.id;
            const qsizetype refusals =
                logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]moveSubscriberData"), c.logged}).size();
            EXPECT_FALSE(mvx::moveSubscriberData(source(row), objNonSub)) << c.name << " merge " << merge;
            EXPECT_TRUE(snapshot() == was) << c.name << " merge " << merge;
            EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]moveSubscriberData"), c.logged})
                          .size(),
                      refusals + 1)
                << c.name << " merge " << merge;
        }
    }
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MAILBOXES.TXT"))));
    EXPECT_FALSE(mvx::gConn().inTransaction());
    EXPECT_EQ(mvx::gLog().depth(), 0);

    // An id no subscriber holds still moves.
    mvx::fMergeMessages = false;
    EXPECT_TRUE(mvx::moveSubscriberData(source(row), target(QStringLiteral("new.user"))));
}

// Another migration moved the subscriber after its record was read: its old account is another one
// now, so a merge from it, a write of the stale values and the strip of the wrong account are refused.
TEST_P(MoveTest, RefusesASubscriberMovedSinceItsRecordWasRead)
{
    const Row row = subscriberOfType(1);
    const mvx::classSubData objSub = source(row);
    const QString movedTo = mvx::sampleDirectoryId(QStringLiteral("mailuser/moved.meanwhile"));
    check().execute(QStringLiteral("UPDATE Subscriber SET DirectoryID = ? WHERE SubscriberObjectID = ?"),
                    {movedTo, objSub.strObjectId});
    const Snapshot was = snapshot();
    const QStringList refusal = {QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]moveSubscriberData"),
                                 QStringLiteral("is not moved: it is bound to the directory id ") + movedTo +
                                     QStringLiteral(" now, not to ") + objSub.strDirectoryID};
    for (const bool merge : {false, true}) {
        mvx::fMergeMessages = merge;
        const qsizetype before = logLinesWith(refusal).size();
        EXPECT_FALSE(mvx::moveSubscriberData(objSub, target(QStringLiteral("new.user")))) << "merge " << merge;
        EXPECT_TRUE(snapshot() == was) << "merge " << merge;
        EXPECT_EQ(logLinesWith(refusal).size(), before + 1) << "merge " << merge;
    }
    // Refused before ExMerge merges from the account the subscriber left.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("MAILBOXES.TXT"))));
    EXPECT_FALSE(mvx::gConn().inTransaction());
    EXPECT_EQ(mvx::gLog().depth(), 0);

    // The id it holds now, in another letter case, is the same id: that record is current.
    mvx::fMergeMessages = false;
    mvx::classSubData current = objSub;
    current.strDirectoryID = movedTo.toUpper();
    EXPECT_TRUE(mvx::moveSubscriberData(current, target(QStringLiteral("new.user"))));
}

TEST_P(MoveTest, AFailedStepLeavesBothRowsAsTheyWere)
{
    const Row row = subscriberOfType(5);
    const Snapshot was = snapshot();
    struct Case {
        const char* name;
        std::function<void(mvx::classSubData&, mvx::classSubData&)> arrange;
        const char* logged;
    };
    const Case cases[] = {
        {"no such subscriber", [](auto& s, auto&) { s.strObjectId = QStringLiteral("{not-there}"); },
         "Err.Number = 3021"},
        // The subscriber row would be written, but its call handler is not there.
        {"no such call handler", [](auto& s, auto&) { s.strCallHandlerObjectID = QStringLiteral("{not-there}"); },
         "Err.Number = 3021"},
        // The alias fits the subscriber row; with "ch_" in front it is too long for the call handler's.
        {"call handler alias too long", [](auto&, auto& t) { t.strAlias = QString(62, u'a'); }, "Err.Number = "},
    };
    for (const Case& c : cases) {
        mvx::classSubData objSub = source(row);
        mvx::classSubData objNonSub = target(QStringLiteral("new.user"));
        c.arrange(objSub, objNonSub);
        EXPECT_FALSE(mvx::moveSubscriberData(objSub, objNonSub)) << c.name;
        EXPECT_TRUE(snapshot() == was) << c.name;
    }
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]moveSubscriberData"),
                            QStringLiteral("Err.Number = 3021")})
                  .size(),
              2);
    EXPECT_FALSE(mvx::gConn().inTransaction());

    // And the connection is fit for the next move.
    EXPECT_TRUE(mvx::moveSubscriberData(source(row), target(QStringLiteral("new.user"))));
}

TEST_P(MoveTest, WithoutAPrimaryLocationNothingIsWritten)
{
    check().execute(QStringLiteral("UPDATE Location SET Undeletable = 0"));
    const Snapshot was = snapshot();
    EXPECT_EQ(mvx::getPrimaryLocationObjectId(), QString());
    EXPECT_FALSE(mvx::moveSubscriberData(source(subscriberOfType(1)), target(QStringLiteral("new.user"))));
    EXPECT_TRUE(snapshot() == was);
}

TEST_P(MoveTest, ADatabaseLockedByAnotherWriterChangesNeitherRow)
{
    const Row row = subscriberOfType(7);
    const Snapshot was = snapshot();
    std::unique_ptr<platform::DbConnection> other = std::make_unique<platform::DbConnection>();
    other->open(settings(), QStringLiteral("OndrelDb"));
    other->beginTransaction();
    other->execute(QStringLiteral("UPDATE MailboxStore SET Alias = Alias"));

    EXPECT_FALSE(mvx::moveSubscriberData(source(row), target(QStringLiteral("new.user"))));
    other->rollbackTransaction();
    other.reset();
    EXPECT_TRUE(snapshot() == was);
    EXPECT_FALSE(mvx::gConn().inTransaction());
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]moveSubscriberData")}).size(), 1);

    EXPECT_TRUE(mvx::moveSubscriberData(source(row), target(QStringLiteral("new.user"))));
}

TEST_P(MoveTest, DecidesByTheRowsItReadsWhateverCountTheDriverReports)
{
    const Row row = subscriberOfType(2);
    for (const qint64 reported : {-1, 0, 2}) {
        // Each round moves the subscriber on from where the last one left it.
        const mvx::classSubData objSub = source(table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID"))
                                                    .value(row.value(QStringLiteral("SubscriberObjectID"))));
        const mvx::classSubData objNonSub = target(QStringLiteral("count.") + QString::number(reported + 1));
        MisreportingDatabase db(mvx::gConn(), reported);
        EXPECT_TRUE(mvx::moveSubscriberData(objSub, objNonSub, db)) << "reported " << reported;
        const Row now = table(QStringLiteral("Subscriber"), QStringLiteral("SubscriberObjectID")).value(objSub.strObjectId);
        EXPECT_EQ(now.value(QStringLiteral("DirectoryID")), objNonSub.strDirectoryID) << "reported " << reported;
        EXPECT_EQ(table(QStringLiteral("CallHandler"), QStringLiteral("CallHandlerObjectID"))
                      .value(objSub.strCallHandlerObjectID)
                      .value(QStringLiteral("Alias")),
                  QStringLiteral("ch_") + objNonSub.strAlias)
            << "reported " << reported;
    }
    EXPECT_TRUE(logLinesWith({QStringLiteral("ERROR")}).isEmpty());
}

// A rule of the database that silently keeps the call handler from changing: the move reads that the
// change did not land and writes neither row.
TEST_P(MoveTest, AnUpdateThatTheDatabaseIgnoresChangesNeitherRow)
{
    check().execute(QStringLiteral("CREATE TRIGGER CallHandler_frozen BEFORE UPDATE ON CallHandler BEGIN "
                                   "SELECT RAISE(IGNORE); END"));
    const Row row = subscriberOfType(1);
    const Snapshot was = snapshot();
    EXPECT_FALSE(mvx::moveSubscriberData(source(row), target(QStringLiteral("new.user"))));
    EXPECT_TRUE(snapshot() == was);
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlOndrelDatabase]moveSubscriberData")}).size(), 1);
    EXPECT_FALSE(mvx::gConn().inTransaction());
}

// Two administrators move two subscribers onto one account at the same moment, on two connections:
// both have checked that the account is free and neither has written yet.
TEST_P(MoveTest, OfTwoMovesOntoOneAccountAtOnceExactlyOneCommits)
{
    const Row first = subscriberOfType(1);
    const Row second = subscriberOfType(2);
    const mvx::classSubData account = target(QStringLiteral("shared.account"));
    const Snapshot was = snapshot();

    platform::DbConnection otherConnection;
    otherConnection.open(settings(), QStringLiteral("OndrelDb"));
    mvx::ConnectionMoveDatabase other(otherConnection);
    MisreportingDatabase ours(mvx::gConn(), 1);
    bool secondMoved = false;
    ours.beforeFirstWrite = [&] { secondMoved = mvx::moveSubscriberData(source(second), account, other); };
    const bool firstMoved = mvx::moveSubscriberData(source(first), account, ours);

    EXPECT_NE(firstMoved, secondMoved);
    const Snapshot now = snapshot();
    const Row& loser = firstMoved ? second : first;
    const Row& loserHandler =
        was.handlers.value(loser.value(QStringLiteral("CallHandlerObjectID")));
    EXPECT_EQ(now.subscribers.value(loser.value(QStringLiteral("SubscriberObjectID"))), loser);
    EXPECT_EQ(now.handlers.value(loser.value(QStringLiteral("CallHandlerObjectID"))), loserHandler);
    EXPECT_EQ(check()
                  .query(QStringLiteral("SELECT COUNT(*) FROM Subscriber WHERE DirectoryID = ?"), {account.strDirectoryID})
                  .value(0)
                  .toInt(),
              1);
    EXPECT_FALSE(mvx::gConn().inTransaction());
    EXPECT_FALSE(otherConnection.inTransaction());
}

// The holder check finds its rows through the DirectoryID index, not by reading every subscriber.
TEST_P(MoveTest, TheHolderCheckSearchesTheDirectoryIdIndex)
{
    const QString query = mvx::subscribersHoldingDirectoryIdQuery(check().dialect());
    platform::Recordset plan = check().query(QStringLiteral("EXPLAIN QUERY PLAN ") + query, {QStringLiteral("x")});
    QStringList steps;
    for (const QVariantList& r : plan.rows())
        steps << r.last().toString();
    EXPECT_EQ(steps.filter(QStringLiteral("USING INDEX Subscriber_DirectoryID")).size(), 1) << steps.join(u'\n').toStdString();
    EXPECT_TRUE(steps.filter(QStringLiteral("SCAN")).isEmpty()) << steps.join(u'\n').toStdString();
}

// Names outside any one code page reach the server as Unicode and come back whole, also a text
// whose UTF-16 form is longer than its column's declared width. On the ODBC road unixODBC's trace
// shows how every value was bound: as UTF-16 (SQL_C_WCHAR) typed nvarchar (SQL_WVARCHAR) of the
// text's own length, a full-width display name too (never the long type, SQL Server's ntext).
TEST_P(MoveTest, NamesOutsideOneCodePageTravelAsUnicodeAndReadBackWhole)
{
    const QString trace = path(QStringLiteral("odbc-trace.log"));
    if (driver() == Driver::Odbc) {
        mvx::gConn().close();
        platform::DataSourceSettings traced = settings();
        traced.options = mvxtest::odbcTraceOptions(trace);
        mvxtest::writeDataSourceSettings(kDataSource, traced);
        ASSERT_TRUE(mvx::openOndrelDB(mvx::gConn(), kDataSource));
    }
    const QString name = QString::fromUtf8("Zieli\u0144ski \u65B0");
    const QString fullWidth = (name + u' ').repeated(11).left(128);
    // 21 characters of FirstName's 32, 41 UTF-16 units: a read in pieces of 32 units cuts the 16th.
    const QString longName = u'a' + QString::fromUtf8("\U0001F600").repeated(20);
    mvx::classSubData objNonSub = target(QStringLiteral("zielinski"));
    objNonSub.strDisplayName = fullWidth;
    objNonSub.strLastName = name;
    objNonSub.strFirstName = longName;
    const mvx::classSubData objSub = source(subscriberOfType(2));

    ASSERT_TRUE(mvx::moveSubscriberData(objSub, objNonSub));

    // SQLite keeps text as UTF-8: the bytes of the name, not of a code page's '?'.
    EXPECT_EQ(check().query(QStringLiteral("SELECT hex(LastName) FROM Subscriber WHERE SubscriberObjectID = ?"),
                            {objSub.strObjectId}).value(0).toString(),
              QStringLiteral("5A69656C69C584736B6920E696B0"));
    platform::Recordset rs = mvx::gConn().query(
        QStringLiteral("SELECT FirstName, LastName, DisplayName FROM Subscriber WHERE SubscriberObjectID = ?"),
        {objSub.strObjectId});
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.value(0).toString(), longName);
    EXPECT_EQ(rs.value(1).toString(), name);
    EXPECT_EQ(rs.value(2).toString(), fullWidth);
    if (driver() != Driver::Odbc)
        return;

    // The texts of the UPDATE in the order it binds them, the row's key last.
    const QStringList written = {objNonSub.strDirectoryID, objNonSub.strAlias, longName, name, fullWidth,
                                 sample.primaryLocationId, QString(), objSub.strObjectId};
    QList<qint64> updateSizes;
    for (const mvxtest::OdbcTracedParameter& p : mvxtest::odbcTracedParameters(trace)) {
        SCOPED_TRACE(p.statement.toStdString() + " parameter " + std::to_string(p.number));
        if (p.sqlType == QLatin1String("SQL_SMALLINT") || p.sqlType == QLatin1String("SQL_INTEGER"))
            continue;
        EXPECT_EQ(p.cType, QStringLiteral("SQL_C_WCHAR"));
        EXPECT_EQ(p.sqlType, QStringLiteral("SQL_WVARCHAR"));
        if (p.statement.startsWith(QLatin1String("UPDATE Subscriber SET")))
            updateSizes << p.columnSize;
    }
    QList<qint64> expected;
    for (const QString& text : written)
        expected << qMax<qint64>(1, text.size());
    EXPECT_EQ(updateSizes, expected);
}

INSTANTIATE_TEST_SUITE_P(Databases, MoveTest,
                         ::testing::Combine(::testing::Values(Driver::Sqlite, Driver::Odbc),
                                            ::testing::Values(mvx::SchemaGeneration::Old, mvx::SchemaGeneration::New)),
                         paramName);

// SQL Server does not run here: the text of the move's statements on its dialect, as a recording
// database that answers like one records them.
class SqlServerRecording : public mvx::MoveDatabase {
public:
    QStringList statements;
    QString directoryId, handlerAlias;
    platform::SqlDialect dialect() const override { return platform::SqlDialect(platform::SqlDialect::Kind::SqlServer); }
    platform::Recordset query(const QString& sql, const QVariantList&) override
    {
        statements << sql;
        if (sql.startsWith(QStringLiteral("SELECT DirectoryID")))
            return platform::Recordset({QStringLiteral("DirectoryID")}, {{directoryId}});
        if (sql.startsWith(QStringLiteral("SELECT Alias")))
            return platform::Recordset({QStringLiteral("Alias")}, {{handlerAlias}});
        if (sql.startsWith(QStringLiteral("SELECT CallHandlerObjectID")))
            return platform::Recordset({QStringLiteral("CallHandlerObjectID")}, {{QStringLiteral("{ch}")}});
        if (sql.startsWith(QStringLiteral("SELECT LocationObjectId")))
            return platform::Recordset({QStringLiteral("LocationObjectId")}, {{QStringLiteral("{loc}")}});
        return platform::Recordset({QStringLiteral("SubscriberObjectID"), QStringLiteral("Alias")}, {});
    }
    qint64 updateRows(const QString& table, const QStringList& fields, const QVariantList& values, const QString&,
                      const QVariant&) override
    {
        statements << QStringLiteral("UPDATE ") + table;
        if (table == QStringLiteral("Subscriber"))
            directoryId = values.value(fields.indexOf(QStringLiteral("DirectoryID"))).toString();
        else
            handlerAlias = values.value(0).toString();
        return -1;  // NOCOUNT
    }
    void beginTransaction() override { statements << QStringLiteral("BEGIN"); }
    void commitTransaction() override { statements << QStringLiteral("COMMIT"); }
    void rollbackTransaction() noexcept override { statements << QStringLiteral("ROLLBACK"); }
};

class SqlServerMoveStatements : public ServerTest {};

TEST_F(SqlServerMoveStatements, TheMoveReadsItsRowsWithLocksHeldUntilItCommitsAndIgnoresTheCounts)
{
    const platform::SqlDialect server(platform::SqlDialect::Kind::SqlServer);
    EXPECT_EQ(mvx::subscribersHoldingDirectoryIdQuery(server),
              QStringLiteral("SELECT SubscriberObjectID, Alias FROM Subscriber WITH (UPDLOCK, HOLDLOCK) "
                             "WHERE DirectoryID = ? COLLATE SQL_Latin1_General_CP1_CI_AS"));

    mvx::fMergeMessages = false;
    mvx::classSubData objSub;
    objSub.strObjectId = QStringLiteral("{sub}");
    objSub.strCallHandlerObjectID = QStringLiteral("{ch}");
    objSub.strDirectoryID = QStringLiteral("00AA");
    mvx::classSubData objNonSub;
    objNonSub.strDirectoryID = QStringLiteral("00bb");
    objNonSub.strAlias = QStringLiteral("new.user");
    SqlServerRecording db;
    db.directoryId = QStringLiteral("00aa");
    EXPECT_TRUE(mvx::moveSubscriberData(objSub, objNonSub, db));
    const QString subscriberRead =
        QStringLiteral("SELECT DirectoryID FROM Subscriber WITH (UPDLOCK, HOLDLOCK) WHERE SubscriberObjectID = ?");
    const QString handlerRead = QStringLiteral(
        "SELECT CallHandlerObjectID FROM CallHandler WITH (UPDLOCK, HOLDLOCK) WHERE CallHandlerObjectID = ?");
    EXPECT_EQ(db.statements,
              (QStringList{QStringLiteral("BEGIN"), subscriberRead, handlerRead, mvx::subscribersHoldingDirectoryIdQuery(server),
                           QStringLiteral("SELECT LocationObjectId FROM Location WHERE Undeletable = 1"),
                           QStringLiteral("UPDATE Subscriber"), QStringLiteral("UPDATE CallHandler"), subscriberRead,
                           QStringLiteral("SELECT Alias FROM CallHandler WITH (UPDLOCK, HOLDLOCK) WHERE CallHandlerObjectID = ?"),
                           QStringLiteral("COMMIT")}));
}

} // namespace
} // namespace servertest
