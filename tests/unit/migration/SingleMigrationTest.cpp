// The main window's migration of one selected pair, over a host and an engine that record.
#include "FakeEngine.h"
#include "support/status/FakeStatusWindow.h"
#include "tests/unit/serversupport/ServerTestSupport.h"
#include "windows/migration/SingleMigration.h"

#include "platform/recordset/Recordset.h"

#include <QHash>

namespace {

// A migration of one pair runs here against a window, an engine and a status window that write
// down each call as a short text. The tests change the rows or tell the engine which steps to
// fail, run runSingleMigration, and compare whole lists, so a missing, extra or reordered call
// fails them. The four results Moved, NotMoved, NotFilled and MovedIncomplete are each brought
// about once on purpose. The last test stands apart and checks on a recordset how moved rows are
// filtered out.
class FakeMainWindow : public mvx::SingleMigrationHost {
public:
    void setSyncPending() override { calls << QStringLiteral("sync-pending"); }
    // The bool is written as a number, so disabling the button is recorded as "enabled:0".
    void setMigrateEnabled(bool enabled) override { calls << QStringLiteral("enabled:") + QString::number(enabled); }
    // The reader is made when the migration asks for it, so a test can still change the hash up to
    // the run.
    mvx::CellReader selectedSubscriberRow() override { return reader(subscriber); }
    mvx::CellReader selectedNonSubscriberRow() override { return reader(mailUser); }
    void removeMovedSubscribersFromGrids(const QString& objectId, const QString& directoryId) override
    {
        calls << QStringLiteral("hide:") + objectId + u'/' + directoryId;
    }
    void deselectMovedRows() override { calls << QStringLiteral("deselect"); }
    void checkButtonsAndMenus() override { calls << QStringLiteral("check-buttons"); }

    // The lambda keeps a copy of the cells. Changing or replacing the window's row later does not
    // affect a reader that was already handed out.
    static mvx::CellReader reader(const QHash<QString, QString>& cells)
    {
        return [cells](const QString& key) -> std::optional<QString> {
            if (!cells.contains(key))
                return std::nullopt;
            return cells.value(key);
        };
    }

    QStringList calls;
    QHash<QString, QString> subscriber{
        {QStringLiteral("Alias"), QStringLiteral("jdoe")},
        {QStringLiteral("DisplayName"), QStringLiteral("John Doe")},
        {QStringLiteral("FirstName"), QStringLiteral("John")},
        {QStringLiteral("LastName"), QStringLiteral("Doe")},
        {QStringLiteral("Extension"), QStringLiteral("2001")},
        {QStringLiteral("SubscriberType"), QStringLiteral("1")},
        {QStringLiteral("DirectoryID"), QStringLiteral("OLDDIR")},
        {QStringLiteral("SubscriberObjectID"), QStringLiteral("{obj-1}")},
        {QStringLiteral("CallHandlerObjectID"), QStringLiteral("{ch-1}")},
        {QStringLiteral("HomeServer"), QStringLiteral("MAILSRV1")},
        {QStringLiteral("MailboxDN"), QStringLiteral("/o=Org/cn=jdoe")},
    };
    // This row has no SubscriberType, SubscriberObjectID or CallHandlerObjectID. A missing column
    // that is asked for fails the record, so a successful move also shows that these are not
    // needed from the mail user. The alias, extension, directory ID, server and mailbox differ
    // from the subscriber's, so a mix-up of the sides is visible.
    QHash<QString, QString> mailUser{
        {QStringLiteral("Alias"), QStringLiteral("jdoe2")},
        {QStringLiteral("DisplayName"), QStringLiteral("John Doe 2")},
        {QStringLiteral("FirstName"), QStringLiteral("John")},
        {QStringLiteral("LastName"), QStringLiteral("Doe")},
        {QStringLiteral("Extension"), QStringLiteral("5551")},
        {QStringLiteral("DirectoryID"), QStringLiteral("NEWDIR")},
        {QStringLiteral("HomeServer"), QStringLiteral("MAILSRV2")},
        {QStringLiteral("MailboxDN"), QStringLiteral("/o=Org/cn=jdoe2")},
    };
};

class SingleMigrationTest : public servertest::ServerTest {
protected:
    // The window's and the engine's calls, in one list.
    QStringList everything() const { return window.calls + QStringList{QStringLiteral("|")} + engine.calls; }

