// The CSV window's batch over its checked rows, over a host and an engine that record.
#include "FakeEngine.h"
#include "support/status/FakeStatusWindow.h"
#include "tests/unit/serversupport/ServerTestSupport.h"
#include "windows/migration/BatchMigration.h"

#include <QHash>

namespace {

// One grid row as the fake window holds it: its check mark and its cells, keyed by column name.
struct Row {
    bool checked = true;
    QHash<QString, QString> cells;
};

// A pair row of the CSV grid: the subscriber's alias, the mail user's alias, the subscriber's type.
Row pair(const QString& sub, const QString& mail, const QString& type = QStringLiteral("1"), bool checked = true)
{
    Row r;
    r.checked = checked;
    // The ids are built from the aliases, so expected engine calls can be read off a row:
    // pair("ann", "ann2") has object id {ann} and old directory id old-ann.
    const QString mailId = QStringLiteral("dir-") + mail;
    r.cells = {
        {"Ondrel DirectoryID", "old-" + sub},   {"Ondrel SubscriberObjectID", "{" + sub + "}"},
        {"Ondrel DisplayName", sub.toUpper()},  {"Ondrel Alias", sub},
        {"Ondrel FirstName", sub},              {"Ondrel LastName", "Sub"},
        {"Ondrel Extension", "2001"},           {"Ondrel CallHandlerObjectID", "{ch-" + sub + "}"},
        {"Ondrel SubscriberType", type},        {"Ondrel MailboxDN", "/cn=" + sub},
        {"Ondrel HomeServer", "MAILSRV1"},      {"Mail DirectoryID", mailId},
        {"Mail DisplayName", mail.toUpper()},   {"Mail Alias", mail},
        {"Mail FirstName", mail},               {"Mail LastName", "Mail"},
        {"Mail Extension", ""},                 {"Mail MailboxDN", "/cn=" + mail},
        {"Mail HomeServer", "MAILSRV2"},
    };
    return r;
}

// Stands in for the CSV window: it serves rows from data and writes the batch's window calls to
// one list, so their order can be compared. Deselections and event rounds are only counted, which
// keeps that list short.
class FakeCsvWindow : public mvx::BatchMigrationHost {
public:
    // The header counts as row 0, so three data rows give 4. Data rows are therefore numbered from
    // 1, and the accessors below subtract 1; asking them for row 0 would index data at -1.
    int rows() override { return int(data.size()) + 1; }
    bool isChecked(int row) override { return data.at(row - 1).checked; }
    mvx::CellReader row(int row) override
    {
        // The reader captures this copy by value, so it stays usable after the call returns and
        // does not see later changes to data.
        const QHash<QString, QString> cells = data.at(row - 1).cells;
        return [cells](const QString& key) -> std::optional<QString> {
            // A column the row lacks gives no value, which differs from a cell that exists but is
            // empty, such as "Mail Extension".
            if (!cells.contains(key))
                return std::nullopt;
            return cells.value(key);
        };
    }
    void deselectFirstSelectedRow() override { ++deselections; }
    void setSyncPending() override { calls << QStringLiteral("sync-pending"); }
    void setHourglass(bool on) override { calls << QStringLiteral("hourglass:") + QString::number(on); }
    void setMigrateEnabled(bool enabled) override { calls << QStringLiteral("enabled:") + QString::number(enabled); }
    void doEvents() override { ++events; }
    void closeWindow() override { calls << QStringLiteral("close"); }
    void refreshMainWindow() override { calls << QStringLiteral("refresh"); }

    QList<Row> data;
    QStringList calls;
    int deselections = 0;
    int events = 0;
};

class BatchMigrationTest : public servertest::ServerTest {
protected:
    // Lists attempted moves as "source>target". The fake engine records a move before it answers,
    // so moves that fail are included.
    QStringList movesMade() const
    {
        QStringList m;
        for (const QString& c : engine.calls)
            if (c.startsWith(QStringLiteral("move:")))
                m << c.mid(5);
        return m;
    }
    // The text of the last message asked, or an empty string if there was none, since last() must
    // not be called on an empty list.
    QString finalMessage() const { return answers.asked().isEmpty() ? QString() : answers.asked().last().text; }

