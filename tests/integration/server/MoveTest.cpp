// The subscriber move on real server databases: its exact effect, its refusals and its all-or-nothing write.
#include "tests/integration/server/ServerDbFixture.h"

namespace servertest {
namespace {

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

} // namespace
} // namespace servertest