    FakeMainWindow window;
    migrationtest::FakeEngine engine;
    mvx::FakeStatusWindow status;
};

TEST_F(SingleMigrationTest, AMoveHidesTheRowsSynchronisesAndStripsTheOldAccount)
{
    EXPECT_EQ(mvx::runSingleMigration(window, engine, status), mvx::SingleMigrationResult::Moved);

    // The two ids come from different rows: the subscriber's own object ID, and the directory ID
    // of the mail user it was moved to. The button is disabled first, and its final state is left
    // to the check at the end.
    EXPECT_EQ(window.calls, (QStringList{"sync-pending", "enabled:0", "hide:{obj-1}/NEWDIR", "deselect", "check-buttons"}));
    // The order matters: the notifier's removal comes before the synchronisation and its resync
    // after it. The strip is last and takes OLDDIR, the directory ID the subscriber had before the
    // move.
    EXPECT_EQ(engine.calls, (QStringList{"move:jdoe>jdoe2", "notifier-remove:{obj-1}", "sync:{obj-1}",
                                         "notifier-resync:{obj-1}", "strip:OLDDIR"}));
    // Stops the test here if no move was recorded, since the next lines index the first one.
    ASSERT_EQ(engine.moves.size(), 1);
    // Both records reach the engine filled from their own rows: the call handler from the
    // subscriber, the extension 5551 from the mail user.
    EXPECT_EQ(engine.moves[0].first.strCallHandlerObjectID, QStringLiteral("{ch-1}"));
    EXPECT_EQ(engine.moves[0].second.strDTMFAccessID, QStringLiteral("5551"));
    EXPECT_EQ(status.calls, (QStringList{"setStatus:Migrating jdoe with jdoe2...", "displayStatus:2", "hideStatus"}));

    EXPECT_EQ(logLinesWith({"cmdMovarex_Click    ", "Moving data from jdoe ({obj-1}) to jdoe2"}).size(), 1);
    EXPECT_EQ(logLinesWith({"cmdMovarex_Click    ", "     Changing Directory ID: OLDDIR To: NEWDIR"}).size(), 1);
    EXPECT_EQ(logLinesWith({"[frmMain]cmdMovarex_Click",
                            "     Merging Inbox from: MAILSRV1 (/o=Org/cn=jdoe) To: MAILSRV2 (/o=Org/cn=jdoe2)"})
                  .size(),
              1);
    EXPECT_EQ(logLinesWith({"Dumping objSub..."}).size(), 1);
    EXPECT_EQ(logLinesWith({"Dumping objNonSub..."}).size(), 1);
    EXPECT_TRUE(logLinesWith({"ERROR"}).isEmpty());
    // Zero means that the log's procedure entries and exits balance; the same holds after the
    // failures below.
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(SingleMigrationTest, AFailedMoveTouchesNothingButStillAsksForTheExitSynchronisation)
{
    // The engine picks the move to fail by the subscriber's alias.
    engine.failMoves.insert(QStringLiteral("jdoe"));
    EXPECT_EQ(mvx::runSingleMigration(window, engine, status), mvx::SingleMigrationResult::NotMoved);

    // The selections stay, so the buttons come back enabled.
    EXPECT_EQ(everything(), (QStringList{"sync-pending", "enabled:0", "check-buttons", "|", "move:jdoe>jdoe2"}));
    // The status window must be closed on this path too, or it would stay over the main window.
    EXPECT_EQ(status.calls.last(), QStringLiteral("hideStatus"));
    EXPECT_FALSE(status.visible);
    // The merge line is logged although the move fails, so its presence does not prove that data
    // was moved.
    EXPECT_EQ(logLinesWith({"     Merging Inbox from: "}).size(), 1);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(SingleMigrationTest, ARowThatCannotBeReadIsNotMoved)
{
    // Two ways to spoil the subscriber's row: a type that is not a number, and a column that is
    // absent. They end in the same result but log different error numbers.
    for (const char* broken : {"SubscriberType", "SubscriberObjectID"}) {
        SCOPED_TRACE(broken);
        window.calls.clear();
        engine.calls.clear();
        // Each round starts from an intact row, so the second one fails for its own reason and not
        // for the type broken in the first.
        FakeMainWindow fresh;
        if (QLatin1String(broken) == QLatin1String("SubscriberType"))
            fresh.subscriber.insert(QStringLiteral("SubscriberType"), QStringLiteral("Internet"));
        else
            fresh.subscriber.remove(QStringLiteral("SubscriberObjectID"));
        window = fresh;

        EXPECT_EQ(mvx::runSingleMigration(window, engine, status), mvx::SingleMigrationResult::NotFilled);
        // Nothing follows the "|": the engine was not called at all.
        EXPECT_EQ(everything(), (QStringList{"sync-pending", "enabled:0", "check-buttons", "|"}));
    }
    // The log runs on through both rounds, so it is checked once after the loop: 13 from the type
    // that could not be converted, 9 from the missing column.
    EXPECT_EQ(logLinesWith({"ERROR", "[frmMain]cmdMovarex_Click", "Err.Number = 13"}).size(), 1);
    EXPECT_EQ(logLinesWith({"ERROR", "[frmMain]cmdMovarex_Click", "Err.Number = 9"}).size(), 1);
}

TEST_F(SingleMigrationTest, AFailingStepAfterTheMoveIsLoggedTheRestStillRunsAndTheMoveIsNotCountedAsComplete)
{
    engine.failSyncs.insert(QStringLiteral("{obj-1}"));
    // The key names the operation as well as the id, so the notifier's later resync of the same
    // subscriber still succeeds.
    engine.failNotifier.insert(QStringLiteral("remove:{obj-1}"));
    EXPECT_EQ(mvx::runSingleMigration(window, engine, status), mvx::SingleMigrationResult::MovedIncomplete);
    // The same five calls as in a complete move: neither failure cuts the sequence short.
    EXPECT_EQ(engine.calls, (QStringList{"move:jdoe>jdoe2", "notifier-remove:{obj-1}", "sync:{obj-1}",
                                         "notifier-resync:{obj-1}", "strip:OLDDIR"}));
    // The rows are hidden and deselected all the same, because the move itself went through.
    EXPECT_EQ(window.calls, (QStringList{"sync-pending", "enabled:0", "hide:{obj-1}/NEWDIR", "deselect", "check-buttons"}));
    // The failures are gathered into one message that names the failed steps in the order they ran
    // and leaves out those that succeeded.
    EXPECT_EQ(logLinesWith({"ERROR", "cmdMovarex_Click",
                            "jdoe was moved, but these steps failed: the notifier's removal, the directory synchronisation."})
                  .size(),
              1)
        << logText().toStdString();
}

TEST(MovedRowExclusion, JoinsEachMoveToTheFilterInForceAndHidesTheRow)
{
    // The second id contains a quote, to see that it is escaped in the filter's text.
    platform::Recordset rs({QStringLiteral("SubscriberObjectID"), QStringLiteral("SubscriberType")},
                           {{QStringLiteral("{a}"), 1}, {QStringLiteral("{b'1}"), 2}, {QStringLiteral("{c}"), 2}});
    // With this filter in force, two of the three rows remain: {b'1} and {c}.
    rs.setFilter(platform::RecordsetFilter({platform::FilterCondition::equal(QStringLiteral("SubscriberType"), 2)}));

    mvx::addMovedRowExclusion(rs, QStringLiteral("SubscriberObjectID"), QStringLiteral("{b'1}"));
    // The earlier condition is kept and the new one joined to it with AND. The quote inside the id
    // is doubled, or it would end the quoted text early.
    EXPECT_EQ(rs.filter().text(), QStringLiteral("SubscriberType = 2 AND SubscriberObjectID <> '{b''1}'"));
    // Written in capitals although the row holds {c}; the row is still excluded, so the comparison
    // ignores case.
    mvx::addMovedRowExclusion(rs, QStringLiteral("SubscriberObjectID"), QStringLiteral("{C}"));
    EXPECT_EQ(rs.filter().conditions().size(), 3);
    // Each condition has taken one row: the type removes {a}, the first exclusion {b'1} and the
    // second {c}.
    EXPECT_EQ(rs.recordCount(), 0);

    // With no filter in force, the exclusion becomes the whole filter, with no AND in front.
    platform::Recordset plain({QStringLiteral("DirectoryID")}, {{QStringLiteral("1")}, {QStringLiteral("2")}});
    mvx::addMovedRowExclusion(plain, QStringLiteral("DirectoryID"), QStringLiteral("1"));
    EXPECT_EQ(plain.filter().text(), QStringLiteral("DirectoryID <> '1'"));
    ASSERT_EQ(plain.recordCount(), 1);
    EXPECT_EQ(plain.rows()[0][0].toString(), QStringLiteral("2"));
}

} // namespace
