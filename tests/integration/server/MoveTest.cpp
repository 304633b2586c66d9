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

INSTANTIATE_TEST_SUITE_P(Databases, MoveTest,
                         ::testing::Combine(::testing::Values(Driver::Sqlite, Driver::Odbc),
                                            ::testing::Values(mvx::SchemaGeneration::Old, mvx::SchemaGeneration::New)),
                         paramName);

} // namespace
} // namespace servertest
