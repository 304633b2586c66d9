// The synchronisation wrapper: what reaches the component, what its progress does to the bar, and
// how failures come back to the callers.
#include "platform/com/ComponentRegistry.h"
#include "server/syncer/classSyncer.h"
#include "server/syncer/mdlSQLSyncer.h"
#include "support/status/FakeStatusWindow.h"
#include "support/status/frmStatus.h"
#include "tests/unit/serversupport/ServerTestSupport.h"

#include <QProgressBar>

namespace {

using platform::ComError;
using platform::ComValue;

// Holds copies of the arguments, because the component receives references that the caller may
// change or drop after the call. The resolution starts at -1 so that an unset value cannot pass
// for the 0 that the tests expect.
struct CommitCall {
    ComValue propIds, props, iterator;
    qint32 syncItems = 0, defaultResolution = -1;
};

// What every fake component saw, and what it is to do.
struct Script {
    int created = 0;
    int disconnected = 0;
    QList<CommitCall> commits;
    QList<QPair<qint32, qint32>> progress;  // raised during each commit
    // When set, it is thrown by each commit until a test changes it, after the progress events
    // have been raised.
    std::optional<ComError> failure;
};

// Keeps its record in the fixture's Script and not in itself, so that the counts survive the
// component and can be read after its release. The component must be gone before the fixture is,
// as it holds only a reference.
class FakeDbSync : public mvx::IDbSync {
public:
    explicit FakeDbSync(Script& script) : script_(script) { ++script_.created; }
    void Commit(ComValue& vPropIds, ComValue& vProps, qint32 lSyncItems, ComValue& vResolutionIterator,
                qint32 lDefaultResolution) override
    {
        // Recorded before the failure is thrown, so a commit that fails counts as well.
        script_.commits << CommitCall{vPropIds, vProps, vResolutionIterator, lSyncItems, lDefaultResolution};
        for (const auto& [done, total] : script_.progress)
            if (events_)
                events_->Progress(done, total);
        if (script_.failure)
            throw *script_.failure;
    }
    void connectEvents(mvx::IDbSyncEvents* events) override
    {
        // Counts only the step from connected to disconnected; passing null when nothing is
        // connected is not counted.
        if (!events && events_)
            ++script_.disconnected;
        events_ = events;
    }

private:
    Script& script_;
    mvx::IDbSyncEvents* events_ = nullptr;
};

class SyncerTest : public servertest::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // Each test starts without a registered component and calls install() when it wants one.
        platform::componentRegistry().clear();
    }
    void TearDown() override
    {
        // The syncer is released first, since it holds the component and was given the status
        // window's bar. Both releases drop state that is shared by the process and would otherwise
        // reach the next test.
        mvx::releaseObjSyncer();
        mvx::releaseStatusWindows();
        platform::componentRegistry().clear();
        ServerTest::TearDown();
    }
    void install()
    {
        // The factory runs for each creation and makes a new component, but they all write to the
        // same script, so script.created tells how often one was made.
        platform::componentRegistry().registerClass(QString::fromLatin1(mvx::kDbSyncProgId), QString(),
                                                    [this] { return std::make_shared<FakeDbSync>(script); });
    }
    QStringList errorLines(const QString& tag) { return logLinesWith({QStringLiteral("ERROR"), tag}); }

    Script script;
};

TEST_F(SyncerTest, ProgressMovesTheBarOnlyWithinItsTotal)
{
    install();
    struct Case {
        const char* name;
        bool barGiven;
        qint32 done, total;
        int max, value;  // the bar afterwards, starting from max 100 and value 40
    };
    const Case cases[] = {
        {"within the total", true, 3, 8, 8, 3},
        {"all done", true, 8, 8, 8, 8},
        {"none done yet", true, 0, 5, 5, 0},
        {"total 0 changes nothing", true, 0, 0, 100, 40},
        {"negative total changes nothing", true, 1, -4, 100, 40},
        {"done past the total sets only the maximum", true, 70, 60, 60, 40},
        {"no bar given", false, 3, 8, 100, 40},
    };
    for (const Case& c : cases) {
        // A fresh bar and syncer for each case, so that no case inherits the maximum of the one
        // before.
        mvx::FakeStatusProgressBar bar;
        bar.setValue(40);
        mvx::classSyncer syncer;
        if (c.barGiven)
            syncer.setProgressBar(&bar);
        // Called directly, without a component, so the rule is tested apart from the event
        // connection. For 70 of 60 the maximum becomes 60, but 70 does not fit and the value stays
        // at 40.
        syncer.synker_Progress(c.done, c.total);
        EXPECT_EQ(bar.Max(), c.max) << c.name;
        EXPECT_EQ(bar.Value(), c.value) << c.name;
    }
    // Numbers that do not fit are passed over quietly, not by way of an error that is caught and
    // logged.
    EXPECT_TRUE(errorLines(QStringLiteral("synker_Progress")).isEmpty());
}