    FakeCsvWindow window;
    migrationtest::FakeEngine engine;
    mvx::FakeStatusWindow status;
};

TEST_F(BatchMigrationTest, EveryCheckedRowRunsTheEngineCallsInOrder)
{
    window.data = {pair("ann", "ann2"), pair("bob", "bob2", "2", false), pair("cy", "cy2", "8")};
    const mvx::BatchOutcome outcome = mvx::runBatchMigration(window, engine, status);

    // Type 1 ends in a strip and type 8 in a delete. The unchecked bob row leaves no call at all.
    EXPECT_EQ(engine.calls, (QStringList{"move:ann>ann2", "notifier-remove:{ann}", "sync:{ann}", "notifier-resync:{ann}",
                                         "strip:old-ann", "move:cy>cy2", "notifier-remove:{cy}", "sync:{cy}",
                                         "notifier-resync:{cy}", "delete:old-cy"}));
    EXPECT_EQ(outcome.checked, 2);
    EXPECT_EQ(outcome.moved, 2);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(finalMessage(), QStringLiteral("Migrate Complete!"));
    EXPECT_EQ(answers.asked().size(), 1);
    // One sync-pending per moved row, here two. The button is disabled once and not enabled again,
    // and the hourglass is off before the window closes.
    EXPECT_EQ(window.calls, (QStringList{"hourglass:1", "enabled:0", "sync-pending", "sync-pending", "hourglass:0",
                                         "close", "refresh"}));
    EXPECT_EQ(window.deselections, 2);
    EXPECT_EQ(window.events, 2);

    // The bar counts the header row: the rows' own numbers, then full after the loop.
    EXPECT_EQ(status.bar.Max(), 4);
    // There is no 2 because row 2 is unchecked; the closing 4 is rows(), three data rows plus the
    // header.
    EXPECT_EQ(status.bar.values, (QList<int>{1, 3, 4}));
    EXPECT_FALSE(status.visible);
    EXPECT_TRUE(status.calls.contains(
        QStringLiteral("setStatus:Please wait while CY (cy) is migrated to CY2 (cy2) ...")));
    // The mail user's extension is the grid's empty cell, not the subscriber's.
    ASSERT_EQ(engine.moves.size(), 2);
    EXPECT_TRUE(engine.moves[1].second.strDTMFAccessID.isEmpty());
    EXPECT_EQ(logLinesWith({"cmdMigrate_Click    ", "Moving data from cy ({cy}) to cy2"}).size(), 1);
    EXPECT_EQ(logLinesWith({"[frmCSVMigrate]cmdMigrate_Click", "     Merging Inbox from: MAILSRV1"}).size(), 2);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

// A subscriber or mail user counts as used only after a successful move. Rows 2 and 3 reuse ann
// and m1 from row 1 and are skipped, while rows 5 and 6 may reuse what the failed row 4 named.
TEST_F(BatchMigrationTest, UsedSubscribersAndMailUsersAreSkippedAndTheMessageCountsTheMovedRows)
{
    window.data = {
        pair("ann", "m1"),       // moves
        pair("ann", "m2"),       // the subscriber has moved already
        pair("bob", "m1"),       // the mail user took over ann
        pair("dee", "m3"),       // its move fails, nothing changed
        pair("dee", "m4"),       // so dee may still move, in this row
        pair("eve", "m3"),       // and m3 is still free
        pair("fay", "m5", "x"),  // a type that cannot be read
    };
    engine.failMoves.insert(QStringLiteral("dee"));
    // The second dee row moves: the fake fails dee's moves by alias, so let it pass from here on.
    window.data[4].cells["Ondrel Alias"] = QStringLiteral("dee.again");

    const mvx::BatchOutcome outcome = mvx::runBatchMigration(window, engine, status);
    // Four attempts for seven rows: rows 2, 3 and 7 never reach the engine, and dee>m3 is listed
    // although it failed.
    EXPECT_EQ(movesMade(), (QStringList{"ann>m1", "dee>m3", "dee.again>m4", "eve>m3"}));
    EXPECT_EQ(outcome.checked, 7);
    EXPECT_EQ(outcome.moved, 3);
    // Skipped and unreadable rows count as failed too: rows 2, 3, 4 and 7, which with the three
    // moved rows make up the 7 checked.
    EXPECT_EQ(outcome.failed, 4);
    EXPECT_EQ(finalMessage(), QStringLiteral("Migrate Complete!\n\n3 of 7 rows were migrated. The log tells which "
                                             "rows failed and why."));
    EXPECT_EQ(logLinesWith({"Warning", "Row 2 is skipped: the subscriber ann was moved by an earlier row."}).size(), 1);
    EXPECT_EQ(logLinesWith({"Warning", "Row 3 is skipped: the mail user m1 took over a subscriber"}).size(), 1);
    EXPECT_EQ(logLinesWith({"ERROR", "Row 7 is not migrated"}).size(), 1);
    EXPECT_EQ(window.calls.mid(window.calls.size() - 3), (QStringList{"hourglass:0", "close", "refresh"}));
}

// Once the data has moved, the later steps do not depend on each other: a failed one is noted, the
// remaining ones still run, and the next row starts as usual. Each case breaks one step for ann
// only, so bob's row shows that the batch carries on.
TEST_F(BatchMigrationTest, AStepThatFailsAfterTheMoveLeavesTheRestOfTheRowRunningAndTheRowCountedAsFailed)
{
    struct Case {
        const char* name;
        // Sets up the failure on a fresh engine. The last two cases break the same step, once by a
        // false result and once by a thrown AppError, and expect the same outcome.
        std::function<void(migrationtest::FakeEngine&)> breakStep;
        const char* failedStep;
    };
    const QList<Case> cases = {
        {"synchronisation", [](auto& e) { e.failSyncs.insert("{ann}"); }, "the directory synchronisation"},
        {"notifier removal", [](auto& e) { e.failNotifier.insert("remove:{ann}"); }, "the notifier's removal"},
        {"notifier resync", [](auto& e) { e.failNotifier.insert("resync:{ann}"); }, "the notifier's resynchronisation"},
        {"old object reported", [](auto& e) { e.failRemovals.insert("old-ann"); }, "the old directory object"},
        {"old object raised", [](auto& e) { e.throwRemovals.insert("old-ann"); }, "the old directory object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window = FakeCsvWindow();
        // A new engine drops the recorded calls and also the previous case's failure sets;
        // otherwise failures would pile up from case to case.
        engine = migrationtest::FakeEngine();
        answers.clear();
        const QStringList rowErrors = {"ERROR", "Row 1 (ann) was moved, but these steps failed: "};
        // The log is not reset between cases, so the check below looks for exactly one line more
        // than before this run.
        const qsizetype errorsBefore = logLinesWith(rowErrors).size();
        window.data = {pair("ann", "ann2", "5"), pair("bob", "bob2", "5")};
        c.breakStep(engine);

        const mvx::BatchOutcome outcome = mvx::runBatchMigration(window, engine, status);
        // Every step of ann's row ran, in order, and bob's row as well.
        EXPECT_EQ(engine.calls, (QStringList{"move:ann>ann2", "notifier-remove:{ann}", "sync:{ann}",
                                             "notifier-resync:{ann}", "delete:old-ann", "move:bob>bob2",
                                             "notifier-remove:{bob}", "sync:{bob}", "notifier-resync:{bob}",
                                             "delete:old-bob"}));
        EXPECT_EQ(window.deselections, 2);
        // moved counts rows whose data was moved, migrated only those whose later steps succeeded
        // as well. Ann is moved but not migrated, giving 2, 1 and 1 failed.
        EXPECT_EQ(outcome.moved, 2);
        EXPECT_EQ(outcome.migrated, 1);
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_TRUE(finalMessage().contains(QStringLiteral("1 of 2 rows were migrated."))) << finalMessage().toStdString();
        const QStringList errors = logLinesWith(rowErrors);
        // Must stop the test here, because errors.last() below needs a list that is not empty.
        ASSERT_EQ(errors.size(), errorsBefore + 1) << logText().toStdString();
        // Matching up to the full stop proves that the broken step is the only one named.
        EXPECT_TRUE(errors.last().endsWith(QStringLiteral("failed: ") + QLatin1String(c.failedStep) + u'.'))
            << errors.last().toStdString();
        // The exit synchronisation is due however the row ended.
        EXPECT_EQ(window.calls.filter(QStringLiteral("sync-pending")).size(), 2);
        EXPECT_EQ(mvx::gLog().depth(), 0);
    }
}

TEST_F(BatchMigrationTest, InternetRowsAskOnceEachWithTheOptionOn)
{
    window.data = {pair("ann", "ann2", "2"), pair("bob", "bob2", "2"), pair("cy", "cy2", "1")};
    engine.option = true;
    // Answers are used up in row order: ann gets Yes and is deleted, bob gets No and is stripped.
    // Cy is type 1 and must not ask; a third question would raise the confirm count to 3.
    engine.answers = {true, false};
    mvx::runBatchMigration(window, engine, status);
    EXPECT_EQ(engine.calls.filter(QStringLiteral("confirm")).size(), 2);
    EXPECT_TRUE(engine.calls.contains(QStringLiteral("delete:old-ann")));
    EXPECT_TRUE(engine.calls.contains(QStringLiteral("strip:old-bob")));
    EXPECT_TRUE(engine.calls.contains(QStringLiteral("strip:old-cy")));
    EXPECT_EQ(logLinesWith({"cmdMigrate_Click", "properties from directory: bob Type: 2 Confirm Delete: No"}).size(), 1);
}

TEST_F(BatchMigrationTest, WithoutACheckedRowTheBatchStillEndsWithTheMessageTheCloseAndTheRefresh)
{
    // Both ways of having nothing to do must end alike. The engine is not reset between the passes
    // because neither may call it.
    for (bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "empty grid" : "all unchecked");
        window = FakeCsvWindow();
        answers.clear();
        status = mvx::FakeStatusWindow();
        if (!empty)
            window.data = {pair("ann", "ann2", "1", false), pair("bob", "bob2", "1", false)};

        const mvx::BatchOutcome outcome = mvx::runBatchMigration(window, engine, status);
        EXPECT_EQ(outcome.checked, 0);
        EXPECT_TRUE(engine.calls.isEmpty());
        EXPECT_EQ(finalMessage(), QStringLiteral("Migrate Complete!"));
        EXPECT_EQ(window.calls, (QStringList{"hourglass:1", "enabled:0", "hourglass:0", "close", "refresh"}));
        // The bar still ends full: at 1 for the empty grid, which has only its header, and at 3
        // for the two unchecked rows.
        EXPECT_EQ(status.bar.Value(), window.rows());
    }
    // Checked after the loop because the log spans both passes: no subscriber data may have been
    // dumped in either.
    EXPECT_TRUE(logLinesWith({"Dumping objSub"}).isEmpty());
}

} // namespace