TEST_F(SyncerTest, CommitForwardsItsArgumentsAndReportsTheOutcome)
{
    install();
    mvx::classSyncer syncer;
    ComValue ids = ComValue::array({ComValue(qint32(7))});
    ComValue props = ComValue::array({ComValue(QStringLiteral("x"))});
    ComValue iterator(qint16(0));
    // The values 5 and 9 differ from each other and from the defaults in CommitCall, so swapped or
    // dropped arguments would show.
    EXPECT_EQ(syncer.Commit(ids, props, 5, iterator, 9), 0);
    ASSERT_EQ(script.commits.size(), 1);
    EXPECT_EQ(script.commits[0].propIds, ids);
    EXPECT_EQ(script.commits[0].props, props);
    EXPECT_EQ(script.commits[0].syncItems, 5);
    EXPECT_EQ(script.commits[0].iterator, iterator);
    EXPECT_EQ(script.commits[0].defaultResolution, 9);

    // A failure comes back as its code, never as 0, and is logged under the commit's tag.
    script.failure = ComError(qint32(0x8007203Au), QStringLiteral("The server is not operational"));
    EXPECT_EQ(syncer.Commit(ids, props, 5, iterator, 9), qint32(0x8007203Au));
    // An error may carry the code 0, which callers would take for success. Commit has to return
    // something else in that case.
    script.failure = ComError(0, QStringLiteral("failed without a code"));
    EXPECT_NE(syncer.Commit(ids, props, 5, iterator, 9), 0);
    const QStringList errors = errorLines(QStringLiteral("[classSyncer]Commit"));
    ASSERT_EQ(errors.size(), 2);
    // The log shows the code as a signed decimal number: 0x8007203A read as a 32-bit signed value
    // is -2147016646.
    EXPECT_TRUE(errors[0].endsWith(QStringLiteral("Err.Number = -2147016646 Err.Description = The server is not "
                                                  "operational")));
    // Depth 0 means that each entry into a method was matched by an exit, on the failing paths
    // too.
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(SyncerTest, OneSubscriberAndTheFullRunPassTheirListsAndMoveTheStatusBar)
{
    install();
    // The last event is 3 of 4, so the bar must end at 3 and not at its maximum; a bar that was
    // simply filled at the end would be noticed.
    script.progress = {{0, 4}, {1, 4}, {3, 4}};
    EXPECT_TRUE(mvx::sqlsyncSubscriber(QStringLiteral("{S-1}")));

    ASSERT_EQ(script.commits.size(), 1);
    const CommitCall& one = script.commits[0];
    ASSERT_TRUE(one.propIds.isArray());
    ASSERT_EQ(one.propIds.elements().size(), 1);
    EXPECT_EQ(one.propIds.elements()[0], ComValue(qint32(0x0FFD0008)));
    ASSERT_TRUE(one.props.isArray());
    ASSERT_EQ(one.props.elements().size(), 1);
    EXPECT_EQ(one.props.elements()[0], ComValue(QStringLiteral("{S-1}")));
    EXPECT_EQ(one.syncItems, 1);
    EXPECT_EQ(one.iterator, ComValue(qint16(0)));
    EXPECT_EQ(one.defaultResolution, 0);
    // The pointer is used again after the second run, so both runs have to move the bar of the
    // same status window.
    QProgressBar* bar = mvx::frmStatus().progressBarWidget();
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), 3);

    script.progress = {{0, 2}, {2, 2}};
    EXPECT_TRUE(mvx::sqlsyncDlists());
    ASSERT_EQ(script.commits.size(), 2);
    const CommitCall& all = script.commits[1];
    // A full run passes empty values, not empty arrays, and is told apart from a single subscriber
    // by the sync items 2 in place of 1.
    EXPECT_TRUE(all.propIds.isEmpty());
    EXPECT_TRUE(all.props.isEmpty());
    EXPECT_EQ(all.syncItems, 2);
    EXPECT_EQ(all.iterator, ComValue(qint16(0)));
    EXPECT_EQ(bar->maximum(), 2);
    EXPECT_EQ(bar->value(), 2);

    // One component for the run, released with the syncer.
    EXPECT_EQ(script.created, 1);
    mvx::releaseObjSyncer();
    // Releasing the syncer must disconnect the events, or the component could call into an object
    // that no longer exists.
    EXPECT_EQ(script.disconnected, 1);

    script.failure = ComError(platform::comcode::Fail, QStringLiteral("directory refused"));
    EXPECT_FALSE(mvx::sqlsyncSubscriber(QStringLiteral("{S-2}")));
    EXPECT_FALSE(mvx::sqlsyncDlists());
    // The first call after the release made a second component. The failed commit did not discard
    // it, so the next call used it again and the count stays at 2.
    EXPECT_EQ(script.created, 2);
    EXPECT_EQ(errorLines(QStringLiteral("[classSyncer]Commit")).size(), 2);
    EXPECT_EQ(mvx::gLog().depth(), 0);
}

TEST_F(SyncerTest, AComponentThatIsNotInstalledFailsEachUseUntilItIs)
{
    EXPECT_FALSE(mvx::sqlsyncSubscriber(QStringLiteral("{S-1}")));
    EXPECT_FALSE(mvx::sqlsyncDlists());
    const QString notRegistered = QStringLiteral("Err.Description = Invalid class string");
    // Both steps that use the syncer fail: giving it the bar and the commit.
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlSQLSyncer]sqlsyncSubscriber"), notRegistered})
                  .size(),
              2);
    EXPECT_EQ(logLinesWith({QStringLiteral("ERROR"), QStringLiteral("[mdlSQLSyncer]sqlsyncDlists"), notRegistered}).size(),
              2);
    EXPECT_EQ(mvx::gLog().depth(), 0);

    // A failed creation is not remembered: once the class is registered, the next call creates the
    // component and succeeds without any reset.
    install();
    EXPECT_TRUE(mvx::sqlsyncDlists());
    EXPECT_EQ(script.commits.size(), 1);
}

} // namespace
